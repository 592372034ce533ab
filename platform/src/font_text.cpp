// Text with FreeType and the DejaVu fonts: a family and face pick a font file, a size
// is a pixel size, text bytes are Windows-1252. Glyph images and advances are cached;
// the advances are whole pixels, so a measured width is exactly what drawing moves.
#include "layer_state.h"
#include "ui_internal.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

// Renders characters into cached grey images and blends them into the screen's pixels. GetFace
// finds or opens a face, GetGlyph renders and keeps one byte at one size in it, and MeasureText
// and DrawTextAt both add up the advances GetGlyph stored. The faces and glyphs live in
// Layer().fonts. A FreeType face has one current pixel size, so the size is set again before the
// face is read. TETextBox sits above this and breaks text into lines through the current port's
// text calls.
const uint16_t kCp1252High[32] = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
    0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

// Only 0x80 to 0x9F need the table; any other byte is its own code point. 0x80 becomes 0x20AC,
// while 0xE9 stays 0xE9. The five bytes without a character become 0xFFFD.
uint32_t ToUnicode(unsigned char c) { return c >= 0x80 && c < 0xA0 ? kCp1252High[c - 0x80] : c; }

// An empty variable counts as unset.
const char *FontDir() {
    const char *d = getenv("ZY_FONT_DIR");
    return d && *d ? d : "/usr/share/fonts/truetype/dejavu";
}

// The path is also the key of the face cache, so styles that differ only in other bits, such as
// underline, share one face. The serif files say Italic where the others say Oblique: serif with
// both bits set gives DejaVuSerif-BoldItalic.ttf.
std::string FileFor(int16_t family, int16_t face) {
    bool b = face & bold, it = face & italic;
    std::string base;
    if (family == kMonoFont || family == 22) base = "DejaVuSansMono";
    else if (family == kSerifFont || family == 21 || family == 2) base = "DejaVuSerif";
    else base = "DejaVuSans";
    if (b && it) base += base == "DejaVuSerif" ? "-BoldItalic" : "-BoldOblique";
    else if (b) base += "-Bold";
    else if (it) base += base == "DejaVuSerif" ? "-Italic" : "-Oblique";
    return std::string(FontDir()) + "/" + base + ".ttf";
}

FontFace *GetFace(int16_t family, int16_t face) {
    FontsState &f = Layer().fonts;
    if (!f.lib && !f.failed) {
        // The library starts at the first request for a face. A failure is remembered, and later
        // calls return nullptr without trying again.
        if (FT_Init_FreeType(&f.lib)) f.failed = true;
    }
    if (f.failed) return nullptr;
    std::string path = FileFor(family, face);
    // The entry is made here if the path is new. Map entries do not move when others are added, so
    // a returned pointer stays good.
    FontFace &fc = f.faces[path];
    if (!fc.face && !fc.failed) {
        if (FT_New_Face(f.lib, path.c_str(), 0, &fc.face)) {
            fc.failed = true;
            // Fall back to the plain face of the family before giving up.
            if (face) return GetFace(family, 0);
        }
    }
    return fc.failed ? nullptr : &fc;
}

const FontGlyph *GetGlyph(FontFace *fc, int size, unsigned char c) {
    // The byte takes the low 8 bits and the size those above: size 12 and byte 65 give 0x0C41.
    uint32_t key = ((uint32_t)size << 8) | c;
    auto it = fc->glyphs.find(key);
    if (it != fc->glyphs.end()) return &it->second;
    FontGlyph g;
    // FreeType returns 0 for success. Width 0 means the same as the height.
    if (!FT_Set_Pixel_Sizes(fc->face, 0, size) &&
        !FT_Load_Char(fc->face, ToUnicode(c), FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT)) {
        // The slot belongs to the face and the next load overwrites it, so the image is copied
        // out.
        FT_GlyphSlot s = fc->face->glyph;
        // Advances come in 64ths of a pixel; adding 32 rounds to the nearest: 480 (7.5 pixels)
        // becomes 8.
        g.advance = (int)((s->advance.x + 32) >> 6);
        g.left = s->bitmap_left;
        g.top = s->bitmap_top;
        g.width = (int)s->bitmap.width;
        g.rows = (int)s->bitmap.rows;
        g.alpha.resize((size_t)g.width * g.rows);
        for (int y = 0; y < g.rows; y++)
            for (int x = 0; x < g.width; x++) {
                uint8_t v;
                // A one-bit image holds eight pixels a byte, leftmost in the high bit: x = 10
                // reads bit 5 of the row's second byte. Rows are pitch bytes apart, which can be
                // more than the width needs.
                if (s->bitmap.pixel_mode == FT_PIXEL_MODE_MONO)
                    v = (s->bitmap.buffer[y * s->bitmap.pitch + (x >> 3)] >> (7 - (x & 7))) & 1 ? 255 : 0;
                else
                    v = s->bitmap.buffer[y * s->bitmap.pitch + x];
                g.alpha[(size_t)y * g.width + x] = v;
            }
    } else {
        // The failure is cached as well: an empty image that still moves the pen by half the size.
        g.advance = size / 2;
    }
    return &(fc->glyphs[key] = std::move(g));
}

