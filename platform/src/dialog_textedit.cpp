// Text-edit records: one text in a box, a selection, typing, deleting, arrows and
// clicks. Long texts wrap at the box's width when drawn; a click places the caret in
// the line it falls on, and a drag selects.
#include "ui_internal.h"
#include "zp_dialogs.h"
#include "zp_events.h"

#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

// Keeps a piece of editable text with a selection and redraws the view after an edit, a click or a
// change of activation. Lines breaks the text afresh each time; TEUpdate draws those lines and
// OffsetAt maps a mouse point onto the same lines, so what is drawn and what is clicked agree.
// Offsets count bytes, and the editing calls keep 0 <= selStart <= selEnd <= text length.
// TESetText and TESetSelect change the record without drawing, so a TEUpdate must follow before
// the change shows.
struct TERecord {
    Rect dest, view;
    GrafPtr port;
    std::string text;
    int32_t selStart = 0, selEnd = 0;
    bool active = false;
};

namespace {

// Half-open byte range of one drawn line. A closing return is left out; the space a line wraps at
// stays in.
struct TextLine {
    int32_t start, end;
};

// Widths come from the current port's font, so te->port must be current before this is called.
std::vector<TextLine> Lines(TEHandle te) {
    std::vector<TextLine> out;
    int width = te->dest.right - te->dest.left;
    const std::string &t = te->text;
    int32_t i = 0, n = (int32_t)t.size();
    if (n == 0) { out.push_back(TextLine{0, 0}); return out; }
    while (i < n) {
        int32_t start = i, lastBreak = -1;
        int w = 0;
        while (i < n && t[i] != '\r') {
            int cw = CharWidth((unsigned char)t[i]);
            // A line takes at least one character even if the box is narrower than that character;
            // without i > start the outer loop would not advance.
            if (w + cw > width && i > start) break;
            if (t[i] == ' ') lastBreak = i;
            w += cw;
            i++;
        }
        if (i < n && t[i] != '\r' && lastBreak > start) i = lastBreak + 1;
        int32_t end = i;
        // Step over the return after end is taken, so it belongs to neither line.
        if (i < n && t[i] == '\r') i++;
        out.push_back(TextLine{start, end});
    }
    return out;
}

int LineHeight() {
    FontInfo fi;
    GetFontInfo(&fi);
    return fi.ascent + fi.descent + fi.leading;
}

}  // namespace

TEHandle TENew(const Rect *dest, const Rect *view) {
    TEHandle te = new TERecord();
    te->dest = *dest;
    te->view = view ? *view : *dest;
    GetPort(&te->port);
    return te;
}
void TEDispose(TEHandle te) { delete te; }

void TESetText(const void *text, int32_t length, TEHandle te) {
    if (!te) return;
    te->text.assign((const char *)text, text && length > 0 ? (size_t)length : 0);
    te->selStart = te->selEnd = (int32_t)te->text.size();
}

// Returns the full length, not the number of bytes copied, so a null out can be used to ask for
// the size. No terminator is written.
int32_t TEGetText(TEHandle te, void *out, int32_t capacity) {
    if (!te) return 0;
    int32_t n = std::min<int32_t>((int32_t)te->text.size(), capacity);
    if (out && n > 0) memcpy(out, te->text.data(), n);
    return (int32_t)te->text.size();
}

void TESetSelect(int32_t start, int32_t end, TEHandle te) {
    if (!te) return;
    int32_t n = (int32_t)te->text.size();
    te->selStart = std::max<int32_t>(0, std::min(start, n));
    // An end before the start is raised to it: with 10 characters, 8 and 3 become a caret at 8.
    te->selEnd = std::max<int32_t>(te->selStart, std::min(end, n));
}
void TEGetSelect(TEHandle te, int32_t *start, int32_t *end) {
    *start = te ? te->selStart : 0;
    *end = te ? te->selEnd : 0;
}

void TEUpdate(const Rect *, TEHandle te) {
    if (!te) return;
    GrafPtr save;
    GetPort(&save);
    SetPort(te->port);
    RgnHandle clip = NewRgn(), old = NewRgn();
    GetClip(old);
    RectRgn(clip, &te->view);
    // Keep to the port's own clip as well as the view; old is put back at the end.
    SectRgn(clip, old, clip);
    SetClip(clip);
    EraseRect(&te->view);
    FontInfo fi;
    GetFontInfo(&fi);
    int lh = LineHeight();
    int y = te->dest.top + fi.ascent;
    for (const TextLine &l : Lines(te)) {
        MoveTo(te->dest.left, (int16_t)y);
        DrawText(te->text.data(), (int16_t)l.start, (int16_t)(l.end - l.start));
        if (te->active) {
            int32_t a = std::max(te->selStart, l.start), b = std::min(te->selEnd, l.end);
            int x0 = te->dest.left + TextWidth(te->text.data(), (int16_t)l.start, (int16_t)(a - l.start));
            if (te->selStart == te->selEnd && te->selStart >= l.start && te->selStart <= l.end) {
                MoveTo((int16_t)x0, (int16_t)(y - fi.ascent));
                LineTo((int16_t)x0, (int16_t)(y + fi.descent - 1));
            } else if (a < b) {
                int x1 = x0 + TextWidth(te->text.data(), (int16_t)a, (int16_t)(b - a));
                Rect sel{(int16_t)(y - fi.ascent), (int16_t)x0, (int16_t)(y + fi.descent), (int16_t)x1};
                // Inverting works because the view was erased and the text drawn just before.
                InvertRect(&sel);
            }
        }
        y += lh;
    }
    SetClip(old);
    DisposeRgn(clip);
    DisposeRgn(old);
    SetPort(save);
}

