// Rasterising into the screen: clip rectangles of a port, transfer modes, patterns,
// and the shapes (rectangles, rounded rectangles, ovals, regions, lines) as runs of
// pixels; ScrollRect.
#include "ui_internal.h"

#include <math.h>
#include <string.h>

#include <algorithm>

namespace zpui {

// Turns shapes into horizontal runs of screen pixels. A shape function calls Begin, which takes
// the paint and the port's clip rectangles in screen coordinates, then sends rows in local
// coordinates to Run, and closes with End, which reports the touched area. Run does the clipping
// and applies pattern and transfer mode, so the shape code need not know of them. Rectangles and
// ovals are rounded rectangles with special corner sizes. ScrollRect instead moves pixels itself
// and erases what they leave behind.
void ClipRects(GrafPortRecord *port, std::vector<Rect> &out) {
    out.clear();
    // The intersections are done in a temporary region, so the port's visRgn stays unchanged.
    RegionRecord tmp;
    tmp.rects = port->visRgn->rects;
    RgnHandle t = &tmp;
    SectRgn(t, port->clipRgn, t);
    RgnSectRect(t, port->portRect);
    Rect screen{0, 0, (int16_t)Height(), (int16_t)Width()};
    for (Rect r : tmp.rects) {
        OffsetRect(&r, port->origin.h, port->origin.v);
        Rect s;
        // Cutting to the screen here is what keeps the later writes inside the pixel buffer.
        if (SectRect(&r, &screen, &s)) out.push_back(s);
    }
}

bool PatternBit(const Pattern *pat, int x, int y) {
    if (!pat) return true;
    // Taken in local coordinates and repeated every 8 pixels, so neighbouring shapes join without
    // a seam. The mask works for negative positions too: -1 becomes 7.
    return (pat->pat[y & 7] >> (7 - (x & 7))) & 1;
}

uint32_t ApplyMode(int16_t mode, bool bit, uint32_t dst, uint32_t fg, uint32_t bk, bool *write) {
    *write = true;
    // Only the low three bits count, so source and pattern modes share the cases: patXor is 10 and
    // lands on 2, like srcXor. Cases 4 to 7 repeat 0 to 3 with the bit reversed. When *write is
    // false the result must be ignored.
    switch (mode & 7) {
    case 0: return bit ? fg : bk;
    case 1: if (!bit) *write = false; return fg;
    case 2: if (!bit) *write = false; return dst ^ 0x00FFFFFF;
    case 3: if (!bit) *write = false; return bk;
    case 4: return bit ? bk : fg;
    case 5: if (bit) *write = false; return fg;
    case 6: if (bit) *write = false; return dst ^ 0x00FFFFFF;
    default: if (bit) *write = false; return bk;
    }
}

namespace {

struct Spans {
    GrafPortRecord *port;
    std::vector<Rect> clips;
    Paint paint;
    // Starts inside out, so the first run sets all four sides and End can tell that nothing was
    // touched.
    Rect dirty{32767, 32767, -32767, -32767};
};

void Begin(Spans &s, GrafPortRecord *port, const Paint &p) {
    s.port = port;
    s.paint = p;
    ClipRects(port, s.clips);
}

// One run of row y (local) from x0 to x1 (exclusive).
void Run(Spans &s, int y, int x0, int x1) {
    // Callers rely on empty and reversed runs being dropped, as when a frame's hole leaves nothing
    // on one side.
    if (x1 <= x0) return;
    int gy = y + s.port->origin.v;
    uint32_t *px = Pixels();
    int w = Width();
    for (const Rect &c : s.clips) {
        if (gy < c.top || gy >= c.bottom) continue;
        // With origin.h = 100, a run 10..50 against a clip 120..400 becomes 120..150.
        int a = std::max(x0 + s.port->origin.h, (int)c.left), b = std::min(x1 + s.port->origin.h, (int)c.right);
        if (a >= b) continue;
        uint32_t *row = px + (size_t)gy * w;
        const Paint &p = s.paint;
        // Without a pattern every bit counts as set, so a copy is a plain fill and can skip the
        // work per pixel.
        bool solidCopy = (p.mode == patCopy || p.mode == srcCopy) && !p.pat;
        if (solidCopy) {
            std::fill(row + a, row + b, p.fg);
        } else {
            for (int gx = a; gx < b; gx++) {
                bool write;
                int lx = gx - s.port->origin.h;
                uint32_t v = ApplyMode(p.mode, PatternBit(p.pat, lx, y), row[gx], p.fg, p.bk, &write);
                if (write) row[gx] = v;
            }
        }
        // The run lies inside the clip rectangle c, so its row and ends fit a Rect's sides.
        s.dirty.top = std::min(s.dirty.top, (int16_t)gy);
        s.dirty.bottom = std::max(s.dirty.bottom, (int16_t)(gy + 1));
        s.dirty.left = std::min(s.dirty.left, (int16_t)a);
        s.dirty.right = std::max(s.dirty.right, (int16_t)b);
    }
}

void End(Spans &s) {
    if (s.dirty.top < s.dirty.bottom) MarkDirty(s.dirty);
    NoteActivity();
}

Paint VerbPaint(GrafPortRecord *port, int16_t verb) {
    uint32_t fg = RGBToPixel(&port->fg), bk = RGBToPixel(&port->bk);
    switch (verb) {
    case kFrame:
    case kPaint: {
        // A solid pattern in patCopy is passed as null, which lets Run take its quick fill.
        bool solid = memcmp(port->pnPat.pat, "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 8) == 0;
        return Paint{port->pnMode, solid && (port->pnMode == patCopy) ? nullptr : &port->pnPat, fg, bk};
    }
    case kErase: {
        bool clear = memcmp(port->bkPat.pat, "\0\0\0\0\0\0\0\0", 8) == 0;
        // An empty background pattern means plain background colour, passed as fg because the
        // quick fill writes fg.
        if (clear) return Paint{patCopy, nullptr, bk, bk};
        return Paint{patCopy, &port->bkPat, fg, bk};
    }
    // No pattern means every bit is set, so each pixel is inverted; a second invert restores it.
    case kInvert: return Paint{patXor, nullptr, fg, bk};
    default: return Paint{patCopy, FillPattern(), fg, bk};
    }
}

bool EmptyR(const Rect &r) { return r.bottom <= r.top || r.right <= r.left; }

// Horizontal inset of row dy (0 at the top) of a corner oval ow x oh.
int CornerInset(int dy, int h, int ow, int oh) {
    int a = std::min(ow, 1 << 14) / 2, b = std::min(oh, 1 << 14) / 2;
    if (a <= 0 || b <= 0) return 0;
    // Distance from the nearer end, or -1 for the straight rows between the corners.
    int from = dy < b ? dy : (dy >= h - b ? h - 1 - dy : -1);
    if (from < 0) return 0;
    // Measured at the middle of the row. For a 16 x 16 oval the top row gives yy = 0.9375 and an
    // inset of 5, and row 7 gives 0.
    double yy = (b - from - 0.5) / b;
    double x = a - a * sqrt(std::max(0.0, 1.0 - yy * yy));
    return (int)lround(x);
}

void RRectRows(Spans &s, const Rect &r, int ow, int oh, const Rect *hole, int hw, int hh) {
    int h = r.bottom - r.top;
    for (int y = r.top; y < r.bottom; y++) {
        int in = CornerInset(y - r.top, h, ow, oh);
        int x0 = r.left + in, x1 = r.right - in;
        if (hole && y >= hole->top && y < hole->bottom) {
            int hin = CornerInset(y - hole->top, hole->bottom - hole->top, hw, hh);
            int h0 = hole->left + hin, h1 = hole->right - hin;
            // Rows crossing the hole are drawn as a left and a right piece, held within the outer
            // edge; the rows above and below it are drawn in full.
            Run(s, y, x0, std::min(x1, h0));
            Run(s, y, std::max(x0, h1), x1);
        } else {
            Run(s, y, x0, x1);
        }
    }
}

}  // namespace

void FillSpanRect(GrafPortRecord *port, const Rect &r, const Paint &p) {
    if (EmptyR(r)) return;
    Spans s;
    Begin(s, port, p);
    for (int y = r.top; y < r.bottom; y++) Run(s, y, r.left, r.right);
    End(s);
}

void ShapeRRect(GrafPortRecord *port, int16_t verb, const Rect &r, int ow, int oh) {
    if (EmptyR(r)) return;
    Spans s;
    Begin(s, port, VerbPaint(port, verb));
    if (verb == kFrame) {
        Rect hole = r;
        hole.left += port->pnSize.h; hole.right -= port->pnSize.h;
        hole.top += port->pnSize.v; hole.bottom -= port->pnSize.v;
        // A pen too thick to leave a hole fills the shape. Otherwise the inner corners lose two
        // pen widths, 16 becoming 12 with a pen of 2, so the border follows the curve.
        if (EmptyR(hole)) RRectRows(s, r, ow, oh, nullptr, 0, 0);
        else RRectRows(s, r, ow, oh, &hole, std::max(0, ow - 2 * port->pnSize.h), std::max(0, oh - 2 * port->pnSize.v));
    } else {
        RRectRows(s, r, ow, oh, nullptr, 0, 0);
    }
    End(s);
}

void ShapeRect(GrafPortRecord *port, int16_t verb, const Rect &r) { ShapeRRect(port, verb, r, 0, 0); }
void ShapeOval(GrafPortRecord *port, int16_t verb, const Rect &r) {
    // Corners as large as the shape itself meet in the middle and make an oval.
    ShapeRRect(port, verb, r, r.right - r.left, r.bottom - r.top);
}

void ShapeRgn(GrafPortRecord *port, int16_t verb, RgnHandle rgn) {
    if (!rgn) return;
    if (verb == kFrame) {
        // The frame is the region less itself shrunk by the pen.
        // The frame is the region less its erosion by the pen.
        RegionRecord ring, shrunk, moved;
        shrunk.rects = rgn->rects;
        // A point survives only if it stays inside when the region is shifted by the pen each way.
        // A span 0..10 with a pen of 1 shrinks to 1..9, leaving a border one pixel wide.
        const int16_t d[4][2] = {{port->pnSize.h, 0}, {(int16_t)-port->pnSize.h, 0}, {0, port->pnSize.v}, {0, (int16_t)-port->pnSize.v}};
        for (const auto &o : d) {
            moved.rects = rgn->rects;
            OffsetRgn(&moved, o[0], o[1]);
            SectRgn(&shrunk, &moved, &shrunk);
        }
        DiffRgn(rgn, &shrunk, &ring);
        // Painting the ring with kPaint ends the recursion, as only kFrame comes this way.
        ShapeRgn(port, kPaint, &ring);
        return;
    }
    Spans s;
    Begin(s, port, VerbPaint(port, verb));
    // Inverting relies on the region's rectangles not overlapping, since a pixel visited twice
    // would turn back.
    for (const Rect &x : rgn->rects)
        for (int y = x.top; y < x.bottom; y++) Run(s, y, x.left, x.right);
    End(s);
}

void PlotLine(GrafPortRecord *port, Point from, Point to) {
    Spans s;
    Begin(s, port, VerbPaint(port, kPaint));
    int pw = port->pnSize.h, ph = port->pnSize.v;
    if (pw <= 0 || ph <= 0) return;
    int x0 = from.h, y0 = from.v, x1 = to.h, y1 = to.v;
    if (y0 == y1) {
        // The pen hangs right and down from the point, so a line from 10 to 20 with a pen 3 wide
        // covers 10 to 22, in either direction.
        for (int y = y0; y < y0 + ph; y++) Run(s, y, std::min(x0, x1), std::max(x0, x1) + pw);
    } else if (x0 == x1) {
        for (int y = std::min(y0, y1); y < std::max(y0, y1) + ph; y++) Run(s, y, x0, x0 + pw);
    } else {
        int dx = abs(x1 - x0), sx = x0 < x1 ? 1 : -1, dy = -abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
        // Whole-number line stepping, where err decides which way to move. From (0,0) to (4,2) it
        // visits (1,1), (2,1), (3,2) and (4,2).
        int err = dx + dy;
        for (;;) {
            for (int y = y0; y < y0 + ph; y++) Run(s, y, x0, x0 + pw);
            // Tested after drawing, so the end point is included.
            if (x0 == x1 && y0 == y1) break;
            int e2 = 2 * err;
            if (e2 >= dy) { err += dy; x0 += sx; }
            if (e2 <= dx) { err += dx; y0 += sy; }
        }
    }
    End(s);
}

}  // namespace zpui

void ScrollRect(const Rect *r, int16_t dh, int16_t dv, RgnHandle updateRgn) {
    GrafPortRecord *port;
    GetPort(&port);
    // Emptied before the early return, so the caller gets an empty region when nothing scrolls.
    if (updateRgn) SetEmptyRgn(updateRgn);
    if (!r || EmptyRect(r)) return;
    // Pixels move only where both source and destination are visible in the port.
    std::vector<Rect> clips;
    zpui::ClipRects(port, clips);
    Rect g = *r;
    OffsetRect(&g, port->origin.h, port->origin.v);
    RegionRecord vis;
    for (const Rect &c : clips) {
        Rect s;
        if (SectRect(&c, &g, &s)) vis.rects.push_back(s);
    }
    zpui::RgnSetRects(&vis, vis.rects);
    RegionRecord moved;
    moved.rects = vis.rects;
    OffsetRgn(&moved, dh, dv);
    // Keeps destinations whose source is visible too: a visible span 0..100 moved by 10 becomes
    // 10..100 and leaves 0..10 uncovered.
    SectRgn(&moved, &vis, &moved);
    // Read every source pixel before writing any, so overlapping moves stay right.
    uint32_t *px = zpui::Pixels();
    int w = zpui::Width();
    Rect vb;
    GetRegionBounds(&vis, &vb);
    int bw = vb.right - vb.left;
    // The copy covers the bounding box of the visible parts, so a source pixel is found by its
    // offset from vb.
    std::vector<uint32_t> snap((size_t)bw * std::max(0, vb.bottom - vb.top));
    for (int y = vb.top; y < vb.bottom; y++)
        memcpy(&snap[(size_t)(y - vb.top) * bw], px + (size_t)y * w + vb.left, (size_t)bw * 4);
    for (const Rect &d : moved.rects)
        for (int y = d.top; y < d.bottom; y++)
            memcpy(px + (size_t)y * w + d.left, &snap[(size_t)(y - dv - vb.top) * bw + (d.left - dh - vb.left)],
                   (size_t)(d.right - d.left) * 4);
    RegionRecord uncovered;
    DiffRgn(&vis, &moved, &uncovered);
    // Back to local coordinates, which both SetClip and the caller's updateRgn use.
    OffsetRgn(&uncovered, -port->origin.h, -port->origin.v);
    RgnHandle saveClip = NewRgn();
    GetClip(saveClip);
    // With the clip narrowed to the uncovered part, erasing the full rectangle touches just that
    // part, with the port's own background. The old clip must be put back afterwards.
    SetClip(&uncovered);
    Rect all = *r;
    EraseRect(&all);
    SetClip(saveClip);
    DisposeRgn(saveClip);
    if (updateRgn) CopyRgn(&uncovered, updateRgn);
    Rect gr = g;
    zpui::MarkDirty(gr);
}
