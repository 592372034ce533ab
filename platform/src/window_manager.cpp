// The window manager: the list of windows front to back, their frames, visible
// regions and update regions, the desktop and the menu bar's place. The screen keeps
// no copy of a window: whatever a change uncovers is erased and invalidated, and the
// window's owner redraws it on the update event.
//
// WIND template (native after loading): rect @0, kind i16 @8, visible u8 @10, close
// box u8 @12, reference value i32 @14, title counted string @18.
#include "layer_state.h"
#include "ui_internal.h"
#include "zp_backend.h"
#include "zp_memory.h"
#include "zp_menus.h"
#include "zp_resources.h"

#include <string.h>

#include <algorithm>

namespace {

const RGBColor kDesk{0x5A5A, 0x7878, 0x9696};
const RGBColor kTitleActive{0xC8C8, 0xD4D4, 0xE4E4};
const RGBColor kTitleInactive{0xE8E8, 0xE8E8, 0xE8E8};
const RGBColor kBlack{0, 0, 0};
const RGBColor kWhite{0xFFFF, 0xFFFF, 0xFFFF};

// Any kind outside the three dialog kinds counts as titled, so an unknown value gets a bar both
// when its frame is measured and when it is drawn.
bool HasTitleBar(const WindowRecord *w) {
    int k = w->procID;
    return !(k == dBoxProc || k == plainDBox || k == altDBoxProc);
}

// A side moved by d, held to what a Rect can hold: a window placed at the edge of the
// coordinates keeps a frame that does not wrap round to the other side.
int16_t Side(int v) { return (int16_t)std::min(std::max(v, -32768), 32767); }

void Outset(Rect *r, int d) {
    r->top = Side(r->top - d); r->left = Side(r->left - d); r->bottom = Side(r->bottom + d); r->right = Side(r->right + d);
}

// visRgn is kept in the window's own coordinates, so adding the port origin gives screen
// coordinates. The result is right only while the origin is the one visRgn was computed with,
// which matters to Restructure when a window has moved.
void GlobalVis(WindowRecord *w, RegionRecord *out) {
    out->rects = w->port.visRgn->rects;
    OffsetRgn(out, w->port.origin.h, w->port.origin.v);
}

// Paints a region of the screen in screen coordinates with a solid colour.
void PaintScreen(const RegionRecord &rgn, const RGBColor &c) {
    GrafPortRecord *screen = zpui::ScreenPort();
    zpui::Paint p{patCopy, nullptr, RGBToPixel(&c), RGBToPixel(&c)};
    RegionRecord saveClip;
    // The screen port is shared, so its clip is swapped by content and put back at the end. A
    // return added between the two copies would leave later screen drawing clipped to this region.
    saveClip.rects = screen->clipRgn->rects;
    RegionRecord tmp = rgn;
    CopyRgn(&tmp, screen->clipRgn);
    Rect all = screen->portRect;
    zpui::FillSpanRect(screen, all, p);
    CopyRgn(&saveClip, screen->clipRgn);
}

// Applies a change of the window structure: recompute, then erase and invalidate what
// became visible and redraw every frame and the desktop.
// What windows cover of the screen: the union of their visible structures; the
// record's covered holds it as the last change of the window list left it, since a
// window closed or hidden is out of the list (or invisible) by the time the change is
// drawn.

void CoveredByWindows(RegionRecord *out) {
    SetEmptyRgn(out);
    for (WindowRecord *w = Layer().windows.front; w; w = w->next)
        if (w->visible) UnionRgn(out, w->strucVis, out);
}

// After any change of the window list: what a window newly shows of itself is erased
// and invalidated, the frames are drawn again, and the desktop is painted where a
// window left it uncovered; only there, since the rest of it is as it was (a dialog
// that opens and closes costs the screen its own area, not a repaint of the whole).
void Restructure(bool contentMoved, WindowRecord *moved) {
    // The old visible regions must be copied before RecomputeVisible overwrites them. A window
    // that was just shown already has its visible flag set here, but its visRgn is still empty, so
    // all of it will count as newly exposed.
    std::vector<std::pair<WindowRecord *, RegionRecord>> before;
    for (WindowRecord *w = Layer().windows.front; w; w = w->next) {
        RegionRecord r;
        // A moved window already has its new origin while visRgn dates from the old place, so the
        // two cannot be combined. Leaving its old region empty makes its whole visible content
        // count as exposed.
        if (w->visible && !(contentMoved && w == moved)) GlobalVis(w, &r);
        before.push_back({w, r});
    }
    zpui::RecomputeVisible();
    for (auto &b : before) {
        WindowRecord *w = b.first;
        if (!w->visible) continue;
        RegionRecord now, exposed;
        GlobalVis(w, &now);
        // Only what is visible now and was not before needs work. If columns 0 to 100 showed
        // before and 0 to 150 show now, the strip from 100 to 150 is erased and added to the
        // update region.
        DiffRgn(&now, &b.second, &exposed);
        if (EmptyRgn(&exposed)) continue;
        PaintScreen(exposed, kWhite);
        // Painting used screen coordinates, but updateRgn is kept in the window's own, so the
        // region is shifted back before it is merged.
        OffsetRgn(&exposed, -w->port.origin.h, -w->port.origin.v);
        UnionRgn(w->updateRgn, &exposed, w->updateRgn);
    }
    // Frames come after the erasing. Each is clipped to its own strucVis, so the order of the
    // windows in this loop does not matter.
    for (WindowRecord *w = Layer().windows.front; w; w = w->next)
        if (w->visible) zpui::DrawWindowFrame(w);
    RegionRecord coveredNow, uncovered;
    CoveredByWindows(&coveredNow);
    // The old cover minus the new one is what windows gave up. The stored cover is replaced only
    // after this, and it has to be kept current by each change of the list, or the next change
    // would repaint too much or too little desktop.
    DiffRgn(&Layer().windows.covered, &coveredNow, &uncovered);
    if (!EmptyRgn(&uncovered)) zpui::DrawDesktopRegion(uncovered);
    Layer().windows.covered.rects = coveredNow.rects;
    zpui::NoteActivity();
}

// Walking the links rather than the records lets the front window be removed like the others. A
// window that is not in the list leaves it unchanged.
void Unlink(WindowRecord *w) {
    for (WindowRecord **p = &Layer().windows.front; *p; p = &(*p)->next)
        if (*p == w) { *p = w->next; w->next = nullptr; return; }
}

// Expects w to be out of the list already. A behind window that is not found ends the walk at the
// last link, so w becomes the rearmost, just as with kBackMost.
void LinkBehind(WindowRecord *w, WindowPtr behind) {
    if (behind == kFrontMost || !Layer().windows.front) {
        w->next = Layer().windows.front;
        Layer().windows.front = w;
        return;
    }
    WindowRecord **p = &Layer().windows.front;
    if (behind == kBackMost) {
        while (*p) p = &(*p)->next;
    } else {
        while (*p && *p != behind) p = &(*p)->next;
        if (*p) p = &(*p)->next;
    }
    w->next = *p;
    *p = w;
}

// Hidden windows keep their place in the list, so the front of the list and the front window the
// user sees can be different records.
WindowRecord *FrontVisible() {
    for (WindowRecord *w = Layer().windows.front; w; w = w->next)
        if (w->visible) return w;
    return nullptr;
}

}  // namespace

