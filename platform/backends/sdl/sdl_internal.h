// What the files of the SDL backend share: their state, the translation of SDL events
// into the layer's input, and the key tables behind it. Nothing here leaves the
// library: its only exported symbol is ZpSdlBackend.
#pragma once
#include "ui_backend.h"

#include <SDL.h>
#include <stddef.h>
#include <stdint.h>

#include <vector>

#pragma GCC visibility push(hidden)

namespace zpsdl {

// ---- The backend's state: one record, Sdl(), with a part for each of its files ------

// The window on the desktop (sdl_backend.cpp).
struct SdlVideo {
    bool videoUp = false;
    SDL_Window *window = nullptr;
    SDL_Renderer *renderer = nullptr;
    SDL_Texture *texture = nullptr;
    int width = 0, height = 0;
    std::vector<uint32_t> staging;   // the last picture, kept to show again
    bool havePicture = false;
    bool waitRanOut = false;         // waited with the button held: report at the next poll
};

// A key press held back until its text comes (sdl_input.cpp).
struct SdlPendingKey {
    bool held = false;
    int16_t code = 0;
    bool repeat = false;
    SDL_Keymod mod = KMOD_NONE;
};

// The translation of events into input (sdl_input.cpp).
struct SdlInput {
    SdlPendingKey pending;
    int16_t mouseX = 0, mouseY = 0;
    // Modifiers as of the event being translated. SDL's own state has already moved on
    // to the end of everything queued, so a shift released just after a key would be
    // missing from the key if we asked SDL.
    SDL_Keymod mod = KMOD_NONE;
    bool option = false, command = false, shift = false;   // as last told to the layer
    bool button = false;                                      // as last told to the layer
    bool closeSent = false;                                   // in this poll
};

struct SdlState {
    SdlVideo video;
    SdlInput input;
};

// The one record of the backend (made on first use, never destroyed).
SdlState &Sdl();

// Key code (the layer's key-map numbering, by key position) of an SDL scancode;
// -1 for a key the layer has no code for.
int KeyCodeOf(SDL_Scancode sc);
// Character a key gives by itself (return, tab, arrows, F keys, …), 0 for a key whose
// character comes as text.
int SpecialCharOf(SDL_Scancode sc);
// Layer modifier bits (cmdKey, shiftKey, optionKey, alphaLock) of SDL's state.
uint16_t ModifiersOf(SDL_Keymod mod);
// Decodes UTF-8 text into Windows-1252 bytes; characters without an 8-bit form,
// control characters and broken sequences are left out. Returns the count written
// (at most cap).
size_t TextTo1252(const char *utf8, unsigned char *out, size_t cap);

// Turns the events of one poll into input. Begin before the first event, End after the
// last; Translate returns whether it handed input to sink. Events after which the
// picture must be shown again call redraw, saying whether the renderer dropped its
// textures.
enum RedrawReason { kShowAgain = 0, kTexturesLost = 1 };
void BeginPoll();
bool Translate(const SDL_Event *e, ZpInputSink sink, void (*redraw)(RedrawReason why));
void EndPoll();
// Forgets held keys and the mouse (the window is gone).
void ResetInput();
// The layer's tracking loops (menus, controls, dragging) count time in input: a wait
// with nothing to report ends the gesture. While the button is held, a wait that ran
// out therefore reports the mouse where it is, or the release when the server says
// the button is up and the release never reached us.
bool ButtonHeld();
bool StillHere(ZpInputSink sink);

}  // namespace zpsdl

#pragma GCC visibility pop
