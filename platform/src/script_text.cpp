// The quoted texts of operator scripts, written and read (see zp_script_text.h).
#include "zp_script_text.h"

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Appends one byte when there is room for it and the NUL after it; counts it always.
void Put(char c, char *out, size_t room, size_t *n) {
    // With room 8 the last byte stored here is out[6], which leaves out[7] for the NUL; with room
    // 0 out is never touched.
    if (*n + 1 < room) out[*n] = c;
    (*n)++;
}

}  // namespace

// Returns the full quoted length without the NUL even when out is too small, so a result of room
// or more means the text was cut. Zero can only mean a NUL in the text, as an empty text still
// gives two quotes.
size_t QuoteScriptText(const char *text, size_t length, char *out, size_t room) {
    static const char kHex[] = "0123456789ABCDEF";
    for (size_t i = 0; i < length; i++)
        if (text[i] == 0) {
            if (room > 0) out[0] = 0;
            return 0;
        }
    size_t n = 0;
    Put('"', out, room, &n);
    for (size_t i = 0; i < length; i++) {
        // Unsigned, because where char is signed a byte from 0x80 up would be negative, pass the c
        // < 0x20 test and index kHex before its start.
        const unsigned char c = (unsigned char)text[i];
        const char *escape = c == '"' ? "\\\"" : c == '\\' ? "\\\\" : c == '\n' ? "\\n" : c == '\r' ? "\\r"
                                                                   : c == '\t' ? "\\t" : nullptr;
        if (escape) {
            Put(escape[0], out, room, &n);
            Put(escape[1], out, room, &n);
        } else if (c < 0x20 || c == 0x7F) {
            // Every other control character in a form a line of text can carry.
            Put('\\', out, room, &n);
            Put('x', out, room, &n);
            Put(kHex[c >> 4], out, room, &n);
            Put(kHex[c & 15], out, room, &n);
        } else {
            Put((char)c, out, room, &n);
        }
    }
    Put('"', out, room, &n);
    if (room > 0) out[n < room ? n : room - 1] = 0;
    return n;
}

// Returns the bytes read, both quotes included, or 0 on failure; *textLength then stays 0, though
// out may hold a part. No NUL is added to out.
size_t ReadScriptText(const char *s, size_t length, char *out, size_t room, size_t *textLength) {
    *textLength = 0;
    if (length == 0 || s[0] != '"') return 0;
    size_t n = 0;
    for (size_t i = 1; i < length; i++) {
        char c = s[i];
        if (c == '"') {
            *textLength = n;
            return i + 1;
        }
        if (c == 0) return 0;
        if (c == '\\') {
            if (i + 1 >= length) return 0;
            const char e = s[++i];
            if (e == '"' || e == '\\') c = e;
            else if (e == 'n') c = '\n';
            else if (e == 'r') c = '\r';
            else if (e == 't') c = '\t';
            else if (e == 'x') {
                // Here i is on the x: \x41 gives hi 4 and lo 1, so 4 * 16 + 1 = 65.
                const int hi = i + 2 < length ? HexDigit(s[i + 1]) : -1, lo = hi >= 0 ? HexDigit(s[i + 2]) : -1;
                // \x00 is refused like a raw NUL, so the text read never holds one.
                if (lo < 0 || (hi == 0 && lo == 0)) return 0;
                c = (char)(hi * 16 + lo);
                i += 2;
            } else {
                return 0;
            }
        }
        if (n >= room) return 0;
        out[n++] = c;
    }
    // The input ended before a closing quote.
    return 0;
}
