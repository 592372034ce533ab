// Background colours and the module's bit copy.
#include "ui/colours.h"

#include "zp_win32.h"

void ColourFromPlatform(uint32_t value, RGBColor *c)
{
    c->red = (uint16_t)((value & 0xFFu) * 257u);
    c->green = (uint16_t)(((value >> 8) & 0xFFu) * 257u);
    c->blue = (uint16_t)(((value >> 16) & 0xFFu) * 257u);
}

void SetBackColour(int16_t number)
{
    uint32_t value;
    switch (number) {
    case kBackWhite:
        value = 0x00FFFFFFu;
        break;
    case kBackButtonFace:
        value = GetSysColor(COLOR_BTNFACE);
        break;
    case kBackWindow:
        value = GetSysColor(COLOR_WINDOW);
        break;
    case kBackMenu:
        value = GetSysColor(COLOR_MENU);
        break;
    default:
        value = 0;
        break;
    }
    RGBColor c;
    ColourFromPlatform(value, &c);
    RGBBackColor(&c);
}

// Key pixels of a 32-bit picture become the button face as the platform gives it.
static void ReplaceKeyPixels(PixMap *pm, const Rect *srcRect)
{
    if (pm->baseAddr == nullptr)
        return;
    int32_t rows = srcRect->bottom - srcRect->top;
    // The count starts at the first row of the pixel data; a source rectangle taller
    // than the map must not take the walk past its last row.
    int32_t mapRows = pm->bounds.bottom - pm->bounds.top;
    if (rows > mapRows)
        rows = mapRows;
    if (rows <= 0)
        return;
    int32_t count = rows * (int32_t)(pm->rowBytes & kRowBytesMask) / 4;
    uint32_t face = GetSysColor(COLOR_BTNFACE);
    uint32_t *px = static_cast<uint32_t *>(pm->baseAddr);
    for (int32_t i = 0; i < count; i++) {
        if (px[i] == kTransparentKey)
            px[i] = face;
    }
}

// Our indexed pictures mark the background with the last entry of red and blue full
// and some green; that entry takes the button face.
static void ReplaceKeyEntry(PixMap *pm)
{
    ColorTable *table = pm->pmTable;
    if (table == nullptr || table->ctSize < 0)
        return;
    ColorSpec *entries = ColorTableEntries(table);
    for (int32_t i = table->ctSize; i >= 0; i--) {
        RGBColor &c = entries[i].rgb;
        if (c.red == 0xFFFF && c.blue == 0xFFFF && c.green != 0) {
            ColourFromPlatform(GetSysColor(COLOR_BTNFACE), &c);
            return;
        }
    }
}

void ModuleBitsProc(BitMap *src, const Rect *srcRect, const Rect *dstRect, int16_t mode, RgnHandle mask)
{
    if (src != nullptr && srcRect != nullptr && (src->rowBytes & 0xC000) == kPixMapFlag) {
        PixMap *pm = reinterpret_cast<PixMap *>(src);
        if (pm->pixelSize == 32)
            ReplaceKeyPixels(pm, srcRect);
        else if (pm->pixelSize != 16)
            ReplaceKeyEntry(pm);
    }
    StdBits(src, srcRect, dstRect, mode, mask);
}
