// Private records of the window half of the layer: the screen, ports, windows,
// controls, and the hooks between its files. Nothing here is seen by the module.
#pragma once
#include "zp_quickdraw.h"
#include "zp_windows.h"
#include "zp_events.h"
#include "zp_controls.h"

#include <vector>

// A region: disjoint rectangles, sorted by top then left.
struct RegionRecord {
    std::vector<Rect> rects;
};

struct GrafPortRecord {
    Rect portRect;          // local coordinates
    Point origin;           // screen position of local (0, 0) minus the SetOrigin shift
    RgnHandle clipRgn;      // local
    RgnHandle visRgn;       // local; the whole screen for the screen port
    Point pnLoc;
    Point pnSize;
    int16_t pnMode;
    Pattern pnPat;
    Pattern bkPat;
    RGBColor fg, bk;
    int16_t txFont, txFace, txSize, txMode;
    QDProcs *procs;
    bool isScreen;
    PixMap bits;            // the screen as this port's pixel map (CopyBits)
};

struct WindowRecord {
    GrafPortRecord port;    // first, so a window is its port
    uint32_t magic;
    Rect bounds;            // content in screen coordinates
    Str255 title;
    int16_t procID;
    int16_t kind;
    bool visible;
    bool hilited;
    bool goAway;
    int32_t refCon;
    RgnHandle updateRgn;    // local
    RgnHandle savedVis;     // during BeginUpdate
    RgnHandle strucVis;     // visible part of the frame, screen coordinates
    bool updating;
    WindowRecord *next;     // behind this one
    ControlRecord *controls;
    uint32_t native;
    int32_t nativeProc;     // token of the window procedure
    bool ownStorage;
    void *dialog;           // the dialog's items when it is a dialog
    void (*disposeDialog)(WindowRecord *w);
};
enum { kWindowMagic = 0x57494E44 };

struct ControlRecord {
    WindowRecord *owner;
    ControlRecord *next;
    Rect bounds;
    Str255 title;
    bool visible;
    int16_t hilite;
    int16_t value, min, max;
    int16_t procID;
    int32_t refCon;
};

// Screen and pixels (ui_screen.cpp).
namespace zpui {
void EnsureScreen();
uint32_t *Pixels();
int Width();
int Height();
GrafPortRecord *ScreenPort();
void MarkDirty(const Rect &global);
void NoteActivity();       // something went through the layer: the caller is busy
bool TakeActivity();       // returns and clears
void PresentIfDue(bool force);
uint32_t Now();            // ticks
void IdleWait(uint32_t ticks);
// The transcript's diagnostic lines not yet in its file go there (script_transcript.cpp).
void FlushTranscript();

// Drawing (draw_raster.cpp): spans in local coordinates of port, clipped.
struct Paint {
    int16_t mode;
    const Pattern *pat;       // for pattern modes; nullptr = solid
    uint32_t fg, bk;
};
void ClipRects(GrafPortRecord *port, std::vector<Rect> &out);   // global
void FillSpanRect(GrafPortRecord *port, const Rect &local, const Paint &p);
void ShapeRect(GrafPortRecord *port, int16_t verb, const Rect &r);
void ShapeRRect(GrafPortRecord *port, int16_t verb, const Rect &r, int ow, int oh);
void ShapeOval(GrafPortRecord *port, int16_t verb, const Rect &r);
void ShapeRgn(GrafPortRecord *port, int16_t verb, RgnHandle rgn);
void PlotLine(GrafPortRecord *port, Point from, Point to);
uint32_t ApplyMode(int16_t mode, bool bit, uint32_t dst, uint32_t fg, uint32_t bk, bool *write);
bool PatternBit(const Pattern *pat, int x, int y);

void SetQDError(OSErr e);
void ForgetPort(GrafPortRecord *p);
const Pattern *FillPattern();

// Regions (draw_region.cpp).
void RgnSetRects(RgnHandle r, const std::vector<Rect> &rects);
void RgnSectRect(RgnHandle r, const Rect &clip);

// Fonts (font_text.cpp).
void DrawTextAt(GrafPortRecord *port, const unsigned char *text, int count);
int MeasureText(int16_t font, int16_t face, int16_t size, const unsigned char *text, int count);
void FontMetrics(int16_t font, int16_t face, int16_t size, FontInfo *info);

// Windows (window_manager.cpp).
WindowRecord *AsWindow(GrafPtr port);
WindowRecord *FirstWindow();
void RecomputeVisible();
void DrawWindowFrame(WindowRecord *w);
void DrawDesktop(const Rect &global);
// The desktop within a region (global coordinates), outside every visible window.
void DrawDesktopRegion(const RegionRecord &global);
int16_t WindowPart(WindowRecord *w, Point global);
void FrameRectOf(WindowRecord *w, Rect *frame);
void ActivateChange(WindowRecord *oldFront, WindowRecord *newFront);
bool ValidWindow(WindowRecord *w);
// The screen's pixels under a rectangle (screen coordinates), saved before a modal
// window covers them, and put back where windows' content shows them again once it
// went away: the windows under it look as they did at once, not white until their
// owner gets to its update (which it still gets). Only for a window the caller keeps
// in front for its whole life, so that nothing draws under it meanwhile.
struct SavedBits {
    Rect r{0, 0, 0, 0};
    std::vector<uint32_t> px;
};
void SaveScreenBits(const Rect &global, SavedBits *out);
void RestoreScreenBits(const SavedBits &saved);

// Events (event_queue.cpp).
void PostEvent(int16_t what, int32_t message, Point where, uint16_t modifiers);
bool PumpInput();          // brings backend or script input into the raw queue
bool RawIdle();            // no raw input waiting
bool InputPending();       // raw input or posted events waiting
int32_t WindowToken(WindowRecord *w);
WindowRecord *TokenWindow(int32_t token);
void ForgetWindowEvents(WindowRecord *w);
// Waits for the button state to change or input to arrive, for tracking loops;
// false when no input can come any more (headless, script exhausted).
bool TrackStep();
// The operator's stop asked from outside, at the start of an event fetch for mask
// (operator_stop.cpp).
void OperatorStopTurn(int16_t mask);

// Controls (control_manager.cpp).
void DrawControl(ControlRecord *c);

}  // namespace zpui
