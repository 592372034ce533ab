// Pictures in our own PICT format, drawn through the port's bit-copy procedure.
//
// All values big-endian in the file; the resource loader brings them to native order
// (FlipPicture below), in place, so the pixel maps handed to a bit-copy procedure point
// straight into the picture and a change made there lasts.
//
// | Offset | Size | Content |
// |---|---|---|
// | 0 | 4 | magic 'ZPIC' |
// | 4 | 8 | frame: top, left, bottom, right (i16) |
// | 12 | 2 | version, 1 |
// | 14 | 2 | number of images |
// | 16 | | images, each starting at a multiple of 4 from the start |
//
// An image:
// | +0 | 2 | kind: 1 bitmap (1 bit), 2 indexed pixel map, 3 direct 32-bit pixel map |
// | +2 | 2 | bits per pixel: 1 (kind 1), 1/2/4/8 (kind 2), 32 (kind 3) |
// | +4 | 8 | where it goes in the frame's coordinates (i16 top, left, bottom, right) |
// | +12 | 2 | width in pixels |
// | +14 | 2 | height |
// | +16 | 2 | bytes per row (even; a multiple of 4 for kind 3; enough for width) |
// | +18 | 2 | 0 |
// | +20 | | kind 2 only: colour table: seed i32, flags i16, entries - 1 i16, then per entry value i16, red, green, blue u16 |
// | then | rows x height | pixels; kind 3 pixels are u32 0x00BBGGRR (the platform colour value) |
// then zero padding to a multiple of 4.
#include "ui_internal.h"
#include "zp_byteorder.h"
#include "zp_memory.h"
#include "zp_resources.h"

#include <string.h>

namespace {

const uint32_t kMagic = FOURCC('Z', 'P', 'I', 'C');

struct ImageView {
    int kind, depth;
    Rect where;
    int width, height, rowBytes;
    unsigned char *table;      // colour table (kind 2)
    int tableEntries;
    unsigned char *pixels;
    int32_t next;              // offset of the next image
};

// Reads image head at off; values read through get16 (native or file order).
template <typename Get16>
bool ParseImage(unsigned char *d, int32_t size, int32_t off, Get16 get16, bool native, ImageView *v) {
    if (off < 0 || off % 4 || size - off < 20) return false;
    unsigned char *p = d + off;
    v->kind = get16(p);
    v->depth = get16(p + 2);
    v->where = Rect{(int16_t)get16(p + 4), (int16_t)get16(p + 6), (int16_t)get16(p + 8), (int16_t)get16(p + 10)};
    v->width = get16(p + 12);
    v->height = get16(p + 14);
    v->rowBytes = get16(p + 16);
    if (v->width <= 0 || v->height <= 0 || v->rowBytes <= 0 || v->rowBytes % 2 || v->rowBytes > kRowBytesMask) return false;
    int32_t cur = off + 20;
    v->table = nullptr;
    v->tableEntries = 0;
    switch (v->kind) {
    case 1:
        if (v->depth != 1 || v->rowBytes * 8 < v->width) return false;
        break;
    case 2: {
        if (!(v->depth == 1 || v->depth == 2 || v->depth == 4 || v->depth == 8)) return false;
        if ((int64_t)v->rowBytes * 8 < (int64_t)v->width * v->depth) return false;
        if (size - cur < 8) return false;
        int entries = (int16_t)get16(d + cur + 6) + 1;
        if (entries < 1 || entries > 256) return false;
        if (size - cur < 8 + 8 * entries) return false;
        v->table = d + cur;
        v->tableEntries = entries;
        cur += 8 + 8 * entries;
        break;
    }
    case 3:
        if (v->depth != 32 || v->rowBytes % 4 || v->rowBytes < v->width * 4) return false;
        break;
    default:
        return false;
    }
    int64_t bytes = (int64_t)v->rowBytes * v->height;
    if (size - cur < bytes) return false;
    v->pixels = d + cur;
    int64_t end = cur + bytes;
    end = (end + 3) & ~(int64_t)3;
    v->next = (int32_t)(end > size ? size : end);
    (void)native;
    return true;
}

uint16_t Native16(const unsigned char *p) { uint16_t v; memcpy(&v, p, 2); return v; }
uint16_t File16(const unsigned char *p) { return ReadBE16(p); }

}  // namespace