void TEKey(int16_t ch, TEHandle te) {
    if (!te) return;
    unsigned char c = (unsigned char)ch;
    int32_t n = (int32_t)te->text.size();
    if (c == kBackspaceChar) {
        if (te->selStart < te->selEnd) te->text.erase(te->selStart, te->selEnd - te->selStart);
        else if (te->selStart > 0) { te->text.erase(te->selStart - 1, 1); te->selStart--; }
        te->selEnd = te->selStart;
    } else if (c == kLeftArrowChar) {
        // With a selection, an arrow only collapses it to that side: 3..7 goes to 3 on left and 7
        // on right. A bare caret moves by one.
        te->selStart = te->selEnd = std::max<int32_t>(0, te->selStart - (te->selStart == te->selEnd ? 1 : 0));
    } else if (c == kRightArrowChar) {
        te->selStart = te->selEnd = std::min<int32_t>(n, te->selEnd + (te->selStart == te->selEnd ? 1 : 0));
    } else if (c == kUpArrowChar || c == kDownArrowChar) {
        te->selStart = te->selEnd = c == kUpArrowChar ? 0 : n;
    } else if (c >= 32 || c == kReturnChar) {
        // One replace serves both cases: with an empty selection it inserts.
        te->text.replace(te->selStart, te->selEnd - te->selStart, 1, (char)c);
        te->selStart = te->selEnd = te->selStart + 1;
    } else {
        return;
    }
    TEUpdate(&te->view, te);
}

namespace {

// The offset of the text under a local point: the nearest gap between characters in
// the line the point falls on.
int32_t OffsetAt(TEHandle te, Point pt) {
    std::vector<TextLine> lines = Lines(te);
    // Points above or below the text go to the first or last line. Lines returns at least one
    // line, so index 0 exists, and the max keeps a zero line height out of the division.
    int li = std::max(0, std::min<int>((int)lines.size() - 1, (pt.v - te->dest.top) / std::max(1, LineHeight())));
    const TextLine &l = lines[li];
    int32_t pos = l.end;
    int x = te->dest.left;
    for (int32_t i = l.start; i < l.end; i++) {
        int cw = CharWidth((unsigned char)te->text[i]);
        // The middle of a character decides: one 8 wide at x = 20 puts 23 before it and 24 after
        // it.
        if (pt.h < x + cw / 2) { pos = i; break; }
        x += cw;
    }
    return pos;
}

}  // namespace

// Places the caret, or with extend stretches the selection, and then follows the held
// mouse: dragging selects from where the press was to where the mouse is.
void TEClick(Point pt, bool extend, TEHandle te) {
    if (!te) return;
    GrafPtr save;
    GetPort(&save);
    SetPort(te->port);
    int32_t pos = OffsetAt(te, pt);
    int32_t anchor = pos;
    // The far edge stays fixed. With 4..9 selected, a click at 2 gives 2..9 and a click at 6 gives
    // 4..6.
    if (extend) anchor = pos < te->selStart ? te->selEnd : te->selStart;
    te->selStart = std::min(anchor, pos);
    te->selEnd = std::max(anchor, pos);
    TEUpdate(&te->view, te);
    while (StillDown()) {
        Point p;
        GetMouse(&p);
        int32_t now = OffsetAt(te, p);
        int32_t a = std::min(anchor, now), b = std::max(anchor, now);
        // Redraw only when the selection has changed, not on every pass while the button is held.
        if (a == te->selStart && b == te->selEnd) continue;
        te->selStart = a;
        te->selEnd = b;
        TEUpdate(&te->view, te);
    }
    SetPort(save);
}

void TEActivate(TEHandle te) { if (te && !te->active) { te->active = true; TEUpdate(&te->view, te); } }
void TEDeactivate(TEHandle te) { if (te && te->active) { te->active = false; TEUpdate(&te->view, te); } }
void TEIdle(TEHandle) {}
void TEGetRect(TEHandle te, Rect *view) { *view = te ? te->view : Rect{0, 0, 0, 0}; }
