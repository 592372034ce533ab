// The record a backend fills: it only shows pixels and brings input; drawing, windows
// and events live in the layer. Picked by name at start (headless or sdl).
#pragma once
#include <stdint.h>

extern "C" {

// Input a backend hands to the layer.
enum ZpInputKind { kInMove = 0, kInDown = 1, kInUp = 2, kInKey = 3, kInKeyUp = 4, kInClose = 5, kInKeyState = 6 };
struct ZpInput {
    int kind;
    int16_t x, y;        // screen coordinates
    int16_t ch;          // character (Windows-1252)
    int16_t keyCode;
    uint16_t modifiers;
    bool down;           // kInKeyState
};
typedef void (*ZpInputSink)(const ZpInput *in);

// Where a backend can show the screen, as its availability check finds it.
enum ZpAvailability {
    kZpUnavailable = 0,   // not here: no display to show a window on
    kZpInMemory = 1,      // the screen stays in memory, which is always possible
    kZpOnDesktop = 2,     // a window on the user's desktop: a display is named
    kZpNamedDriver = 3,   // no desktop is named, but a video driver the user named is
                          // trusted as it is (it may draw where no one looks)
};

struct ZpBackend {
    const char *name;
    bool (*open)(int width, int height);
    void (*close)(void);
    // Shows the screen; pixels are 0x00BBGGRR, pitch in pixels.
    void (*present)(const uint32_t *pixels, int width, int height, int pitch);
    // Hands waiting input to sink; returns whether any came.
    bool (*poll)(ZpInputSink sink);
    // Blocks until input may be there or ms passed.
    void (*wait)(int ms);
    // Sixtieths of a second.
    uint32_t (*ticks)(void);
    // What the real screen shows now, in the layer's pixel format, into pixels of
    // width x height; false (or no procedure) when it cannot be read back, and the
    // layer's own pixels stand for it.
    bool (*readback)(uint32_t *pixels, int width, int height);
    // Where the backend could show the screen now, asked before it is opened and while
    // it is in use; it only reads the environment. No procedure: kZpInMemory.
    ZpAvailability (*availability)(void);
};

// The SDL library exports this one symbol.
typedef const ZpBackend *(*ZpSdlBackendProc)(void);
}

namespace zpui {
void InstallBackend(const ZpBackend *backend, int width, int height);
const ZpBackend *CurrentBackend();
void ReceiveInput(const ZpInput *in);
const ZpBackend *HeadlessBackend();
// The backend's own availability check, kZpInMemory for one without it.
ZpAvailability Availability(const ZpBackend *backend);
}  // namespace zpui