namespace zpui {

// Converts a picture between file order (direction 1: file to native) and native
// order, walking only what lies inside the block; a damaged picture is left as far as
// it could be read.
void FlipPicture(int16_t direction, OSType, int32_t size, void *data) {
    unsigned char *d = (unsigned char *)data;
    if (size < 16) return;
    uint16_t (*get)(const unsigned char *) = direction ? File16 : Native16;
    uint32_t magicFile = ReadBE32(d), magicNative;
    memcpy(&magicNative, d, 4);
    if (direction ? magicFile != kMagic : magicNative != kMagic) return;
    int count = get(d + 14);
    std::vector<ImageView> views;
    int32_t off = 16;
    for (int i = 0; i < count; i++) {
        ImageView v;
        if (!ParseImage(d, size, off, get, !direction, &v)) break;
        views.push_back(v);
        off = v.next;
    }
    Swap32(d);
    Swap16Array(d + 4, 12);
    for (ImageView &v : views) {
        unsigned char *p = v.pixels;
        unsigned char *head = d + (v.table ? (v.table - d) - 20 : (v.pixels - d) - 20);
        Swap16Array(head, 20);
        if (v.table) {
            Swap32(v.table);
            Swap16Array(v.table + 4, 4 + 8 * v.tableEntries);
        }
        if (v.kind == 3) Swap32Array(p, v.rowBytes * v.height);
    }
}

}  // namespace zpui

bool GetPictureFrame(PicHandle pic, Rect *frame) {
    unsigned char *d = (unsigned char *)HDeref(pic);
    int32_t size = GetHandleSize(pic);
    uint32_t magic = 0;
    if (d && size >= 16) memcpy(&magic, d, 4);
    if (magic != kMagic) { *frame = Rect{0, 0, 0, 0}; return false; }
    memcpy(frame, d + 4, 8);
    return true;
}

PicHandle GetPicture(int16_t id) { return GetResource(FOURCC('P', 'I', 'C', 'T'), id); }
void KillPicture(PicHandle pic) {
    int16_t id;
    OSType type;
    unsigned char name[256];
    GetResInfo(pic, &id, &type, name);
    if (ResError() == noErr && type == FOURCC('P', 'I', 'C', 'T')) ReleaseResource(pic);
    else DisposeHandle(pic);
}

void DrawPicture(PicHandle pic, const Rect *dst) {
    zpui::SetQDError(paramErr);
    if (!pic || !dst) return;
    int32_t size = GetHandleSize(pic);
    unsigned char *d = (unsigned char *)HDeref(pic);
    if (!d || size < 16) return;
    uint32_t magic;
    memcpy(&magic, d, 4);
    if (magic != kMagic) {
        // Still in file order (built by hand, not through the resource loader).
        if (ReadBE32(d) != kMagic) return;
        zpui::FlipPicture(1, FOURCC('P', 'I', 'C', 'T'), size, d);
    }
    Rect frame;
    memcpy(&frame, d + 4, 8);
    int fw = frame.right - frame.left, fh = frame.bottom - frame.top;
    if (fw <= 0 || fh <= 0) return;
    int8_t state = HGetState(pic);
    HLock(pic);
    d = (unsigned char *)HDeref(pic);
    int count = Native16(d + 14);
    int32_t off = 16;
    GrafPortRecord *port;
    GetPort(&port);
    const BitMap *dstBits = GetPortBitMapForCopyBits(port);
    bool ok = true;
    for (int i = 0; i < count; i++) {
        ImageView v;
        if (!ParseImage(d, size, off, Native16, true, &v)) { ok = false; break; }
        off = v.next;
        // Where the image lands: its place in the frame, scaled to dst.
        Rect to;
        to.left = (int16_t)(dst->left + (int64_t)(v.where.left - frame.left) * (dst->right - dst->left) / fw);
        to.right = (int16_t)(dst->left + (int64_t)(v.where.right - frame.left) * (dst->right - dst->left) / fw);
        to.top = (int16_t)(dst->top + (int64_t)(v.where.top - frame.top) * (dst->bottom - dst->top) / fh);
        to.bottom = (int16_t)(dst->top + (int64_t)(v.where.bottom - frame.top) * (dst->bottom - dst->top) / fh);
        Rect from{0, 0, (int16_t)v.height, (int16_t)v.width};
        if (v.kind == 1) {
            BitMap bm{v.pixels, (int16_t)v.rowBytes, from};
            CopyBits(&bm, dstBits, &from, &to, srcCopy, nullptr);
        } else {
            PixMap pm{};
            pm.baseAddr = v.pixels;
            pm.rowBytes = (int16_t)(kPixMapFlag | v.rowBytes);
            pm.bounds = from;
            pm.pixelType = v.kind == 3 ? 16 : 0;
            pm.pixelSize = (int16_t)v.depth;
            pm.cmpCount = v.kind == 3 ? 3 : 1;
            pm.cmpSize = v.kind == 3 ? 8 : (int16_t)v.depth;
            pm.pmTable = (ColorTable *)v.table;
            CopyBits((BitMap *)&pm, dstBits, &from, &to, srcCopy, nullptr);
        }
    }
    HSetState(pic, state);
    zpui::SetQDError(ok ? noErr : paramErr);
}
