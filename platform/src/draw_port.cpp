// Ports and their drawing state: the current port, origin, clip, pen, patterns,
// colours, text settings, and the drawing-procedure record through which every
// primitive of a port goes.
#include "layer_state.h"
#include "ui_internal.h"
#include "zp_resources.h"
#include "zp_memory.h"

#include <string.h>

namespace {


// Holds the drawing state of the current port and routes every drawing call through it. State
// setters write straight into the port returned here, which becomes the screen port whenever none
// is set. Lines, shapes and text first look for an entry in the port's procedure record and
// otherwise go to the matching Std routine, which looks the port up again and hands it to the zpui
// drawing code. A fill pattern travels apart from the port, in one slot of the layer state that
// must be set before the fill verb is sent.
GrafPortRecord *Cur() {
    if (!Layer().ports.current) Layer().ports.current = zpui::ScreenPort();
    return Layer().ports.current;
}

// Built-in pattern lists, used when no PAT# resource of that number is in the chain.
// The system list: 1 black, 2 dark grey, 3 medium grey, 4 light grey, 5 white.
const uint8_t kSystemPatterns[][8] = {
    {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
    {0xDD, 0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD, 0x77},
    {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55},
    {0x88, 0x22, 0x88, 0x22, 0x88, 0x22, 0x88, 0x22},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
};
// List 256: 1 black, 2 grey.
const uint8_t kList256[][8] = {
    {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
    {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55},
};

QDProcs *Procs() { return Cur()->procs; }

}  // namespace

namespace zpui {
void SetQDError(OSErr e) { Layer().ports.qdError = e; }
// Keeps the current port from dangling: when p is the current one, drawing falls back to the
// screen port. Other ports are left as they are.
void ForgetPort(GrafPortRecord *p) {
    if (Layer().ports.current == p) Layer().ports.current = ScreenPort();
}
}  // namespace zpui

OSErr QDError(void) { return Layer().ports.qdError; }

void SetPort(GrafPtr port) { Layer().ports.current = port ? port : zpui::ScreenPort(); }
void GetPort(GrafPtr *port) { *port = Cur(); }
// Returns the stored pointer as it stands, so unlike GetPort it can give null before a port has
// been set or first used.
GrafPtr GetCurrentPort(void) { return Layer().ports.current; }
void GetPortBounds(GrafPtr port, Rect *r) { *r = (port ? port : Cur())->portRect; }
int16_t GetPortPixelDepth(GrafPtr) { return Layer().ports.reportedDepth; }
void SetReportedPixelDepth(int16_t bits) { Layer().ports.reportedDepth = bits; }
// Only the pointer is kept, so the record must outlive its use by the port. Null sends the port
// back to the Std routines.
void SetPortProcs(GrafPtr port, QDProcs *procs) { if (port) port->procs = procs; }
QDProcs *GetPortProcs(GrafPtr port) { return port ? port->procs : nullptr; }

// Renumbers the port's local coordinates without moving it on screen. clipRgn is not shifted, so
// the same clip numbers cover a different part of the screen afterwards.
void SetOrigin(int16_t h, int16_t v) {
    GrafPortRecord *p = Cur();
    // Both differences must be taken before OffsetRect changes portRect.
    int16_t dh = h - p->portRect.left, dv = v - p->portRect.top;
    OffsetRect(&p->portRect, dh, dv);
    OffsetRgn(p->visRgn, dh, dv);
    // The origin moves the opposite way, so the corner keeps its global place. With left 0 and
    // origin.h 40, SetOrigin(10, 0) gives left 10 and origin.h 30, and 10 + 30 is still 40.
    p->origin.h -= dh;
    p->origin.v -= dv;
    // A window's update region is kept in local coordinates too, so it has to follow the
    // renumbering.
    if (WindowRecord *w = zpui::AsWindow(p)) OffsetRgn(w->updateRgn, dh, dv);
}

void LocalToGlobal(Point *pt) {
    GrafPortRecord *p = Cur();
    pt->h += p->origin.h;
    pt->v += p->origin.v;
}
void GlobalToLocal(Point *pt) {
    GrafPortRecord *p = Cur();
    pt->h -= p->origin.h;
    pt->v -= p->origin.v;
}

void GetClip(RgnHandle rgn) { CopyRgn(Cur()->clipRgn, rgn); }
void SetClip(RgnHandle rgn) { if (rgn) CopyRgn(rgn, Cur()->clipRgn); }
void ClipRect(const Rect *r) { RectRgn(Cur()->clipRgn, r); }

void MoveTo(int16_t h, int16_t v) { Cur()->pnLoc = Point{v, h}; }
void Move(int16_t dh, int16_t dv) { Cur()->pnLoc.h += dh; Cur()->pnLoc.v += dv; }
void GetPen(Point *pt) { *pt = Cur()->pnLoc; }
// Point holds v first, so height comes before width here.
void PenSize(int16_t width, int16_t height) { Cur()->pnSize = Point{height, width}; }
void PenMode(int16_t mode) { Cur()->pnMode = mode; }
void PenPat(const Pattern *pat) { if (pat) Cur()->pnPat = *pat; }
void BackPat(const Pattern *pat) { if (pat) Cur()->bkPat = *pat; }
// Resets size, mode and pattern only; the pen's position and the port's colours stay.
void PenNormal(void) {
    GrafPortRecord *p = Cur();
    p->pnSize = Point{1, 1};
    p->pnMode = patCopy;
    memset(p->pnPat.pat, 0xFF, 8);
}

// Moving the pen is left to the procedure: a custom lineProc that neither calls StdLine nor sets
// the pen leaves the next line starting from the old point.
void LineTo(int16_t h, int16_t v) {
    Point to{v, h};
    if (QDProcs *q = Procs(); q && q->lineProc) q->lineProc(to);
    else StdLine(to);
}
void Line(int16_t dh, int16_t dv) { LineTo(Cur()->pnLoc.h + dh, Cur()->pnLoc.v + dv); }
void StdLine(Point newPt) {
    GrafPortRecord *p = Cur();
    // Plotted before the pen moves, because pnLoc is still the start of the line.
    zpui::PlotLine(p, p->pnLoc, newPt);
    p->pnLoc = newPt;
}

// PAT# resource: u16 count, then 8 bytes per pattern (count converted on load).
void GetIndPattern(Pattern *pat, int16_t listID, int16_t index) {
    // Cleared first, so an unknown list or index yields an all-zero pattern and not stale bytes.
    memset(pat->pat, 0, 8);
    Handle h = GetResource(FOURCC('P', 'A', 'T', '#'), listID);
    if (h) {
        const unsigned char *d = (const unsigned char *)HDeref(h);
        int32_t size = GetHandleSize(h);
        if (d && size >= 2) {
            uint16_t count = *(const uint16_t *)d;
            // Index counts from 1, and the whole pattern must lie inside the handle whatever count
            // claims: index 3 occupies bytes 18 to 25, so size must be at least 26.
            if (index >= 1 && index <= count && 2 + 8 * (int32_t)index <= size) {
                memcpy(pat->pat, d + 2 + 8 * (index - 1), 8);
                return;
            }
        }
    }
    // Reached also when the resource exists but does not hold this index.
    if (listID == sysPatListID && index >= 1 && index <= 5) memcpy(pat->pat, kSystemPatterns[index - 1], 8);
    else if (listID == 256 && index >= 1 && index <= 2) memcpy(pat->pat, kList256[index - 1], 8);
}

// Keeps the high byte of each channel, red lowest: red 0x1234, green 0xABCD, blue 0xFF00 gives
// 0x00FFAB12.
uint32_t RGBToPixel(const RGBColor *c) {
    return (uint32_t)(c->red >> 8) | ((uint32_t)(c->green >> 8) << 8) | ((uint32_t)(c->blue >> 8) << 16);
}
void PixelToRGB(uint32_t pixel, RGBColor *c) {
    // Multiplying by 257 repeats the byte, so 0x80 becomes 0x8080 and 0xFF reaches the full
    // 0xFFFF; RGBToPixel then gets the same byte back.
    c->red = (uint16_t)((pixel & 0xFF) * 257);
    c->green = (uint16_t)(((pixel >> 8) & 0xFF) * 257);
    c->blue = (uint16_t)(((pixel >> 16) & 0xFF) * 257);
}
void RGBForeColor(const RGBColor *c) { Cur()->fg = *c; }
void RGBBackColor(const RGBColor *c) { Cur()->bk = *c; }
void GetForeColor(RGBColor *c) { *c = Cur()->fg; }
void GetBackColor(RGBColor *c) { *c = Cur()->bk; }

static RGBColor ClassicColour(int32_t classic) {
    switch (classic) {
    case whiteColor: return RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
    case redColor: return RGBColor{0xDDDD, 0x0808, 0x0606};
    case greenColor: return RGBColor{0x0000, 0x8080, 0x1111};
    case blueColor: return RGBColor{0x0000, 0x0000, 0xD4D4};
    default: return RGBColor{0, 0, 0};
    }
}
void ForeColor(int32_t classic) { Cur()->fg = ClassicColour(classic); }
void BackColor(int32_t classic) { Cur()->bk = ClassicColour(classic); }

// Shapes, through the port's procedures.
static void CallRect(int16_t verb, const Rect *r) {
    if (QDProcs *q = Procs(); q && q->rectProc) q->rectProc(verb, r);
    else StdRect(verb, r);
}
static void CallRRect(int16_t verb, const Rect *r, int16_t ow, int16_t oh) {
    if (QDProcs *q = Procs(); q && q->rRectProc) q->rRectProc(verb, r, ow, oh);
    else StdRRect(verb, r, ow, oh);
}
static void CallOval(int16_t verb, const Rect *r) {
    if (QDProcs *q = Procs(); q && q->ovalProc) q->ovalProc(verb, r);
    else StdOval(verb, r);
}
static void CallRgn(int16_t verb, RgnHandle rgn) {
    if (QDProcs *q = Procs(); q && q->rgnProc) q->rgnProc(verb, rgn);
    else StdRgn(verb, rgn);
}

// A fill pattern reaches the standard procedures through the port, as a fill verb.
namespace zpui {
// Points at the one slot shared by all ports; the next fill overwrites it.
const Pattern *FillPattern() { return &Layer().ports.fillPattern; }
}

void FrameRect(const Rect *r) { CallRect(kFrame, r); }
void PaintRect(const Rect *r) { CallRect(kPaint, r); }
void EraseRect(const Rect *r) { CallRect(kErase, r); }
void InvertRect(const Rect *r) { CallRect(kInvert, r); }
// The verb carries no pattern, so it is stored before the call. Unlike PenPat, this needs a
// non-null pat.
void FillRect(const Rect *r, const Pattern *pat) { Layer().ports.fillPattern = *pat; CallRect(kFill, r); }
void FrameRoundRect(const Rect *r, int16_t ow, int16_t oh) { CallRRect(kFrame, r, ow, oh); }
void PaintRoundRect(const Rect *r, int16_t ow, int16_t oh) { CallRRect(kPaint, r, ow, oh); }
void EraseRoundRect(const Rect *r, int16_t ow, int16_t oh) { CallRRect(kErase, r, ow, oh); }
void InvertRoundRect(const Rect *r, int16_t ow, int16_t oh) { CallRRect(kInvert, r, ow, oh); }
void FillRoundRect(const Rect *r, int16_t ow, int16_t oh, const Pattern *pat) { Layer().ports.fillPattern = *pat; CallRRect(kFill, r, ow, oh); }
void FrameOval(const Rect *r) { CallOval(kFrame, r); }
void PaintOval(const Rect *r) { CallOval(kPaint, r); }
void EraseOval(const Rect *r) { CallOval(kErase, r); }
void FrameRgn(RgnHandle rgn) { CallRgn(kFrame, rgn); }
void PaintRgn(RgnHandle rgn) { CallRgn(kPaint, rgn); }
void EraseRgn(RgnHandle rgn) { CallRgn(kErase, rgn); }
void InvertRgn(RgnHandle rgn) { CallRgn(kInvert, rgn); }
void FillRgn(RgnHandle rgn, const Pattern *pat) { Layer().ports.fillPattern = *pat; CallRgn(kFill, rgn); }

// The Std routines draw in whichever port is current when they run, so a custom procedure that
// switches ports must switch back before calling them.
void StdRect(int16_t verb, const Rect *r) { zpui::ShapeRect(Cur(), verb, *r); }
void StdRRect(int16_t verb, const Rect *r, int16_t ow, int16_t oh) { zpui::ShapeRRect(Cur(), verb, *r, ow, oh); }
void StdOval(int16_t verb, const Rect *r) { zpui::ShapeOval(Cur(), verb, *r); }
void StdRgn(int16_t verb, RgnHandle rgn) { zpui::ShapeRgn(Cur(), verb, rgn); }
void StdComment(int16_t, int16_t, Handle) {}

// Gives a caller a full record to start from, to replace single entries and then attach with
// SetPortProcs.
void SetStdProcs(QDProcs *procs) {
    procs->textProc = StdText;
    procs->lineProc = StdLine;
    procs->rectProc = StdRect;
    procs->rRectProc = StdRRect;
    procs->ovalProc = StdOval;
    procs->rgnProc = StdRgn;
    procs->bitsProc = StdBits;
    procs->commentProc = StdComment;
}

// Text settings.
void TextFont(int16_t family) { Cur()->txFont = family; }
void TextFace(int16_t face) { Cur()->txFace = face; }
void TextSize(int16_t pixels) { Cur()->txSize = pixels; }
void TextMode(int16_t mode) { Cur()->txMode = mode; }
int16_t GetPortTextFont(GrafPtr port) { return (port ? port : Cur())->txFont; }
int16_t GetPortTextFace(GrafPtr port) { return (port ? port : Cur())->txFace; }
int16_t GetPortTextSize(GrafPtr port) { return (port ? port : Cur())->txSize; }
int16_t GetAppFont(void) { return kApplFont; }
int16_t GetSysFont(void) { return kSystemFont; }

// The port keeps the size as set, so GetPortTextSize can return 0 while measuring uses 12.
static int16_t EffSize(int16_t s) { return s <= 0 ? 12 : s; }

void DrawText(const void *text, int16_t first, int16_t count) {
    if (!text || count <= 0) return;
    const unsigned char *t = (const unsigned char *)text + first;
    if (QDProcs *q = Procs(); q && q->textProc) q->textProc(count, t);
    else StdText(count, t);
}
// The first byte is the length and the text follows it, so an empty string stops at DrawText's
// count check.
void DrawString(ConstStringPtr s) { if (s) DrawText(s + 1, 0, s[0]); }
void DrawChar(int16_t ch) {
    unsigned char c = (unsigned char)ch;
    // The byte lives on this stack frame, so a textProc must not keep the pointer.
    DrawText(&c, 0, 1);
}
void StdText(int16_t byteCount, const void *text) {
    zpui::DrawTextAt(Cur(), (const unsigned char *)text, byteCount);
}
// Measures with the port's font, face and size without asking textProc, so a custom text procedure
// does not alter widths.
int16_t TextWidth(const void *text, int16_t first, int16_t count) {
    if (!text || count <= 0) return 0;
    GrafPortRecord *p = Cur();
    return (int16_t)zpui::MeasureText(p->txFont, p->txFace, EffSize(p->txSize), (const unsigned char *)text + first, count);
}
int16_t StringWidth(ConstStringPtr s) { return s ? TextWidth(s + 1, 0, s[0]) : 0; }
int16_t CharWidth(int16_t ch) {
    unsigned char c = (unsigned char)ch;
    return TextWidth(&c, 0, 1);
}
void GetFontInfo(FontInfo *info) {
    GrafPortRecord *p = Cur();
    zpui::FontMetrics(p->txFont, p->txFace, EffSize(p->txSize), info);
}