namespace zpui {

// Compares addresses along the list without reading through w, so a pointer to a window already
// closed can be tested. Membership in the list is what makes a window valid for the calls below.
bool ValidWindow(WindowRecord *w) {
    for (WindowRecord *x = Layer().windows.front; x; x = x->next)
        if (x == w) return true;
    return false;
}

// The cast relies on the port lying at the very start of a WindowRecord. The screen port and ports
// that belong to no listed window give null.
WindowRecord *AsWindow(GrafPtr port) {
    WindowRecord *w = (WindowRecord *)port;
    return port && !port->isScreen && ValidWindow(w) ? w : nullptr;
}

WindowRecord *FirstWindow() { return Layer().windows.front; }

// Content with left 50, top 100, right 250, bottom 200 gets a frame from 49 to 251 and down to 201
// when titled, its top being 99 less kTitleBarHeight. A dBoxProc frame is 47, 97, 253, 203; an
// altDBoxProc frame grows to 253 and 203 on the right and bottom only, for its shadow.
void FrameRectOf(WindowRecord *w, Rect *f) {
    *f = w->bounds;
    if (HasTitleBar(w)) {
        Outset(f, 1);
        f->top -= kTitleBarHeight;
    } else {
        Outset(f, w->procID == dBoxProc ? 3 : 1);
        if (w->procID == altDBoxProc) { f->bottom += 2; f->right += 2; }
    }
}

// Only the part on the screen is kept, and out->r records that part rather than the rectangle
// asked for. When nothing of it is on the screen, px stays empty and RestoreScreenBits does
// nothing with it.
void SaveScreenBits(const Rect &global, SavedBits *out) {
    Rect screen{0, 0, (int16_t)Height(), (int16_t)Width()};
    out->px.clear();
    if (!SectRect(&global, &screen, &out->r)) return;
    const uint32_t *px = Pixels();
    const int w = out->r.right - out->r.left;
    out->px.reserve((size_t)w * (size_t)(out->r.bottom - out->r.top));
    for (int y = out->r.top; y < out->r.bottom; y++)
        out->px.insert(out->px.end(), px + (size_t)y * Width() + out->r.left, px + (size_t)y * Width() + out->r.right);
}

void RestoreScreenBits(const SavedBits &saved) {
    const int w = saved.r.right - saved.r.left;
    // The pixel count must match the rectangle exactly, since the copy below indexes the buffer by
    // it. This also turns away a save that took nothing.
    if (w <= 0 || saved.px.size() != (size_t)w * (size_t)(saved.r.bottom - saved.r.top)) return;
    RegionRecord within;
    RectRgn(&within, &saved.r);
    uint32_t *px = Pixels();
    for (WindowRecord *win = Layer().windows.front; win; win = win->next) {
        if (!win->visible) continue;
        RegionRecord shown;
        GlobalVis(win, &shown);
        // Pixels go back only where a window's content is visible now. Frames, the desktop and the
        // menu bar are left as they are, even if they were inside the saved rectangle.
        SectRgn(&shown, &within, &shown);
        for (const Rect &r : shown.rects) {
            // Source rows are counted from the saved corner. With a save 40 wide at left 100, top
            // 50, the pixel at column 110 of row 52 is read from index 2 * 40 + 10 = 90.
            for (int y = r.top; y < r.bottom; y++)
                memcpy(px + (size_t)y * Width() + r.left,
                       saved.px.data() + (size_t)(y - saved.r.top) * w + (r.left - saved.r.left),
                       (size_t)(r.right - r.left) * sizeof(uint32_t));
            MarkDirty(r);
        }
    }
}

// Goes front to back, gathering in covered what lies nearer the viewer, and gives each window what
// is left. Starting with the menu bar keeps windows out from under it. Nothing is drawn here;
// Restructure compares the results and paints.
void RecomputeVisible() {
    Rect menuBar{0, 0, kMenuBarHeight, (int16_t)Width()};
    RegionRecord covered;
    RectRgn(&covered, &menuBar);
    for (WindowRecord *w = Layer().windows.front; w; w = w->next) {
        if (!w->visible) {
            // Emptying both regions is what makes a later ShowWindow treat the entire window as
            // newly exposed.
            SetEmptyRgn(w->port.visRgn);
            SetEmptyRgn(w->strucVis);
            continue;
        }
        Rect frame;
        FrameRectOf(w, &frame);
        RegionRecord f, c;
        RectRgn(&f, &frame);
        RectRgn(&c, &w->bounds);
        DiffRgn(&f, &covered, w->strucVis);
        DiffRgn(&c, &covered, &c);
        OffsetRgn(&c, -w->port.origin.h, -w->port.origin.v);
        // Between BeginUpdate and EndUpdate, visRgn is narrowed to the area being redrawn. The
        // full new region goes to savedVis, for EndUpdate to restore, while visRgn may only
        // shrink, so the drawing under way does not spread beyond its update area.
        if (w->updating) {
            CopyRgn(&c, w->savedVis);
            SectRgn(&c, w->port.visRgn, w->port.visRgn);
        } else {
            CopyRgn(&c, w->port.visRgn);
        }
        // The whole frame is added, content included, and only after the window's own regions are
        // computed; earlier, the window would hide itself.
        UnionRgn(&covered, &f, &covered);
    }
}

// Takes any screen area and cuts away the menu bar and the visible windows' frames, so callers
// need not work out what is really desktop.
void DrawDesktopRegion(const RegionRecord &area) {
    Rect screen{kMenuBarHeight, 0, (int16_t)Height(), (int16_t)Width()};
    RegionRecord desk, s, a = area;
    RectRgn(&s, &screen);
    SectRgn(&a, &s, &desk);
    for (WindowRecord *w = Layer().windows.front; w; w = w->next) {
        if (!w->visible) continue;
        Rect frame;
        FrameRectOf(w, &frame);
        RegionRecord f;
        RectRgn(&f, &frame);
        DiffRgn(&desk, &f, &desk);
    }
    if (!EmptyRgn(&desk)) PaintScreen(desk, kDesk);
}

void DrawDesktop(const Rect &area) {
    RegionRecord r;
    RectRgn(&r, &area);
    DrawDesktopRegion(r);
}

void DrawWindowFrame(WindowRecord *w) {
    // Relies on strucVis being current, so RecomputeVisible has to run before this after any
    // change of place, size, order or visibility.
    if (!w->visible || EmptyRgn(w->strucVis)) return;
    GrafPortRecord *screen = ScreenPort();
    GrafPtr save;
    GetPort(&save);
    SetPort(screen);
    RegionRecord saveClip;
    saveClip.rects = screen->clipRgn->rects;
    RegionRecord clip;
    clip.rects = w->strucVis->rects;
    RegionRecord content;
    RectRgn(&content, &w->bounds);
    // Taking the content out of the clip lets a frame be redrawn at any time, for a new title or
    // highlight, without spoiling what the owner has drawn inside.
    DiffRgn(&clip, &content, &clip);
    CopyRgn(&clip, screen->clipRgn);
    Rect frame;
    FrameRectOf(w, &frame);
    RGBColor saveFg = screen->fg, saveBk = screen->bk;
    int16_t sf = screen->txFont, sz = screen->txSize, sface = screen->txFace;
    PenNormal();
    RGBForeColor(&kBlack);
    FrameRect(&frame);
    if (HasTitleBar(w)) {
        // The bar fills the space inside the outline and stops one row above the content; the
        // black line drawn next takes that row, bounds.top - 1.
        Rect bar{(int16_t)(frame.top + 1), (int16_t)(frame.left + 1), (int16_t)(w->bounds.top - 1), (int16_t)(frame.right - 1)};
        RGBForeColor(w->hilited ? &kTitleActive : &kTitleInactive);
        PaintRect(&bar);
        RGBForeColor(&kBlack);
        MoveTo(frame.left, (int16_t)(w->bounds.top - 1));
        LineTo((int16_t)(frame.right - 1), (int16_t)(w->bounds.top - 1));
        // The close box is drawn only on a highlighted window. It spans 7 to 18 pixels from the
        // bar's left edge, inside the 24 pixels the title leaves free on each side.
        if (w->goAway && w->hilited) {
            Rect box{(int16_t)(bar.top + 3), (int16_t)(bar.left + 7), (int16_t)(bar.top + 14), (int16_t)(bar.left + 18)};
            RGBForeColor(&kWhite);
            PaintRect(&box);
            RGBForeColor(&kBlack);
            FrameRect(&box);
        }
        TextFont(kSystemFont);
        TextSize(12);
        TextFace(bold);
        int tw = StringWidth(w->title);
        // In a bar 200 wide, 152 are left for the title. A title 100 wide starts 50 in; one 300
        // wide is counted as 152, starts 24 in, and the clip below cuts off the rest at the right.
        int avail = bar.right - bar.left - 48;
        if (tw > avail) tw = avail;
        MoveTo((int16_t)(bar.left + (bar.right - bar.left - tw) / 2), (int16_t)(bar.top + 13));
        RGBForeColor(w->hilited ? &kBlack : &kTitleActive);
        RegionRecord titleClip;
        Rect tr{bar.top, (int16_t)(bar.left + 24), bar.bottom, (int16_t)(bar.right - 24)};
        RectRgn(&titleClip, &tr);
        // The title's own limits are combined with the frame clip, not put in its place, or the
        // text would show over windows in front.
        SectRgn(&titleClip, &clip, screen->clipRgn);
        DrawString(w->title);
    } else if (w->procID == dBoxProc) {
        Rect in = frame;
        InsetRect(&in, 2, 2);
        FrameRect(&in);
    } else if (w->procID == altDBoxProc) {
        Rect sh{(int16_t)(frame.bottom - 2), (int16_t)(frame.left + 2), frame.bottom, frame.right};
        PaintRect(&sh);
        Rect sv{(int16_t)(frame.top + 2), (int16_t)(frame.right - 2), frame.bottom, frame.right};
        PaintRect(&sv);
    }
    screen->fg = saveFg;
    screen->bk = saveBk;
    screen->txFont = sf;
    screen->txSize = sz;
    screen->txFace = sface;
    CopyRgn(&saveClip, screen->clipRgn);
    SetPort(save);
}

// The old window is told before the new one, and equal windows cause no event. The old one is
// checked against the list; the new one is trusted to be in it, as FrontVisible supplies it.
void ActivateChange(WindowRecord *oldFront, WindowRecord *newFront) {
    if (oldFront == newFront) return;
    if (oldFront && ValidWindow(oldFront)) {
        oldFront->hilited = false;
        DrawWindowFrame(oldFront);
        PostEvent(activateEvt, WindowToken(oldFront), Point{0, 0}, 0);
    }
    if (newFront) {
        newFront->hilited = true;
        DrawWindowFrame(newFront);
        PostEvent(activateEvt, WindowToken(newFront), Point{0, 0}, activeFlag);
    }
}

// Events carry the window's number instead of its address, so one that outlives its window
// resolves to null through TokenWindow rather than to a dead record. Zero stands for no window.
int32_t WindowToken(WindowRecord *w) { return w ? (int32_t)w->native : 0; }
WindowRecord *TokenWindow(int32_t token) { return WindowFromNative((uint32_t)token); }

}  // namespace zpui