// Mixes each of the three colour bytes by coverage a, from 0 (dst) to 255 (src); 127 rounds to the
// nearest. 200 over 0 at a = 128 gives (25400 + 127) / 255 = 100. The top byte comes out 0.
uint32_t Blend(uint32_t dst, uint32_t src, int a) {
    uint32_t out = 0;
    for (int sh = 0; sh < 24; sh += 8) {
        int d = (dst >> sh) & 0xFF, s = (src >> sh) & 0xFF;
        out |= (uint32_t)((d * (255 - a) + s * a + 127) / 255) << sh;
    }
    return out;
}

// Keeps sizes within 1 to 512, with 12 for zero or less. Measuring, metrics and drawing must all
// go through it to agree.
int Size(int16_t s) { return s <= 0 ? 12 : (s > 512 ? 512 : s); }

}  // namespace

namespace zpui {

// There is no kerning, so the width of a run is the sum of its characters. Without a face each
// counts as half the size, as in DrawTextAt.
int MeasureText(int16_t font, int16_t face, int16_t size, const unsigned char *text, int count) {
    FontFace *fc = GetFace(font, face);
    int sz = Size(size);
    int w = 0;
    for (int i = 0; i < count; i++) w += fc ? GetGlyph(fc, sz, text[i])->advance : sz / 2;
    return w;
}

void FontMetrics(int16_t font, int16_t face, int16_t size, FontInfo *info) {
    FontFace *fc = GetFace(font, face);
    int sz = Size(size);
    // Without a usable face the metrics come from the size alone: 12 gives 9, 3, 12 and 1.
    if (!fc || FT_Set_Pixel_Sizes(fc->face, 0, sz)) {
        *info = FontInfo{(int16_t)(sz * 3 / 4), (int16_t)(sz / 4), (int16_t)sz, 1};
        return;
    }
    FT_Size_Metrics &m = fc->face->size->metrics;
    // Values are in 64ths and round up, so that no part of a glyph is cut off: 717 becomes 12. The
    // descender is negative below the baseline, hence the sign change.
    info->ascent = (int16_t)((m.ascender + 63) >> 6);
    info->descent = (int16_t)((-m.descender + 63) >> 6);
    info->widMax = (int16_t)((m.max_advance + 63) >> 6);
    // Rounding ascent and descent up can make them exceed the height, so the leading stops at 0.
    info->leading = (int16_t)std::max<long>(0, ((m.height + 63) >> 6) - info->ascent - info->descent);
}

void DrawTextAt(GrafPortRecord *port, const unsigned char *text, int count) {
    FontFace *fc = GetFace(port->txFont, port->txFace);
    int sz = Size(port->txSize);
    std::vector<Rect> clips;
    ClipRects(port, clips);
    uint32_t fg = RGBToPixel(&port->fg), bk = RGBToPixel(&port->bk);
    uint32_t *px = Pixels();
    int sw = Width();
    // The port's pen is in local coordinates; adding the origin gives screen pixels.
    int penx = port->pnLoc.h + port->origin.h, base = port->pnLoc.v + port->origin.v;
    int mode = port->txMode & 7;
    // Starts inside out, so the test at the end finds nothing to mark if no glyph touched a clip
    // rectangle.
    Rect dirty{32767, 32767, -32767, -32767};
    for (int i = 0; i < count; i++) {
        if (!fc) { penx += sz / 2; continue; }
        const FontGlyph *g = GetGlyph(fc, sz, text[i]);
        // top counts rows above the baseline: with the baseline at 100 and top 9, the image starts
        // at row 91.
        int gx0 = penx + g->left, gy0 = base - g->top;
        Rect gr{(int16_t)gy0, (int16_t)gx0, (int16_t)(gy0 + g->rows), (int16_t)(gx0 + g->width)};
        for (const Rect &c : clips) {
            Rect s;
            if (!SectRect(&gr, &c, &s)) continue;
            for (int y = s.top; y < s.bottom; y++)
                for (int x = s.left; x < s.right; x++) {
                    int a = g->alpha[(size_t)(y - gy0) * g->width + (x - gx0)];
                    if (!a) continue;
                    uint32_t &d = px[(size_t)y * sw + x];
                    // Inverting cannot be partial, so pixels covered by more than half flip
                    // entirely, and drawing the same text again restores them.
                    if (mode == srcXor) { if (a > 127) d ^= 0x00FFFFFF; }
                    else if (mode == srcBic) d = Blend(d, bk, a);
                    else d = Blend(d, fg, a);
                }
            UnionRect(&dirty, &s, &dirty);
        }
        penx += g->advance;
    }
    // Must run before the pen moves, because pnLoc.h is still the start of the text here. The line
    // is one pixel high, just below the baseline.
    if (port->txFace & underline) {
        Rect u{(int16_t)(port->pnLoc.v + 1), port->pnLoc.h, (int16_t)(port->pnLoc.v + 2),
               (int16_t)(penx - port->origin.h)};
        FillSpanRect(port, u, Paint{patCopy, nullptr, fg, bk});
    }
    port->pnLoc.h = (int16_t)(penx - port->origin.h);
    if (dirty.top < dirty.bottom) MarkDirty(dirty);
    NoteActivity();
}

}  // namespace zpui

