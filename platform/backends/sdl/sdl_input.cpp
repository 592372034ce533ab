// SDL events into the layer's input: the mouse in screen coordinates (the renderer's
// logical size makes SDL report them so, whatever the desktop's scale), keys with their
// key code and Windows-1252 character, held modifier keys in the key map, the window's
// close button as the close request.
//
// A printable key arrives from SDL twice: as a key press and, right behind it in the
// same poll, as text that the keyboard layout and any dead key made of it. The text is
// the character the operator meant, so the press is held back until its text comes and
// the two leave as one key event with the press's code and repeat flag. A press whose
// text never comes (a dead key, a key without a character) gives nothing. With the
// command key down there is no text to wait for: the key leaves at once with its
// unshifted character, which is what menu key equivalents compare against.
#include "sdl_internal.h"
#include "zp_events.h"

namespace zpsdl {
namespace {

int16_t Clamp16(int v) { return (int16_t)(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }

void Send(ZpInputSink sink, int kind, int16_t ch, int16_t code, uint16_t mods, bool down) {
    ZpInput in{kind, Sdl().input.mouseX, Sdl().input.mouseY, ch, code, mods, down};
    sink(&in);
}

bool SyncOne(ZpInputSink sink, bool now, bool *told, int16_t code) {
    if (now == *told) return false;
    *told = now;
    ZpInput in{kInKeyState, 0, 0, 0, code, 0, now};
    sink(&in);
    return true;
}

// The layer's key map follows the modifier keys (option above all: the module looks at
// it while working, without an event).
bool SyncKeyState(ZpInputSink sink, SDL_Keymod mod) {
    SdlInput &s = Sdl().input;
    bool sent = SyncOne(sink, (mod & KMOD_ALT) != 0, &s.option, kKeyOption);
    sent |= SyncOne(sink, (mod & (KMOD_CTRL | KMOD_GUI)) != 0, &s.command, 0x37);
    sent |= SyncOne(sink, (mod & KMOD_SHIFT) != 0, &s.shift, 0x38);
    return sent;
}

bool IsModifierKey(SDL_Scancode sc) {
    switch (sc) {
    case SDL_SCANCODE_LCTRL: case SDL_SCANCODE_RCTRL: case SDL_SCANCODE_LSHIFT:
    case SDL_SCANCODE_RSHIFT: case SDL_SCANCODE_LALT: case SDL_SCANCODE_RALT:
    case SDL_SCANCODE_LGUI: case SDL_SCANCODE_RGUI: case SDL_SCANCODE_CAPSLOCK:
    case SDL_SCANCODE_NUMLOCKCLEAR: case SDL_SCANCODE_MODE:
        return true;
    default:
        return false;
    }
}

int16_t CodeOf(SDL_Scancode sc) {
    int c = KeyCodeOf(sc);
    return (int16_t)(c < 0 ? 0 : c);
}

int16_t PlainChar(SDL_Keycode sym) { return (int16_t)(sym >= 32 && sym < 127 ? sym : 0); }

bool KeyDown(const SDL_KeyboardEvent &k, ZpInputSink sink) {
    SdlInput &s = Sdl().input;
    s.pending = SdlPendingKey{};
    SDL_Keymod mod = s.mod = (SDL_Keymod)k.keysym.mod;
    bool sent = SyncKeyState(sink, mod);
    SDL_Scancode sc = k.keysym.scancode;
    if (IsModifierKey(sc)) return sent;
    uint16_t mods = ModifiersOf(mod);
    int16_t code = CodeOf(sc);
    bool repeat = k.repeat != 0;
    if (int special = SpecialCharOf(sc)) {
        Send(sink, kInKey, (int16_t)special, code, mods, repeat);
        return true;
    }
    if (mods & cmdKey) {
        int16_t ch = PlainChar(k.keysym.sym);
        if (!ch) return sent;
        Send(sink, kInKey, ch, code, mods, repeat);
        return true;
    }
    s.pending = SdlPendingKey{true, code, repeat, mod};
    return sent;
}

bool Text(const SDL_TextInputEvent &t, ZpInputSink sink) {
    SdlInput &s = Sdl().input;
    SdlPendingKey p = s.pending;
    s.pending = SdlPendingKey{};
    SDL_Keymod mod = p.held ? p.mod : s.mod;
    // Some layouts still give text with Ctrl down; that key already left as a command.
    if (mod & (KMOD_CTRL | KMOD_GUI)) return false;
    unsigned char chars[sizeof t.text];
    size_t n = TextTo1252(t.text, chars, sizeof chars);
    for (size_t i = 0; i < n; i++) {
        // Only the first character is the key's own; the rest came from an input method.
        bool own = i == 0 && p.held;
        Send(sink, kInKey, chars[i], own ? p.code : 0, ModifiersOf(mod), own && p.repeat);
    }
    return n > 0;
}

bool KeyUp(const SDL_KeyboardEvent &k, ZpInputSink sink) {
    Sdl().input.pending = SdlPendingKey{};
    Sdl().input.mod = (SDL_Keymod)k.keysym.mod;
    bool sent = SyncKeyState(sink, Sdl().input.mod);
    SDL_Scancode sc = k.keysym.scancode;
    if (IsModifierKey(sc)) return sent;
    int special = SpecialCharOf(sc);
    int16_t ch = special ? (int16_t)special : PlainChar(k.keysym.sym);
    Send(sink, kInKeyUp, ch, CodeOf(sc), ModifiersOf((SDL_Keymod)k.keysym.mod), false);
    return true;
}

bool Close(ZpInputSink sink) {
    // The last window's close button brings both a window event and a quit event.
    if (Sdl().input.closeSent) return false;
    Sdl().input.closeSent = true;
    Send(sink, kInClose, 0, 0, 0, false);
    return true;
}

}  // namespace

void BeginPoll() { Sdl().input.closeSent = false; }

void EndPoll() { Sdl().input.pending = SdlPendingKey{}; }

void ResetInput() { Sdl().input = SdlInput{}; }

bool ButtonHeld() { return Sdl().input.button; }

bool StillHere(ZpInputSink sink) {
    SdlInput &s = Sdl().input;
    if (!s.button) return false;
    // The release may have gone to another client (a grab, a window manager); the
    // server knows whether the button is still down.
    if (!(SDL_GetGlobalMouseState(nullptr, nullptr) & SDL_BUTTON_LMASK)) {
        s.button = false;
        Send(sink, kInUp, 0, 0, ModifiersOf(s.mod), false);
        return true;
    }
    Send(sink, kInMove, 0, 0, 0, false);
    return true;
}

bool Translate(const SDL_Event *e, ZpInputSink sink, void (*redraw)(RedrawReason why)) {
    SdlInput &s = Sdl().input;
    switch (e->type) {
    case SDL_MOUSEMOTION:
        s.mouseX = Clamp16(e->motion.x);
        s.mouseY = Clamp16(e->motion.y);
        Send(sink, kInMove, 0, 0, 0, false);
        return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        // One button, as the toolbox knows it.
        if (e->button.button != SDL_BUTTON_LEFT) return false;
        s.mouseX = Clamp16(e->button.x);
        s.mouseY = Clamp16(e->button.y);
        s.button = e->type == SDL_MOUSEBUTTONDOWN;
        Send(sink, e->type == SDL_MOUSEBUTTONDOWN ? kInDown : kInUp, 0, 0, ModifiersOf(s.mod), false);
        return true;
    case SDL_KEYDOWN:
        return KeyDown(e->key, sink);
    case SDL_KEYUP:
        return KeyUp(e->key, sink);
    case SDL_TEXTINPUT:
        return Text(e->text, sink);
    case SDL_QUIT:
        return Close(sink);
    case SDL_WINDOWEVENT:
        switch (e->window.event) {
        case SDL_WINDOWEVENT_CLOSE:
            return Close(sink);
        case SDL_WINDOWEVENT_FOCUS_LOST:
            // Keys released elsewhere are never reported to us.
            s.pending = SdlPendingKey{};
            s.mod = KMOD_NONE;
            return SyncKeyState(sink, KMOD_NONE);
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            // Nor are those pressed elsewhere and still held.
            s.mod = SDL_GetModState();
            return SyncKeyState(sink, s.mod);
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            redraw(kShowAgain);
            return false;
        default:
            return false;
        }
    case SDL_RENDER_TARGETS_RESET:
        redraw(kShowAgain);
        return false;
    case SDL_RENDER_DEVICE_RESET:
        redraw(kTexturesLost);
        return false;
    default:
        return false;
    }
}

}  // namespace zpsdl