WindowPtr NewWindow(void *storage, const Rect *bounds, ConstStringPtr title, bool visible,
                    int16_t kind, WindowPtr behind, bool goAwayFlag, int32_t refCon) {
    zpui::EnsureScreen();
    WindowRecord *w = storage ? (WindowRecord *)storage : new WindowRecord;
    // Caller storage is cleared whatever it held, so it must not be a window that is still open.
    // ownStorage remembers who allocated the record, for DisposeWindow.
    memset((void *)w, 0, sizeof(*w));
    w->ownStorage = storage == nullptr;
    w->magic = kWindowMagic;
    w->bounds = *bounds;
    // Content at top 40, left 20, bottom 240, right 320 becomes a local rectangle of 0, 0, 200,
    // 300 with origin 40, 20. Adding the origin to a local point gives its place on the screen.
    Rect local{0, 0, (int16_t)(bounds->bottom - bounds->top), (int16_t)(bounds->right - bounds->left)};
    GrafPortRecord &p = w->port;
    p.portRect = local;
    p.origin = Point{bounds->top, bounds->left};
    p.clipRgn = NewRgn();
    SetRectRgn(p.clipRgn, -32767, -32767, 32767, 32767);
    p.visRgn = NewRgn();
    p.pnSize = Point{1, 1};
    p.pnMode = patCopy;
    memset(p.pnPat.pat, 0xFF, 8);
    p.fg = kBlack;
    p.bk = kWhite;
    p.txFont = kApplFont;
    p.txSize = 12;
    p.txMode = srcOr;
    w->updateRgn = NewRgn();
    w->savedVis = NewRgn();
    w->strucVis = NewRgn();
    if (title) memcpy(w->title, title, title[0] + 1);
    // The kind argument is kept as procID, which decides the frame. w->kind is a separate value,
    // the one SetWindowKind and GetWindowKind work on.
    w->procID = kind;
    w->kind = 8;
    w->goAway = goAwayFlag;
    w->refCon = refCon;
    w->native = Layer().windows.nextNative++;
    // Must be read before the new window is linked and made visible, so that the window losing the
    // front place is known and can be deactivated.
    WindowRecord *oldFront = FrontVisible();
    LinkBehind(w, behind);
    w->visible = visible;
    if (visible) {
        RectRgn(w->updateRgn, &local);
        Restructure(false, nullptr);
        WindowRecord *nf = FrontVisible();
        if (nf != oldFront) zpui::ActivateChange(oldFront, nf);
        else zpui::DrawWindowFrame(w);
    } else {
        // A hidden window changes nothing on the screen, but the regions and the stored cover are
        // still brought up to date for the next change.
        zpui::RecomputeVisible();
        CoveredByWindows(&Layer().windows.covered);
    }
    return w;
}