// Words wrap at spaces; a word wider than the box is cut between characters.
void TETextBox(const void *text, int32_t length, const Rect *box, int16_t just) {
    // Comes before the check for empty text, so that empty text clears the box.
    EraseRect(box);
    if (!text || length <= 0) return;
    const unsigned char *t = (const unsigned char *)text;
    RgnHandle save = NewRgn();
    GetClip(save);
    RgnHandle clip = NewRgn();
    RectRgn(clip, box);
    // Intersecting with the caller's clip keeps the text inside both the box and what the caller
    // allowed.
    SectRgn(clip, save, clip);
    SetClip(clip);
    FontInfo fi;
    GetFontInfo(&fi);
    int lineH = fi.ascent + fi.descent + fi.leading;
    int width = box->right - box->left;
    int y = box->top + fi.ascent;
    int32_t i = 0;
    // A line is drawn if its top lies above the box's bottom, so the last one may be cut by the
    // clip.
    while (i < length && y - fi.ascent < box->bottom) {
        int32_t start = i, lastBreak = -1, end = i;
        int w = 0;
        while (end < length && t[end] != 13 && t[end] != 10) {
            int cw = CharWidth(t[end]);
            // The first character is taken even if it is wider than the box; otherwise the loop
            // would never advance.
            if (w + cw > width && end > start) break;
            if (t[end] == ' ') lastBreak = end;
            w += cw;
            end++;
        }
        int32_t next = end;
        // With 10-pixel characters and a width of 50, "one two" stops at the w; the space at 3
        // ends the line as "one" and the next starts at 4. A space at the very start is no break,
        // as it would leave an empty line.
        if (end < length && t[end] != 13 && t[end] != 10 && lastBreak > start) {
            end = lastBreak;
            next = lastBreak + 1;
        } else if (end < length && (t[end] == 13 || t[end] == 10)) {
            next = end + 1;
            // A 13 followed by 10 is one line end, not two.
            if (t[end] == 13 && next < length && t[next] == 10) next++;
        }
        int lw = TextWidth(t, (int16_t)start, (int16_t)(end - start));
        int x = box->left;
        if (just == teCenter) x += (width - lw) / 2;
        else if (just == teFlushRight) x += width - lw;
        MoveTo((int16_t)x, (int16_t)y);
        DrawText(t, (int16_t)start, (int16_t)(end - start));
        y += lineH;
        i = next;
    }
    SetClip(save);
    DisposeRgn(save);
    DisposeRgn(clip);
}
