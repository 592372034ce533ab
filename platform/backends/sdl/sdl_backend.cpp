// The SDL2 backend: the layer's screen as one window on the user's desktop. It only
// shows pixels and brings input; the layer draws, and presents at most about 60 times
// a second. The window keeps the screen's size in logical pixels, so on a scaled
// desktop SDL stretches the picture and reports the mouse in screen coordinates.
//
// The layer's pixels are 0x00BBGGRR words, which is SDL's XBGR8888: the texture is made
// in that format, so the words go up as they are. A renderer without that format keeps
// a texture of its own and SDL converts on upload, by the format's masks, so what
// reaches the desktop is the same either way.
#include "sdl_internal.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

namespace zpsdl {

SdlState &Sdl() {
    static SdlState *s = new SdlState();
    return *s;
}

}  // namespace zpsdl

namespace {

void Fail(const char *what) { fprintf(stderr, "zyplatform sdl: %s: %s\n", what, SDL_GetError()); }

bool MakeTexture() {
    zpsdl::SdlVideo &g = zpsdl::Sdl().video;
    if (g.texture) SDL_DestroyTexture(g.texture);
    g.texture = SDL_CreateTexture(g.renderer, SDL_PIXELFORMAT_XBGR8888, SDL_TEXTUREACCESS_STREAMING, g.width, g.height);
    if (!g.texture) {
        Fail("no texture");
        return false;
    }
    SDL_SetTextureBlendMode(g.texture, SDL_BLENDMODE_NONE);
    return true;
}

void Show() {
    zpsdl::SdlVideo &g = zpsdl::Sdl().video;
    if (!g.renderer || !g.texture) return;
    SDL_SetRenderDrawColor(g.renderer, 0, 0, 0, 255);
    SDL_RenderClear(g.renderer);
    if (g.havePicture) SDL_RenderCopy(g.renderer, g.texture, nullptr, nullptr);
    SDL_RenderPresent(g.renderer);
}

void Upload() {
    zpsdl::SdlVideo &g = zpsdl::Sdl().video;
    if (g.texture && g.havePicture) SDL_UpdateTexture(g.texture, nullptr, g.staging.data(), g.width * 4);
}

void Redraw(zpsdl::RedrawReason why) {
    if (why == zpsdl::kTexturesLost && !MakeTexture()) return;
    if (why == zpsdl::kTexturesLost) Upload();
    Show();
}

void Close(void) {
    zpsdl::SdlVideo &g = zpsdl::Sdl().video;
    if (g.texture) SDL_DestroyTexture(g.texture);
    if (g.renderer) SDL_DestroyRenderer(g.renderer);
    if (g.window) SDL_DestroyWindow(g.window);
    if (g.videoUp) {
        SDL_StopTextInput();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    g = zpsdl::SdlVideo{};
    zpsdl::ResetInput();
}

bool Open(int width, int height) {
    Close();
    zpsdl::SdlVideo &g = zpsdl::Sdl().video;
    if (width <= 0 || height <= 0) {
        fprintf(stderr, "zyplatform sdl: no window of %dx%d\n", width, height);
        return false;
    }
    // The engine keeps its own signal handling; the desktop may sleep while we wait.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    // Where no display can be reached SDL still starts, with its offscreen driver: a
    // window drawn nowhere that gets no input, and a run that would wait for ever. Only
    // a driver asked for by name may be one of those. (The layer already refuses when
    // no display is named at all; this is the display that is named but not there.)
    const char *asked = SDL_getenv("SDL_VIDEODRIVER");
    const bool named = asked && *asked;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        Fail("no display");
        return false;
    }
    g.videoUp = true;
    const char *driver = SDL_GetCurrentVideoDriver();
    if (!named && driver && (!strcmp(driver, "offscreen") || !strcmp(driver, "dummy"))) {
        fprintf(stderr, "zyplatform sdl: no display can be reached (SDL found only its %s driver)\n", driver);
        Close();
        return false;
    }
    g.width = width;
    g.height = height;
    g.window = SDL_CreateWindow("Zy engine", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                SDL_WINDOW_SHOWN | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!g.window) {
        Fail("no window");
        Close();
        return false;
    }
    // Without vsync: a present must never hold up a long operation for a frame.
    g.renderer = SDL_CreateRenderer(g.window, -1, SDL_RENDERER_ACCELERATED);
    if (!g.renderer) g.renderer = SDL_CreateRenderer(g.window, -1, SDL_RENDERER_SOFTWARE);
    if (!g.renderer) {
        Fail("no renderer");
        Close();
        return false;
    }
    SDL_RenderSetLogicalSize(g.renderer, width, height);
    if (!MakeTexture()) {
        Close();
        return false;
    }
    g.staging.assign((size_t)width * height, 0);
    SDL_StartTextInput();
    return true;
}

void Present(const uint32_t *pixels, int width, int height, int pitch) {
    zpsdl::SdlVideo &g = zpsdl::Sdl().video;
    if (!g.window || !pixels || width <= 0 || height <= 0 || pitch < width) return;
    if (width != g.width || height != g.height) {
        g.width = width;
        g.height = height;
        g.staging.assign((size_t)width * height, 0);
        g.havePicture = false;
        SDL_SetWindowSize(g.window, width, height);
        SDL_RenderSetLogicalSize(g.renderer, width, height);
        MakeTexture();
    }
    if (!g.texture) return;
    // The layer also presents when it goes idle, changed or not; an unchanged picture
    // costs one compare here instead of an upload and a render (the window shows it
    // still, and an exposed window is shown again from the texture).
    bool same = g.havePicture;
    for (int y = 0; y < height && same; y++)
        same = memcmp(&g.staging[(size_t)y * width], pixels + (size_t)y * pitch, (size_t)width * 4) == 0;
    if (same) return;
    for (int y = 0; y < height; y++)
        memcpy(&g.staging[(size_t)y * width], pixels + (size_t)y * pitch, (size_t)width * 4);
    g.havePicture = true;
    Upload();
    Show();
}

bool Poll(ZpInputSink sink) {
    if (!zpsdl::Sdl().video.window) return false;
    bool any = false;
    zpsdl::BeginPoll();
    SDL_Event e;
    while (SDL_PollEvent(&e)) any |= zpsdl::Translate(&e, sink, Redraw);
    zpsdl::EndPoll();
    if (!any && zpsdl::Sdl().video.waitRanOut) any = zpsdl::StillHere(sink);
    zpsdl::Sdl().video.waitRanOut = false;
    return any;
}

void Wait(int ms) {
    if (ms <= 0) return;
    // Sleeps in the system until an event comes; leaves it queued for Poll.
    if (!zpsdl::Sdl().video.window) {
        SDL_Delay((Uint32)ms);
        return;
    }
    SDL_WaitEventTimeout(nullptr, ms);
    // Woken by time or by an event that may bring no input (a window event, SDL's own):
    // either way the next poll must not come back empty while the button is held.
    if (zpsdl::ButtonHeld()) zpsdl::Sdl().video.waitRanOut = true;
}

uint32_t Ticks(void) { return (uint32_t)(SDL_GetTicks64() * 60 / 1000); }

// A screenshot of the window itself: the last picture rendered again and read back
// from the renderer, so it shows what the desktop shows (scaling aside: a window whose
// output is not the screen's size in pixels is not read).
bool Readback(uint32_t *pixels, int width, int height) {
    zpsdl::SdlVideo &g = zpsdl::Sdl().video;
    if (!g.renderer || !g.texture || !g.havePicture || width != g.width || height != g.height) return false;
    int ow = 0, oh = 0;
    if (SDL_GetRendererOutputSize(g.renderer, &ow, &oh) != 0 || ow != width || oh != height) return false;
    SDL_SetRenderDrawColor(g.renderer, 0, 0, 0, 255);
    SDL_RenderClear(g.renderer);
    SDL_RenderCopy(g.renderer, g.texture, nullptr, nullptr);
    const bool ok = SDL_RenderReadPixels(g.renderer, nullptr, SDL_PIXELFORMAT_XBGR8888, pixels, width * 4) == 0;
    SDL_RenderPresent(g.renderer);
    return ok;
}

// SDL may be asked for a window when there is a desktop to show it on, or when the
// user named a video driver. Without either SDL would try drivers until one starts,
// and one that draws nowhere (offscreen, dummy) would leave a run waiting for input
// that can never come.
ZpAvailability Availability(void) {
    const char *x11 = getenv("DISPLAY"), *wayland = getenv("WAYLAND_DISPLAY");
    if ((x11 && *x11) || (wayland && *wayland)) return kZpOnDesktop;
    const char *driver = getenv("SDL_VIDEODRIVER");
    if (driver && *driver) return kZpNamedDriver;
    return kZpUnavailable;
}

const ZpBackend kSdl = {"sdl", Open, Close, Present, Poll, Wait, Ticks, Readback, Availability};

}  // namespace

extern "C" __attribute__((visibility("default"))) const ZpBackend *ZpSdlBackend(void) { return &kSdl; }