WindowPtr GetNewWindow(int16_t id, void *storage, WindowPtr behind) {
    Handle h = GetResource(FOURCC('W', 'I', 'N', 'D'), id);
    if (!h) return nullptr;
    const unsigned char *d = (const unsigned char *)HDeref(h);
    int32_t size = GetHandleSize(h);
    // The title's length byte is at 18, so 19 bytes are needed before it can be read, and the text
    // after it must fit too: a title of 5 characters needs 24 bytes.
    if (!d || size < 19 || size < 19 + d[18]) return nullptr;
    Rect r;
    memcpy(&r, d, 8);
    int16_t kind;
    int32_t refCon;
    memcpy(&kind, d + 8, 2);
    memcpy(&refCon, d + 14, 4);
    if (r.bottom <= r.top || r.right <= r.left) return nullptr;
    Str255 title;
    memcpy(title, d + 18, d[18] + 1);
    return NewWindow(storage, &r, title, d[10] != 0, kind, behind, d[12] != 0, refCon);
}

void CloseWindow(WindowPtr w) {
    if (!zpui::ValidWindow(w)) return;
    WindowRecord *oldFront = FrontVisible();
    // Controls and dialog data are released first, while the window is still in the list and its
    // port and regions still exist.
    KillControls(w);
    if (w->disposeDialog) w->disposeDialog(w);
    bool wasVisible = w->visible;
    w->visible = false;
    Unlink(w);
    // Runs after the window has left the list and before the activation below, so the next
    // window's activate event is posted to a queue already rid of this one's.
    zpui::ForgetWindowEvents(w);
    zpui::ForgetPort(&w->port);
    if (wasVisible) Restructure(false, nullptr);
    WindowRecord *nf = FrontVisible();
    if (oldFront == w) {
        // The closed window is passed as null, so it gets no deactivate event. If another window
        // was in front, it stays there and nothing needs telling.
        if (nf) zpui::ActivateChange(nullptr, nf);
    }
    // The regions go last, because the redrawing above may still need the window system in order;
    // w->magic is cleared to mark the record as closed.
    DisposeRgn(w->port.clipRgn);
    DisposeRgn(w->port.visRgn);
    DisposeRgn(w->updateRgn);
    DisposeRgn(w->savedVis);
    DisposeRgn(w->strucVis);
    w->magic = 0;
}

