// The screen: one framebuffer of 0x00BBGGRR pixels with its whole-screen port, the
// backend that shows it, the clock, and the busy/idle bookkeeping that keeps event
// polling cheap (sleep only when nothing else went through the layer since the last
// wait). The screen reaches the backend at most 60 times a second.
#include "layer_state.h"
#include "ui_backend.h"
#include "ui_internal.h"
#include "zp_backend.h"
#include "zp_debug.h"
#include "zp_menus.h"

#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

namespace {

void InitPort(GrafPortRecord *p, const Rect &r) {
    memset(p, 0, sizeof(*p));
    p->portRect = r;
    p->clipRgn = NewRgn();
    SetRectRgn(p->clipRgn, -32767, -32767, 32767, 32767);
    p->visRgn = NewRgn();
    RectRgn(p->visRgn, &r);
    p->pnSize = Point{1, 1};
    p->pnMode = patCopy;
    memset(p->pnPat.pat, 0xFF, 8);
    memset(p->bkPat.pat, 0x00, 8);
    p->fg = RGBColor{0, 0, 0};
    p->bk = RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
    p->txFont = kApplFont;
    p->txSize = 12;
    p->txMode = srcOr;
}

}  // namespace

namespace zpui {

void InstallBackend(const ZpBackend *backend, int width, int height) {
    ScreenState &s = Layer().screen;
    if (s.backend && s.backend->close) s.backend->close();
    s.backend = backend;
    s.width = width > 0 ? width : 1024;
    s.height = height > 0 ? height : 768;
    s.pixels.assign((size_t)s.width * s.height, 0);
    if (s.ready) {
        DisposeRgn(s.port.clipRgn);
        DisposeRgn(s.port.visRgn);
    }
    InitPort(&s.port, Rect{0, 0, (int16_t)s.height, (int16_t)s.width});
    s.port.isScreen = true;
    s.ready = true;
    if (!GetCurrentPort()) SetPort(&s.port);
    Rect all{0, 0, (int16_t)s.height, (int16_t)s.width};
    DrawDesktop(all);
    DrawMenuBar();
    PresentIfDue(true);
}

const ZpBackend *CurrentBackend() {
    EnsureScreen();
    return Layer().screen.backend;
}

void EnsureScreen() {
    if (!Layer().screen.ready) InstallBackend(HeadlessBackend(), 1024, 768);
}

uint32_t *Pixels() { EnsureScreen(); return Layer().screen.pixels.data(); }
int Width() { EnsureScreen(); return Layer().screen.width; }
int Height() { EnsureScreen(); return Layer().screen.height; }
GrafPortRecord *ScreenPort() { EnsureScreen(); return &Layer().screen.port; }
void MarkDirty(const Rect &) { Layer().screen.dirty = true; Layer().screen.busy = true; Layer().screen.activity++; }
void NoteActivity() { Layer().screen.busy = true; Layer().screen.activity++; }
uint64_t ActivityCount() { return Layer().screen.activity; }
bool TakeActivity() {
    bool b = Layer().screen.busy;
    Layer().screen.busy = false;
    return b;
}

uint32_t Now() {
    const ZpBackend *b = CurrentBackend();
    return b && b->ticks ? b->ticks() : 0;
}

void PresentIfDue(bool force) {
    ScreenState &s = Layer().screen;
    if (!s.ready || !s.backend || !s.backend->present) return;
    if (!s.dirty && !force) return;
    uint32_t now = s.backend->ticks ? s.backend->ticks() : 0;
    if (!force && now - s.lastPresent < 1) return;
    s.backend->present(s.pixels.data(), s.width, s.height, s.width);
    s.lastPresent = now;
    s.dirty = false;
}

void IdleWait(uint32_t ticks) {
    const ZpBackend *b = CurrentBackend();
    // What changed is shown before sleeping; an unchanged screen is not sent again, so
    // an idle loop costs the backend nothing.
    if (Layer().screen.dirty) PresentIfDue(true);
    if (b && b->wait && ticks > 0) b->wait((int)(ticks * 1000 / 60));
}

}  // namespace zpui

void GetWMgrPort(GrafPtr *port) { *port = zpui::ScreenPort(); }

uint64_t LayerActivityCount(void) { return zpui::ActivityCount(); }

const uint32_t *ScreenPixels(int16_t *width, int16_t *height) {
    zpui::EnsureScreen();
    if (width) *width = (int16_t)Layer().screen.width;
    if (height) *height = (int16_t)Layer().screen.height;
    return Layer().screen.pixels.data();
}

void FlushScreen(void) { zpui::PresentIfDue(true); }

bool BackendIsHeadless(void) { return zpui::CurrentBackend() == zpui::HeadlessBackend(); }

namespace zpui {
ZpAvailability Availability(const ZpBackend *backend) {
    return backend->availability ? backend->availability() : kZpInMemory;
}
}  // namespace zpui

// The SDL backend lives in its own library so that only it depends on SDL2; it is
// looked for beside this library, then on the loader's path. nullptr (with a message)
// when it cannot be loaded.
static const ZpBackend *SdlBackend() {
    ScreenState &s = Layer().screen;
    if (!s.sdlLibrary) {
        Dl_info info;
        char path[4096] = "libzyplatform_sdl.so";
        if (dladdr((void *)&StartSdlBackend, &info) && info.dli_fname) {
            const char *slash = strrchr(info.dli_fname, '/');
            if (slash) snprintf(path, sizeof path, "%.*s/libzyplatform_sdl.so", (int)(slash - info.dli_fname), info.dli_fname);
        }
        s.sdlLibrary = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        if (!s.sdlLibrary) s.sdlLibrary = dlopen("libzyplatform_sdl.so", RTLD_NOW | RTLD_LOCAL);
        if (!s.sdlLibrary) {
            fprintf(stderr, "zyplatform: cannot load the SDL backend: %s\n", dlerror());
            return nullptr;
        }
    }
    ZpSdlBackendProc proc = (ZpSdlBackendProc)dlsym(s.sdlLibrary, "ZpSdlBackend");
    const ZpBackend *b = proc ? proc() : nullptr;
    if (!b) fprintf(stderr, "zyplatform: the SDL backend library has no backend\n");
    return b;
}

bool SdlBackendAvailable(void) {
    const ZpBackend *b = SdlBackend();
    return b && zpui::Availability(b) != kZpUnavailable;
}

bool StartSdlBackend(int16_t width, int16_t height) {
    ScreenState &s = Layer().screen;
    const ZpBackend *b = SdlBackend();
    if (!b) return false;
    // Asked before SDL itself is: without a display it would pick a driver that draws
    // nowhere.
    if (zpui::Availability(b) == kZpUnavailable) {
        fprintf(stderr, "zyplatform: no display to show a window on (DISPLAY and WAYLAND_DISPLAY are unset; "
                        "SDL_VIDEODRIVER names a video driver explicitly)\n");
        return false;
    }
    // Installing closes the backend that shows the screen; when that is this one, its
    // new window would go with it, so the screen goes headless before it opens again.
    if (s.backend == b) zpui::InstallBackend(zpui::HeadlessBackend(), s.width, s.height);
    if (!b->open(width, height)) {
        fprintf(stderr, "zyplatform: the SDL backend cannot open a %dx%d window\n", width, height);
        return false;
    }
    zpui::InstallBackend(b, width, height);
    return true;
}
