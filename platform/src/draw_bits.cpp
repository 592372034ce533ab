// Copying pixels: the standard bit-copy procedure (1-bit bitmaps, indexed pixel maps
// through their colour table, 16- and 32-bit direct pixel maps), scaled from the
// source rectangle to the destination rectangle, and CopyBits, which sends a copy into
// a port through that port's bit-copy procedure.
#include "ui_internal.h"

#include <string.h>

#include <algorithm>

namespace {

// Copies pixels by walking the destination and fetching, for each pixel there, the nearest source
// pixel through Sample, which reduces the source formats to one colour and one bit. CopyBits
// recognises the current port by the address of its bits field, the pointer
// GetPortBitMapForCopyBits returns, and goes through the port's bitsProc or StdBits to the clipped
// screen. Another destination must be a 32-bit pixel map and is written directly.
bool IsPixMap(const BitMap *b) { return (b->rowBytes & 0xC000) == 0x8000; }
// The top bits of rowBytes are flags, so they must be masked off before any row arithmetic.
int RowBytes(const BitMap *b) { return b->rowBytes & kRowBytesMask; }

// The pixel of src at (x, y) in src's coordinates as a 0x00BBGGRR colour; *bit tells a
// 1-bit source's bit (for the transfer modes); false outside the source.
bool Sample(const BitMap *src, int x, int y, uint32_t fg, uint32_t bk, uint32_t *colour, bool *bit) {
    const Rect &b = src->bounds;
    // This test guards the reads below. Callers must not use *colour after a false return.
    if (x < b.left || x >= b.right || y < b.top || y >= b.bottom || !src->baseAddr) return false;
    const unsigned char *row = (const unsigned char *)src->baseAddr + (size_t)(y - b.top) * RowBytes(src);
    int cx = x - b.left;
    // The leftmost pixel is the top bit: cx = 10 reads byte 1, shifted right by 5.
    if (!IsPixMap(src)) {
        *bit = (row[cx >> 3] >> (7 - (cx & 7))) & 1;
        *colour = *bit ? fg : bk;
        return true;
    }
    const PixMap *pm = (const PixMap *)src;
    *bit = true;
    switch (pm->pixelSize) {
    // The top byte is dropped so the value can be compared with colours from RGBToPixel.
    case 32: *colour = ((const uint32_t *)row)[cx] & 0x00FFFFFF; return true;
    case 16: {
        uint16_t v = ((const uint16_t *)row)[cx];
        // Five bits widen to eight by repeating the top ones below: 31 gives 255, 16 gives 132, 0
        // stays 0.
        uint32_t r = (v >> 10) & 31, g = (v >> 5) & 31, bl = v & 31;
        *colour = ((r << 3) | (r >> 2)) | (((g << 3) | (g >> 2)) << 8) | (((bl << 3) | (bl >> 2)) << 16);
        return true;
    }
    case 1: case 2: case 4: case 8: {
        int bits = pm->pixelSize;
        int perByte = 8 / bits;
        // Leftmost pixels sit in the highest bits: at 4 bits, cx = 5 is the low half of byte 2.
        int shift = (perByte - 1 - cx % perByte) * bits;
        int index = (row[cx / perByte] >> shift) & ((1 << bits) - 1);
        *colour = index ? fg : bk;
        // With no table, or an index past its end, the foreground or background colour chosen
        // above stands. ctSize is the last index, hence the + 1.
        if (ColorTable *t = pm->pmTable) {
            ColorSpec *e = ColorTableEntries(t);
            int n = t->ctSize + 1;
            if (index < n) *colour = RGBToPixel(&e[index].rgb);
        }
        *bit = index != 0;
        return true;
    }
    default: return false;
    }
}

}  // namespace

// The port's own record is refilled on each call, so it follows the present pixel buffer, size and
// origin. The result points into the port.
const BitMap *GetPortBitMapForCopyBits(GrafPtr port) {
    if (!port) GetPort(&port);
    PixMap &pm = port->bits;
    pm.baseAddr = zpui::Pixels();
    pm.rowBytes = (int16_t)(kPixMapFlag | ((zpui::Width() * 4) & kRowBytesMask));
    // Bounds are in local coordinates: with origin.h = 100 the left side is -100, so local 0 falls
    // on screen column 100.
    pm.bounds = Rect{(int16_t)-port->origin.v, (int16_t)-port->origin.h,
                     (int16_t)(zpui::Height() - port->origin.v), (int16_t)(zpui::Width() - port->origin.h)};
    pm.pixelType = 16;
    pm.pixelSize = 32;
    pm.cmpCount = 3;
    pm.cmpSize = 8;
    pm.pmTable = nullptr;
    return (const BitMap *)&pm;
}