void DisposeWindow(WindowPtr w) {
    if (!zpui::ValidWindow(w)) return;
    // Read before closing, as the record counts as no window afterwards. Storage handed to
    // NewWindow by the caller stays the caller's to free.
    bool own = w->ownStorage;
    CloseWindow(w);
    if (own) delete w;
}

GrafPtr GetWindowPort(WindowPtr w) { return w ? &w->port : nullptr; }
void SetPortWindowPort(WindowPtr w) { if (w) SetPort(&w->port); }
WindowPtr GetWindowFromPort(GrafPtr port) { return zpui::AsWindow(port); }
WindowPtr FrontWindow(void) { zpui::EnsureScreen(); return FrontVisible(); }
WindowPtr GetNextWindow(WindowPtr w) { return w ? w->next : nullptr; }
WindowPtr GetWindowList(void) { return Layer().windows.front; }

void SelectWindow(WindowPtr w) {
    if (!zpui::ValidWindow(w)) return;
    WindowRecord *oldFront = FrontVisible();
    // Selecting a hidden window moves it to the head of the list, but the front visible window
    // stays the same, so no activation follows.
    if (Layer().windows.front != w) {
        Unlink(w);
        LinkBehind(w, kFrontMost);
        Restructure(false, nullptr);
    }
    zpui::ActivateChange(oldFront, FrontVisible());
}

