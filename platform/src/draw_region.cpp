// Regions as lists of disjoint rectangles. Combining two regions works on the grid of
// their edges: every grid cell is in or out, and cells are merged back into rows of
// rectangles. Regions here are small (window shapes, update areas), so this simple
// form is fast enough and easy to trust.
#include "ui_internal.h"

#include <algorithm>

namespace {

// Turns region calls into work on a plain vector of rectangles. Union, intersection, difference,
// xor, clipping and the equality test go through Combine, which returns a new list in a normal
// form: rows from top to bottom, spans from left to right, touching spans joined. Moving, copying
// and hit testing use the stored list directly. Rectangles are half-open, so left and top belong
// to them and right and bottom do not, and a width or height of zero or less counts as empty.
bool Empty(const Rect &r) { return r.bottom <= r.top || r.right <= r.left; }

bool Inside(const std::vector<Rect> &rs, int x, int y) {
    for (const Rect &r : rs)
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
    return false;
}

enum Op { kUnion, kSect, kDiff, kXor };

std::vector<Rect> Combine(const std::vector<Rect> &a, const std::vector<Rect> &b, Op op) {
    std::vector<int> xs, ys;
    for (const std::vector<Rect> *set : {&a, &b})
        for (const Rect &r : *set) {
            xs.push_back(r.left); xs.push_back(r.right);
            ys.push_back(r.top); ys.push_back(r.bottom);
        }
    std::sort(xs.begin(), xs.end()); xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    std::sort(ys.begin(), ys.end()); ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    std::vector<Rect> out;
    size_t prevStart = 0, prevCount = 0;   // the rectangles of the row above
    // The last edge only closes the row before it. Writing j + 1 on the left keeps the test right
    // for an empty list, where size() - 1 would wrap around.
    for (size_t j = 0; j + 1 < ys.size(); j++) {
        int y = ys[j];
        size_t rowStart = out.size();
        for (size_t i = 0; i + 1 < xs.size(); i++) {
            int x = xs[i];
            // No edge runs through the interior of a cell, so its top-left corner answers for the
            // whole cell.
            bool ia = Inside(a, x, y), ib = Inside(b, x, y);
            bool in = op == kUnion ? (ia || ib) : op == kSect ? (ia && ib) : op == kDiff ? (ia && !ib) : (ia != ib);
            if (!in) continue;
            // Joins a cell to the span on its left. With a covering x 0 to 10 and b 5 to 15 in the
            // same rows, the edges are 0, 5, 10, 15: a union grows one span to 15, a difference
            // keeps only 0 to 5.
            if (out.size() > rowStart && out.back().right == x)
                out.back().right = (int16_t)xs[i + 1];
            else
                out.push_back(Rect{(int16_t)y, (int16_t)x, (int16_t)ys[j + 1], (int16_t)xs[i + 1]});
        }
        size_t count = out.size() - rowStart;
        // A row with the same spans as the row just above extends it downward.
        bool same = count > 0 && count == prevCount && out[prevStart].bottom == y;
        for (size_t t = 0; same && t < count; t++)
            same = out[prevStart + t].left == out[rowStart + t].left && out[prevStart + t].right == out[rowStart + t].right;
        if (same) {
            // Spans 0 to 8 in rows 0 to 10 and 10 to 20 become one rectangle with bottom 20, and
            // the copy just added is dropped. prevStart stays, so a third equal row can extend it
            // again.
            for (size_t t = 0; t < count; t++) out[prevStart + t].bottom = (int16_t)ys[j + 1];
            out.resize(rowStart);
        } else {
            // An empty row also lands here with a count of 0, which stops rows on either side of a
            // gap from merging.
            prevStart = rowStart;
            prevCount = count;
        }
    }
    return out;
}

RegionRecord *R(RgnHandle h) { return h; }

}  // namespace

namespace zpui {
void RgnSetRects(RgnHandle r, const std::vector<Rect> &rects) {
    if (!r) return;
    std::vector<Rect> clean;
    for (const Rect &x : rects)
        if (!Empty(x)) clean.push_back(x);
    // The input may overlap; the union with an empty set makes it disjoint.
    R(r)->rects = Combine(clean, {}, kUnion);
}
void RgnSectRect(RgnHandle r, const Rect &clip) {
    if (!r) return;
    if (Empty(clip)) { r->rects.clear(); return; }
    R(r)->rects = Combine(r->rects, {clip}, kSect);
}
}  // namespace zpui