void StdBits(BitMap *src, const Rect *srcRect, const Rect *dstRect, int16_t mode, RgnHandle mask) {
    GrafPortRecord *port;
    GetPort(&port);
    zpui::SetQDError(noErr);
    if (!src || !srcRect || !dstRect) { zpui::SetQDError(paramErr); return; }
    int sw = srcRect->right - srcRect->left, sh = srcRect->bottom - srcRect->top;
    int dw = dstRect->right - dstRect->left, dh = dstRect->bottom - dstRect->top;
    // Besides skipping empty copies, this keeps dw and dh from being zero in the divisions below.
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
    std::vector<Rect> clips;
    zpui::ClipRects(port, clips);
    // The mask is local and the clips are global, so a copy of the mask is shifted and the
    // caller's region stays as it was.
    if (mask) {
        RegionRecord m;
        m.rects = mask->rects;
        OffsetRgn(&m, port->origin.h, port->origin.v);
        RegionRecord c;
        c.rects = clips;
        SectRgn(&c, &m, &c);
        clips = c.rects;
    }
    uint32_t fg = RGBToPixel(&port->fg), bk = RGBToPixel(&port->bk);
    uint32_t *px = zpui::Pixels();
    int w = zpui::Width();
    bool pixmap = IsPixMap(src);
    for (const Rect &c : clips) {
        Rect g = *dstRect;
        OffsetRect(&g, port->origin.h, port->origin.v);
        Rect s;
        if (!SectRect(&g, &c, &s)) continue;
        for (int gy = s.top; gy < s.bottom; gy++) {
            // Counted from g.top, not the clipped top, so clipping does not shift the picture.
            // Scaling 4 rows to 10, row 5 reads source row 2.
            int sy = srcRect->top + (int)((int64_t)(gy - g.top) * sh / dh);
            uint32_t *row = px + (size_t)gy * w;
            for (int gx = s.left; gx < s.right; gx++) {
                int sx = srcRect->left + (int)((int64_t)(gx - g.left) * sw / dw);
                uint32_t colour;
                bool bit;
                if (!Sample(src, sx, sy, fg, bk, &colour, &bit)) continue;
                // A pixel map is copied plainly in modes other than srcXor and transparent; the
                // transfer modes proper apply to 1-bit sources.
                if (pixmap && (mode & 0x3F) != srcXor && mode != transparent) {
                    row[gx] = colour;
                } else if (mode == transparent) {
                    // Pixels of the background colour are left out, which for a 1-bit source means
                    // its zero bits.
                    if (colour != bk) row[gx] = colour;
                } else if (pixmap) {
                    row[gx] ^= colour;
                } else {
                    bool write;
                    uint32_t v = zpui::ApplyMode(mode, bit, row[gx], fg, bk, &write);
                    if (write) row[gx] = v;
                }
            }
        }
        zpui::MarkDirty(s);
    }
    zpui::NoteActivity();
}

void CopyBits(BitMap *src, const BitMap *dst, const Rect *srcRect, const Rect *dstRect,
              int16_t mode, RgnHandle mask) {
    GrafPortRecord *port;
    GetPort(&port);
    if (!src || !dst || !srcRect || !dstRect) { zpui::SetQDError(paramErr); return; }
    // The comparison is with the current port only, so the target port must be set before the
    // call.
    if (dst == (const BitMap *)&port->bits) {
        if (port->procs && port->procs->bitsProc) port->procs->bitsProc(src, srcRect, dstRect, mode, mask);
        else StdBits(src, srcRect, dstRect, mode, mask);
        return;
    }
    // Into a 32-bit pixel map of the caller's: plain copy, no clip but its bounds.
    if (!IsPixMap(dst) || ((const PixMap *)dst)->pixelSize != 32 || !dst->baseAddr) {
        zpui::SetQDError(paramErr);
        return;
    }
    int sw = srcRect->right - srcRect->left, sh = srcRect->bottom - srcRect->top;
    int dw = dstRect->right - dstRect->left, dh = dstRect->bottom - dstRect->top;
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
    Rect s;
    if (!SectRect(dstRect, &dst->bounds, &s)) return;
    // The current port's colours still matter here: they colour a 1-bit source.
    uint32_t fg = RGBToPixel(&port->fg), bk = RGBToPixel(&port->bk);
    for (int y = s.top; y < s.bottom; y++) {
        // Rows are stepped by the map's own rowBytes, which may be more than its width needs.
        uint32_t *row = (uint32_t *)((unsigned char *)dst->baseAddr + (size_t)(y - dst->bounds.top) * RowBytes(dst));
        int sy = srcRect->top + (int)((int64_t)(y - dstRect->top) * sh / dh);
        for (int x = s.left; x < s.right; x++) {
            int sx = srcRect->left + (int)((int64_t)(x - dstRect->left) * sw / dw);
            uint32_t colour;
            bool bit;
            if (Sample(src, sx, sy, fg, bk, &colour, &bit)) row[x - dst->bounds.left] = colour;
        }
    }
}