// Changes the order only: unlike SelectWindow, it moves no highlight and posts no activate events.
void BringToFront(WindowPtr w) {
    if (!zpui::ValidWindow(w) || Layer().windows.front == w) return;
    Unlink(w);
    LinkBehind(w, kFrontMost);
    Restructure(false, nullptr);
}

void SendBehind(WindowPtr w, WindowPtr behindWindow) {
    if (!zpui::ValidWindow(w)) return;
    WindowRecord *oldFront = FrontVisible();
    Unlink(w);
    // A null behindWindow means the very back.
    LinkBehind(w, behindWindow ? behindWindow : kBackMost);
    Restructure(false, nullptr);
    zpui::ActivateChange(oldFront, FrontVisible());
}

void HiliteWindow(WindowPtr w, bool on) {
    if (!zpui::ValidWindow(w) || w->hilited == on) return;
    w->hilited = on;
    zpui::DrawWindowFrame(w);
}
bool IsWindowHilited(WindowPtr w) { return zpui::ValidWindow(w) && w->hilited; }

void ShowWindow(WindowPtr w) {
    if (!zpui::ValidWindow(w) || w->visible) return;
    WindowRecord *oldFront = FrontVisible();
    w->visible = true;
    Restructure(false, nullptr);
    zpui::ActivateChange(oldFront, FrontVisible());
}