RgnHandle NewRgn(void) { return new RegionRecord(); }
void DisposeRgn(RgnHandle rgn) { delete rgn; }
void SetEmptyRgn(RgnHandle rgn) { if (rgn) rgn->rects.clear(); }
void RectRgn(RgnHandle rgn, const Rect *r) {
    if (!rgn) return;
    rgn->rects.clear();
    if (r && !Empty(*r)) rgn->rects.push_back(*r);
}
void SetRectRgn(RgnHandle rgn, int16_t left, int16_t top, int16_t right, int16_t bottom) {
    // Rect is filled in the order top, left, bottom, right, unlike the parameters.
    Rect r{top, left, bottom, right};
    RectRgn(rgn, &r);
}
void CopyRgn(RgnHandle src, RgnHandle dst) { if (src && dst && src != dst) dst->rects = src->rects; }
// Combine finishes its own list before the assignment, so out may be the same region as a or b.
// The three calls below rely on this too.
void UnionRgn(RgnHandle a, RgnHandle b, RgnHandle out) { if (a && b && out) out->rects = Combine(a->rects, b->rects, kUnion); }
void SectRgn(RgnHandle a, RgnHandle b, RgnHandle out) { if (a && b && out) out->rects = Combine(a->rects, b->rects, kSect); }
void DiffRgn(RgnHandle a, RgnHandle b, RgnHandle out) { if (a && b && out) out->rects = Combine(a->rects, b->rects, kDiff); }
void XorRgn(RgnHandle a, RgnHandle b, RgnHandle out) { if (a && b && out) out->rects = Combine(a->rects, b->rects, kXor); }
void OffsetRgn(RgnHandle rgn, int16_t dh, int16_t dv) {
    if (!rgn) return;
    for (Rect &r : rgn->rects) OffsetRect(&r, dh, dv);
}
bool PtInRgn(Point pt, RgnHandle rgn) { return rgn && Inside(rgn->rects, pt.h, pt.v); }
// True for any overlap, not only full containment; a shared edge alone does not count.
bool RectInRgn(const Rect *r, RgnHandle rgn) {
    if (!r || !rgn) return false;
    Rect s;
    for (const Rect &x : rgn->rects)
        if (SectRect(&x, r, &s)) return true;
    return false;
}
bool EmptyRgn(RgnHandle rgn) { return !rgn || rgn->rects.empty(); }
bool EqualRgn(RgnHandle a, RgnHandle b) {
    // Two null handles are equal, but a null handle differs from an empty region, although
    // EmptyRgn accepts both.
    if (!a || !b) return a == b;
    // Compares the area covered, so the same shape cut into different rectangles is still equal.
    return Combine(a->rects, b->rects, kXor).empty();
}
void GetRegionBounds(RgnHandle rgn, Rect *bounds) {
    Rect b{0, 0, 0, 0};
    if (rgn && !rgn->rects.empty()) {
        b = rgn->rects[0];
        for (const Rect &r : rgn->rects) UnionRect(&b, &r, &b);
    }
    *bounds = b;
}
int32_t RegionRectCount(RgnHandle rgn) { return rgn ? (int32_t)rgn->rects.size() : 0; }
void GetRegionRect(RgnHandle rgn, int32_t index, Rect *r) {
    if (rgn && index >= 0 && index < (int32_t)rgn->rects.size()) *r = rgn->rects[index];
    else *r = Rect{0, 0, 0, 0};
}

// Rectangle helpers.
void SetRect(Rect *r, int16_t left, int16_t top, int16_t right, int16_t bottom) { *r = Rect{top, left, bottom, right}; }
void OffsetRect(Rect *r, int16_t dh, int16_t dv) {
    r->left += dh; r->right += dh; r->top += dv; r->bottom += dv;
}
void InsetRect(Rect *r, int16_t dh, int16_t dv) {
    r->left += dh; r->right -= dh; r->top += dv; r->bottom -= dv;
    // Insetting a width of 10 by 5 leaves nothing, and the result is the zero rectangle, with its
    // position lost.
    if (Empty(*r)) *r = Rect{0, 0, 0, 0};
}
bool SectRect(const Rect *a, const Rect *b, Rect *out) {
    // Built in a local, so out may alias an input.
    Rect s{std::max(a->top, b->top), std::max(a->left, b->left), std::min(a->bottom, b->bottom), std::min(a->right, b->right)};
    if (Empty(s)) { *out = Rect{0, 0, 0, 0}; return false; }
    *out = s;
    return true;
}
void UnionRect(const Rect *a, const Rect *b, Rect *out) {
    // An empty side is skipped; otherwise a zero rectangle would pull the bounds to the origin.
    if (Empty(*a)) { *out = *b; return; }
    if (Empty(*b)) { *out = *a; return; }
    *out = Rect{std::min(a->top, b->top), std::min(a->left, b->left), std::max(a->bottom, b->bottom), std::max(a->right, b->right)};
}
bool PtInRect(Point pt, const Rect *r) { return pt.h >= r->left && pt.h < r->right && pt.v >= r->top && pt.v < r->bottom; }
bool EmptyRect(const Rect *r) { return Empty(*r); }
bool EqualRect(const Rect *a, const Rect *b) {
    return a->top == b->top && a->left == b->left && a->bottom == b->bottom && a->right == b->right;
}
void SetPt(Point *pt, int16_t h, int16_t v) { pt->h = h; pt->v = v; }
