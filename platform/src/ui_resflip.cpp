// Byte order of the window half's standard resource types, registered with the
// resource loader when the layer is loaded, so that DLOG, DITL, WIND, MENU, PICT and
// PAT# arrive in native order from every file (and go back to file order on a write).
// Every converter walks only what lies inside the block: a damaged resource is
// converted as far as it can be read and is refused later by its reader.
//
// Layouts (file order big-endian):
//   DLOG: rect @0, kind i16 @8, visible u8 @10, close box u8 @12, refCon i32 @14,
//         item list id i16 @18, title counted string @20
//   WIND: rect @0, kind i16 @8, visible u8 @10, close box u8 @12, refCon i32 @14,
//         title counted string @18
//   DITL: i16 items - 1, then items: 4 bytes, rect, type u8, length u8, data, pad to
//         even; data of a picture item (type 64) is its PICT id, i16
//   MENU: id i16 @0, width @2, height @4, definition @6, 0 @8 (i16 each), enable
//         flags u32 @10, title @14, items (see menu_resource.cpp)
//   PAT#: u16 count, then 8 bytes per pattern
//   PICT: see pict_draw.cpp
#include "ui_internal.h"
#include "zp_byteorder.h"
#include "zp_dialogs.h"
#include "zp_resources.h"

#include <string.h>

namespace zpui {
void FlipPicture(int16_t direction, OSType, int32_t size, void *data);

void FlipItemList(int16_t direction, OSType, int32_t size, void *data) {
    unsigned char *d = (unsigned char *)data;
    if (size < 2) return;
    int16_t countLess1;
    if (direction) countLess1 = (int16_t)ReadBE16(d);
    else memcpy(&countLess1, d, 2);
    Swap16(d);
    int32_t off = 2;
    for (int i = 0; i <= countLess1; i++) {
        if (size - off < 14) break;
        Swap16Array(d + off + 4, 8);
        int type = d[off + 12] & 0x7F;
        int len = d[off + 13];
        int32_t dataAt = off + 14;
        if (size - dataAt < len) break;
        if (type == picItem && len >= 2) Swap16(d + dataAt);
        off = dataAt + len + (len & 1);
    }
}
}  // namespace zpui

namespace {

void FlipDialogTemplate(int16_t, OSType, int32_t size, void *data) {
    unsigned char *d = (unsigned char *)data;
    if (size >= 10) Swap16Array(d, 10);
    if (size >= 18) Swap32(d + 14);
    if (size >= 20) Swap16(d + 18);
}

void FlipWindowTemplate(int16_t, OSType, int32_t size, void *data) {
    unsigned char *d = (unsigned char *)data;
    if (size >= 10) Swap16Array(d, 10);
    if (size >= 18) Swap32(d + 14);
}

void FlipMenu(int16_t, OSType, int32_t size, void *data) {
    unsigned char *d = (unsigned char *)data;
    if (size >= 10) Swap16Array(d, 10);
    if (size >= 14) Swap32(d + 10);
}

void FlipPatternList(int16_t, OSType, int32_t size, void *data) {
    if (size >= 2) Swap16(data);
}

// The window half's types join the layer's table while the library loads.
__attribute__((constructor)) void RegisterWindowTypes(void) {
    SetStandardResourceFlipper(FOURCC('D', 'L', 'O', 'G'), FlipDialogTemplate);
    SetStandardResourceFlipper(FOURCC('W', 'I', 'N', 'D'), FlipWindowTemplate);
    SetStandardResourceFlipper(FOURCC('D', 'I', 'T', 'L'), zpui::FlipItemList);
    SetStandardResourceFlipper(FOURCC('M', 'E', 'N', 'U'), FlipMenu);
    SetStandardResourceFlipper(FOURCC('P', 'A', 'T', '#'), FlipPatternList);
    SetStandardResourceFlipper(FOURCC('P', 'I', 'C', 'T'), zpui::FlipPicture);
}

}  // namespace