void HideWindow(WindowPtr w) {
    if (!zpui::ValidWindow(w) || !w->visible) return;
    WindowRecord *oldFront = FrontVisible();
    w->visible = false;
    // Cleared here because ActivateChange is given null for a hidden front window and so neither
    // touches its highlight nor posts it a deactivate event.
    w->hilited = false;
    Restructure(false, nullptr);
    zpui::ActivateChange(oldFront == w ? nullptr : oldFront, FrontVisible());
}

bool IsWindowVisible(WindowPtr w) { return zpui::ValidWindow(w) && w->visible; }

void MoveWindow(WindowPtr w, int16_t left, int16_t top, bool front) {
    if (!zpui::ValidWindow(w)) return;
    int16_t dh = left - w->bounds.left, dv = top - w->bounds.top;
    if (dh || dv) {
        OffsetRect(&w->bounds, dh, dv);
        // The origin has to move with bounds, since local regions are turned into screen areas
        // through it.
        w->port.origin.h += dh;
        w->port.origin.v += dv;
        // Nothing of the content is moved on the screen: it all comes back as an update.
        Restructure(true, w);
    }
    if (front) SelectWindow(w);
}

void SizeWindow(WindowPtr w, int16_t width, int16_t height, bool update) {
    if (!zpui::ValidWindow(w) || width <= 0 || height <= 0) return;
    RegionRecord oldLocal;
    RectRgn(&oldLocal, &w->port.portRect);
    w->bounds.right = w->bounds.left + width;
    w->bounds.bottom = w->bounds.top + height;
    w->port.portRect.right = w->port.portRect.left + width;
    w->port.portRect.bottom = w->port.portRect.top + height;
    // The origin stays put when sizing, so the old region is still comparable and only growth is
    // exposed: from 300 to 350 wide, the strip 300 to 350 is erased and invalidated.
    Restructure(false, nullptr);
    if (!update) {
        // Without update the caller redraws; what the size added is not invalidated.
        RegionRecord added, nowR;
        RectRgn(&nowR, &w->port.portRect);
        DiffRgn(&nowR, &oldLocal, &added);
        DiffRgn(w->updateRgn, &added, w->updateRgn);
    }
}

void SetWTitle(WindowPtr w, ConstStringPtr title) {
    if (!zpui::ValidWindow(w) || !title) return;
    memcpy(w->title, title, title[0] + 1);
    zpui::DrawWindowFrame(w);
}
// The caller's buffer must hold the length byte and the text, up to 256 bytes. An invalid window
// gives an empty title.
void GetWTitle(WindowPtr w, unsigned char *title) {
    if (zpui::ValidWindow(w)) memcpy(title, w->title, w->title[0] + 1);
    else title[0] = 0;
}
void SetWRefCon(WindowPtr w, int32_t data) { if (zpui::ValidWindow(w)) w->refCon = data; }
int32_t GetWRefCon(WindowPtr w) { return zpui::ValidWindow(w) ? w->refCon : 0; }
void SetWindowKind(WindowPtr w, int16_t kind) { if (zpui::ValidWindow(w)) w->kind = kind; }
int16_t GetWindowKind(WindowPtr w) { return zpui::ValidWindow(w) ? w->kind : 0; }
int16_t GetWindowProcID(WindowPtr w) { return zpui::ValidWindow(w) ? w->procID : 0; }
void GetWindowBounds(WindowPtr w, Rect *content) { *content = zpui::ValidWindow(w) ? w->bounds : Rect{0, 0, 0, 0}; }
void GetWindowFrame(WindowPtr w, Rect *frame) {
    if (zpui::ValidWindow(w)) zpui::FrameRectOf(w, frame);
    else *frame = Rect{0, 0, 0, 0};
}
bool WindowHasGoAway(WindowPtr w) { return zpui::ValidWindow(w) && w->goAway && HasTitleBar(w); }
bool WindowHasGrowBox(WindowPtr w) {
    if (!zpui::ValidWindow(w)) return false;
    int k = w->procID;
    return k == documentProc || k == zoomDocProc || k >= 16;
}

