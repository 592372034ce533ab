// Key tables of the SDL backend: SDL scancodes to the layer's key codes (numbered by
// the key's position on the keyboard, so a code means the same key on every layout),
// the characters that keys without text give, modifier bits, and typed text from
// UTF-8 into the module's Windows-1252.
#include "sdl_internal.h"
#include "zp_events.h"

namespace zpsdl {
namespace {

// Looks up keys by scancode in one constant table, folds SDL modifier flags into the layer's bits,
// and turns UTF-8 text into single bytes. KeyCodeOf and SpecialCharOf both go through Find, so a
// key's code and its character come from the same row. TextTo1252 decodes one sequence at a time
// and hands each code point to To1252, which picks the byte or rejects it. The functions keep no
// state between calls, so they can be called in any order.
struct KeyRow {
    SDL_Scancode sc;
    // Not unique across rows: both Shift keys carry 0x38, and both Ctrl and both GUI keys carry
    // 0x37, so a code can't be turned back into one scancode.
    uint8_t code;
    uint8_t ch;   // character when the key gives no text, 0 otherwise
};

// Row order carries no meaning because Find compares scancodes one by one; if a scancode were
// listed twice, the earlier row would win.
const KeyRow kKeys[] = {
    {SDL_SCANCODE_A, 0x00, 0}, {SDL_SCANCODE_S, 0x01, 0}, {SDL_SCANCODE_D, 0x02, 0},
    {SDL_SCANCODE_F, 0x03, 0}, {SDL_SCANCODE_H, 0x04, 0}, {SDL_SCANCODE_G, 0x05, 0},
    {SDL_SCANCODE_Z, 0x06, 0}, {SDL_SCANCODE_X, 0x07, 0}, {SDL_SCANCODE_C, 0x08, 0},
    {SDL_SCANCODE_V, 0x09, 0}, {SDL_SCANCODE_NONUSBACKSLASH, 0x0A, 0},
    {SDL_SCANCODE_B, 0x0B, 0}, {SDL_SCANCODE_Q, 0x0C, 0}, {SDL_SCANCODE_W, 0x0D, 0},
    {SDL_SCANCODE_E, 0x0E, 0}, {SDL_SCANCODE_R, 0x0F, 0}, {SDL_SCANCODE_Y, 0x10, 0},
    {SDL_SCANCODE_T, 0x11, 0}, {SDL_SCANCODE_1, 0x12, 0}, {SDL_SCANCODE_2, 0x13, 0},
    {SDL_SCANCODE_3, 0x14, 0}, {SDL_SCANCODE_4, 0x15, 0}, {SDL_SCANCODE_6, 0x16, 0},
    {SDL_SCANCODE_5, 0x17, 0}, {SDL_SCANCODE_EQUALS, 0x18, 0}, {SDL_SCANCODE_9, 0x19, 0},
    {SDL_SCANCODE_7, 0x1A, 0}, {SDL_SCANCODE_MINUS, 0x1B, 0}, {SDL_SCANCODE_8, 0x1C, 0},
    {SDL_SCANCODE_0, 0x1D, 0}, {SDL_SCANCODE_RIGHTBRACKET, 0x1E, 0},
    {SDL_SCANCODE_O, 0x1F, 0}, {SDL_SCANCODE_U, 0x20, 0},
    {SDL_SCANCODE_LEFTBRACKET, 0x21, 0}, {SDL_SCANCODE_I, 0x22, 0},
    {SDL_SCANCODE_P, 0x23, 0}, {SDL_SCANCODE_RETURN, kKeyReturn, kReturnChar},
    {SDL_SCANCODE_L, 0x25, 0}, {SDL_SCANCODE_J, 0x26, 0},
    {SDL_SCANCODE_APOSTROPHE, 0x27, 0}, {SDL_SCANCODE_K, 0x28, 0},
    {SDL_SCANCODE_SEMICOLON, 0x29, 0}, {SDL_SCANCODE_BACKSLASH, 0x2A, 0},
    {SDL_SCANCODE_COMMA, 0x2B, 0}, {SDL_SCANCODE_SLASH, 0x2C, 0},
    {SDL_SCANCODE_N, 0x2D, 0}, {SDL_SCANCODE_M, 0x2E, 0}, {SDL_SCANCODE_PERIOD, 0x2F, 0},
    {SDL_SCANCODE_TAB, kKeyTab, kTabChar}, {SDL_SCANCODE_SPACE, 0x31, 0},
    {SDL_SCANCODE_GRAVE, 0x32, 0}, {SDL_SCANCODE_BACKSPACE, kKeyDelete, kBackspaceChar},
    {SDL_SCANCODE_ESCAPE, kKeyEscape, kEscapeChar},
    {SDL_SCANCODE_LGUI, 0x37, 0}, {SDL_SCANCODE_RGUI, 0x37, 0},
    {SDL_SCANCODE_LCTRL, 0x37, 0}, {SDL_SCANCODE_RCTRL, 0x37, 0},
    {SDL_SCANCODE_LSHIFT, 0x38, 0}, {SDL_SCANCODE_RSHIFT, 0x38, 0},
    {SDL_SCANCODE_CAPSLOCK, 0x39, 0},
    {SDL_SCANCODE_LALT, kKeyOption, 0}, {SDL_SCANCODE_RALT, kKeyOption, 0},
    {SDL_SCANCODE_KP_PERIOD, 0x41, 0}, {SDL_SCANCODE_KP_MULTIPLY, 0x43, 0},
    {SDL_SCANCODE_KP_PLUS, 0x45, 0}, {SDL_SCANCODE_NUMLOCKCLEAR, 0x47, 0},
    {SDL_SCANCODE_KP_DIVIDE, 0x4B, 0}, {SDL_SCANCODE_KP_ENTER, kKeyEnter, kEnterChar},
    {SDL_SCANCODE_KP_MINUS, 0x4E, 0}, {SDL_SCANCODE_KP_EQUALS, 0x51, 0},
    {SDL_SCANCODE_KP_0, 0x52, 0}, {SDL_SCANCODE_KP_1, 0x53, 0},
    {SDL_SCANCODE_KP_2, 0x54, 0}, {SDL_SCANCODE_KP_3, 0x55, 0},
    {SDL_SCANCODE_KP_4, 0x56, 0}, {SDL_SCANCODE_KP_5, 0x57, 0},
    {SDL_SCANCODE_KP_6, 0x58, 0}, {SDL_SCANCODE_KP_7, 0x59, 0},
    {SDL_SCANCODE_KP_8, 0x5B, 0}, {SDL_SCANCODE_KP_9, 0x5C, 0},
    {SDL_SCANCODE_F5, 0x60, kFunctionKeyChar}, {SDL_SCANCODE_F6, 0x61, kFunctionKeyChar},
    {SDL_SCANCODE_F7, 0x62, kFunctionKeyChar}, {SDL_SCANCODE_F3, 0x63, kFunctionKeyChar},
    {SDL_SCANCODE_F8, 0x64, kFunctionKeyChar}, {SDL_SCANCODE_F9, 0x65, kFunctionKeyChar},
    {SDL_SCANCODE_F11, 0x67, kFunctionKeyChar}, {SDL_SCANCODE_F13, 0x69, kFunctionKeyChar},
    {SDL_SCANCODE_F14, 0x6B, kFunctionKeyChar}, {SDL_SCANCODE_F10, 0x6D, kFunctionKeyChar},
    {SDL_SCANCODE_F12, 0x6F, kFunctionKeyChar}, {SDL_SCANCODE_F15, 0x71, kFunctionKeyChar},
    {SDL_SCANCODE_INSERT, 0x72, 5}, {SDL_SCANCODE_HOME, 0x73, 1},
    {SDL_SCANCODE_PAGEUP, 0x74, 11}, {SDL_SCANCODE_DELETE, 0x75, 127},
    {SDL_SCANCODE_F4, 0x76, kFunctionKeyChar}, {SDL_SCANCODE_END, 0x77, 4},
    {SDL_SCANCODE_F2, 0x78, kFunctionKeyChar}, {SDL_SCANCODE_PAGEDOWN, 0x79, 12},
    {SDL_SCANCODE_F1, kKeyF1, kFunctionKeyChar},
    {SDL_SCANCODE_LEFT, kKeyLeft, kLeftArrowChar}, {SDL_SCANCODE_RIGHT, kKeyRight, kRightArrowChar},
    {SDL_SCANCODE_DOWN, kKeyDown, kDownArrowChar}, {SDL_SCANCODE_UP, kKeyUp, kUpArrowChar},
};

// Linear scan that returns the matching row, or nullptr for an unlisted scancode, which both
// callers turn into their own "none" value.
const KeyRow *Find(SDL_Scancode sc) {
    for (const KeyRow &k : kKeys)
        if (k.sc == sc) return &k;
    return nullptr;
}

// Windows-1252 bytes 0x80 to 0x9F by their Unicode characters (0 where 1252 has none).
const uint16_t kHigh1252[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// Gives the byte for one code point, or -1 when there is none. ASCII and 0xA0 to 0xFF keep their
// value; the rest are searched in kHigh1252, where the index plus 0x80 is the byte: 0x2122 sits at
// index 25 and gives 0x99.
int To1252(uint32_t cp) {
    if (cp < 0x20 || cp == 0x7F) return -1;   // controls are keys, never text
    if (cp < 0x80) return (int)cp;
    if (cp >= 0xA0 && cp <= 0xFF) return (int)cp;
    for (int i = 0; i < 32; i++)
        if (kHigh1252[i] && kHigh1252[i] == cp) return 0x80 + i;
    // Code points 0x80 to 0x9F also end here, since the table holds none of them as a value.
    return -1;
}

}  // namespace

// Code 0 is a real key (A), so callers must compare with -1 rather than test for zero.
int KeyCodeOf(SDL_Scancode sc) {
    const KeyRow *k = Find(sc);
    return k ? k->code : -1;
}

// A result of 0 doesn't tell an unlisted key from a listed one whose character arrives as text.
int SpecialCharOf(SDL_Scancode sc) {
    const KeyRow *k = Find(sc);
    return k ? k->ch : 0;
}

// Left and right keys give the same bit, and SDL flags not tested here, such as Num Lock, are
// dropped.
uint16_t ModifiersOf(SDL_Keymod mod) {
    uint16_t m = 0;
    // Ctrl is the command key here, as on the desktops this runs on; the GUI key too.
    if (mod & (KMOD_CTRL | KMOD_GUI)) m |= cmdKey;
    if (mod & KMOD_SHIFT) m |= shiftKey;
    if (mod & KMOD_ALT) m |= optionKey;
    if (mod & KMOD_CAPS) m |= alphaLock;
    return m;
}

// The input must be zero-terminated; the output gets no terminator, so only the returned count
// marks its end. Example: E2 82 AC builds 0x2, 0x82, then 0x20AC, which To1252 turns into the
// single byte 0x80.
size_t TextTo1252(const char *utf8, unsigned char *out, size_t cap) {
    const unsigned char *s = (const unsigned char *)utf8;
    size_t n = 0;
    // Each pass writes at most one byte, so this one check keeps the output within cap; a cap of 0
    // writes nothing.
    while (*s && n < cap) {
        uint32_t cp;
        int more;
        if (*s < 0x80) { cp = *s; more = 0; }
        else if ((*s & 0xE0) == 0xC0) { cp = *s & 0x1F; more = 1; }
        else if ((*s & 0xF0) == 0xE0) { cp = *s & 0x0F; more = 2; }
        else if ((*s & 0xF8) == 0xF0) { cp = *s & 0x07; more = 3; }
        else { s++; continue; }   // a stray continuation byte or worse
        s++;
        bool ok = true;
        for (int i = 0; i < more; i++) {
            // The terminating zero fails this test too, so a sequence cut off by the end of the
            // string never reads past it.
            if ((*s & 0xC0) != 0x80) { ok = false; break; }   // cut short: resync here
            cp = (cp << 6) | (*s & 0x3F);
            s++;
        }
        // s already stands on the byte that broke the sequence, which is then read as a new start:
        // C3 41 drops C3 and keeps 41.
        if (!ok) continue;
        int b = To1252(cp);
        if (b >= 0) out[n++] = (unsigned char)b;
    }
    return n;
}

}  // namespace zpsdl