void InvalWindowRect(WindowPtr w, const Rect *r) {
    if (!zpui::ValidWindow(w) || !r) return;
    RegionRecord x;
    RectRgn(&x, r);
    SectRgn(&x, w->port.visRgn, &x);
    // During an update visRgn covers just the area being redrawn, so the full region in savedVis
    // is consulted as well; otherwise a change outside that area would be lost.
    if (w->updating) {
        RegionRecord more;
        RectRgn(&more, r);
        SectRgn(&more, w->savedVis, &more);
        UnionRgn(&x, &more, &x);
    }
    UnionRgn(w->updateRgn, &x, w->updateRgn);
}
void InvalRect(const Rect *r) { InvalWindowRect(zpui::AsWindow(GetCurrentPort()), r); }
void InvalRgn(RgnHandle rgn) {
    WindowRecord *w = zpui::AsWindow(GetCurrentPort());
    if (w && rgn) UnionRgn(w->updateRgn, rgn, w->updateRgn);
}
void ValidRect(const Rect *r) {
    WindowRecord *w = zpui::AsWindow(GetCurrentPort());
    if (!w || !r) return;
    RegionRecord x;
    RectRgn(&x, r);
    DiffRgn(w->updateRgn, &x, w->updateRgn);
}
void ValidRgn(RgnHandle rgn) {
    WindowRecord *w = zpui::AsWindow(GetCurrentPort());
    if (w && rgn) DiffRgn(w->updateRgn, rgn, w->updateRgn);
}
void GetWindowUpdateRgn(WindowPtr w, RgnHandle out) {
    if (zpui::ValidWindow(w)) CopyRgn(w->updateRgn, out);
    else SetEmptyRgn(out);
}
void GetWindowVisibleRgn(WindowPtr w, RgnHandle out) {
    if (zpui::ValidWindow(w)) CopyRgn(w->port.visRgn, out);
    else SetEmptyRgn(out);
}

// Drawing is limited to what is both visible and due: with 0 to 300 visible and 280 to 300
// invalid, only the last 20 columns can change. The full region is saved before the narrowing, and
// updateRgn is emptied at once so that anything invalidated while drawing causes another update.
void BeginUpdate(WindowPtr w) {
    if (!zpui::ValidWindow(w) || w->updating) return;
    CopyRgn(w->port.visRgn, w->savedVis);
    SectRgn(w->port.visRgn, w->updateRgn, w->port.visRgn);
    SetEmptyRgn(w->updateRgn);
    w->updating = true;
}
void EndUpdate(WindowPtr w) {
    if (!zpui::ValidWindow(w) || !w->updating) return;
    // savedVis may be newer than the copy BeginUpdate made, since RecomputeVisible refreshes it
    // when windows change during the update.
    CopyRgn(w->savedVis, w->port.visRgn);
    w->updating = false;
}

void DrawGrowIcon(WindowPtr w) {
    if (!WindowHasGrowBox(w)) return;
    GrafPtr save;
    GetPort(&save);
    SetPort(&w->port);
    Rect pr = w->port.portRect;
    // In a port 300 wide and 200 high the box covers 285 to 300 across and 185 to 200 down, with
    // an 8 pixel square inside it. The coordinates are the window's own, hence the switch of port.
    Rect box{(int16_t)(pr.bottom - 15), (int16_t)(pr.right - 15), pr.bottom, pr.right};
    EraseRect(&box);
    FrameRect(&box);
    Rect a{(int16_t)(box.top + 4), (int16_t)(box.left + 4), (int16_t)(box.bottom - 3), (int16_t)(box.right - 3)};
    FrameRect(&a);
    SetPort(save);
}

// Only queues the request; the window stays open until whoever handles the event closes it.
void PostCloseRequest(WindowPtr w) {
    if (zpui::ValidWindow(w)) zpui::PostEvent(kCloseRequestEvt, zpui::WindowToken(w), Point{0, 0}, 0);
}

uint32_t GetNativeWindow(WindowPtr w) { return zpui::ValidWindow(w) ? w->native : 0; }
WindowPtr WindowFromNative(uint32_t native) {
    if (!native) return nullptr;
    for (WindowRecord *w = Layer().windows.front; w; w = w->next)
        if (w->native == native) return w;
    return nullptr;
}

void DrawMenuBarArea(void) { DrawMenuBar(); }
