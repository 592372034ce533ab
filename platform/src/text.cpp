// Text services: Windows-1252 <-> UTF-8 for names and text files, byte classes of
// Shift-JIS text, and the system script.
//
// The five bytes that Windows-1252 leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) go
// to the C1 control characters of the same number and back, so that every byte string
// survives a round trip; a file name holding one still names the same file.
#include "layer_state.h"
#include "zp_text.h"

#include <cstdlib>

namespace {

// Code points of 0x80..0x9F; the undefined bytes keep their own number.
const uint16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

uint32_t CodePointOf(unsigned char b) { return (b >= 0x80 && b < 0xA0) ? kHigh[b - 0x80] : b; }

// The 8-bit form of a code point, or '?' when it has none.
unsigned char ByteOf(uint32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return (unsigned char)cp;
    for (int i = 0; i < 32; i++)
        if (kHigh[i] == cp) return (unsigned char)(0x80 + i);
    return '?';
}

int32_t ToUtf8(const unsigned char *src, int32_t length, unsigned char *dst, int32_t dstSize) {
    int32_t out = 0;
    for (int32_t i = 0; i < length; i++) {
        uint32_t cp = CodePointOf(src[i]);
        unsigned char enc[3];
        int n;
        if (cp < 0x80) {
            enc[0] = (unsigned char)cp;
            n = 1;
        } else if (cp < 0x800) {
            enc[0] = (unsigned char)(0xC0 | (cp >> 6));
            enc[1] = (unsigned char)(0x80 | (cp & 0x3F));
            n = 2;
        } else {
            enc[0] = (unsigned char)(0xE0 | (cp >> 12));
            enc[1] = (unsigned char)(0x80 | ((cp >> 6) & 0x3F));
            enc[2] = (unsigned char)(0x80 | (cp & 0x3F));
            n = 3;
        }
        if (out > dstSize - n) return -1;
        for (int k = 0; k < n; k++) dst[out++] = enc[k];
    }
    return out;
}

// Decodes one well-formed UTF-8 sequence at src[i]; returns its length, or 0 when the
// byte there does not start one (the byte then stands for a '?').
int DecodeOne(const unsigned char *src, int32_t length, int32_t i, uint32_t *cp) {
    unsigned char b = src[i];
    int n;
    uint32_t v, min;
    if (b < 0x80) {
        *cp = b;
        return 1;
    } else if ((b & 0xE0) == 0xC0) {
        n = 2, v = b & 0x1F, min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        n = 3, v = b & 0x0F, min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        n = 4, v = b & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (length - i < n) return 0;
    for (int k = 1; k < n; k++) {
        if ((src[i + k] & 0xC0) != 0x80) return 0;
        v = (v << 6) | (src[i + k] & 0x3F);
    }
    if (v < min || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
    *cp = v;
    return n;
}

// Never writes more bytes than it has read, so dst may be src.
int32_t FromUtf8(const unsigned char *src, int32_t length, unsigned char *dst, int32_t dstSize) {
    int32_t out = 0;
    int32_t i = 0;
    while (i < length) {
        uint32_t cp = 0;
        int n = DecodeOne(src, length, i, &cp);
        if (out >= dstSize) return -1;
        dst[out++] = n > 0 ? ByteOf(cp) : (unsigned char)'?';
        i += n > 0 ? n : 1;
    }
    return out;
}

// The exact Windows-1252 byte of a character, false when it has none (the C1 controls
// that stand for the five undefined bytes are no characters of the set).
bool ExactByteOf(uint32_t cp, unsigned char *b) {
    if (cp >= 0x80 && cp < 0xA0) return false;
    unsigned char v = ByteOf(cp);
    if (v == '?' && cp != '?') return false;
    *b = v;
    return true;
}

bool IsLeadByte(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

}  // namespace

int32_t ConvertText(const unsigned char *src, int32_t length, unsigned char *dst, int32_t dstSize, int16_t mode) {
    if (length < 0 || dstSize < 0 || (length > 0 && (src == nullptr || dst == nullptr))) return -1;
    if (mode == kTextToFile) return ToUtf8(src, length, dst, dstSize);
    if (mode == kTextFromFile) return FromUtf8(src, length, dst, dstSize);
    return -1;
}

int32_t ConvertTextExact(const unsigned char *src, int32_t length, unsigned char *dst, int32_t dstSize,
                         uint32_t *badChar) {
    if (length < 0 || dstSize < 0 || (length > 0 && (src == nullptr || dst == nullptr))) return -1;
    int32_t out = 0;
    for (int32_t i = 0; i < length;) {
        uint32_t cp = 0;
        int n = DecodeOne(src, length, i, &cp);
        unsigned char b;
        if (n == 0 || !ExactByteOf(cp, &b)) {
            if (badChar) *badChar = n == 0 ? kNotUtf8 : cp;
            return -2;
        }
        if (out >= dstSize) return -1;
        dst[out++] = b;
        i += n;
    }
    return out;
}

int32_t ConvertTextInPlace(unsigned char *text, int32_t length, int16_t mode) {
    if (length < 0 || (length > 0 && text == nullptr)) return -1;
    if (mode == kTextFromFile) return FromUtf8(text, length, text, length);
    if (mode == kTextToFile) {
        // Only pure ASCII keeps its length; anything else would overrun a buffer whose
        // size we do not know, so it is refused and left as it is.
        for (int32_t i = 0; i < length; i++)
            if (text[i] >= 0x80) return -1;
        return length;
    }
    return -1;
}

int16_t CharacterByteType(const unsigned char *text, int16_t offset) {
    if (text == nullptr || offset < 0 || GetScriptVariable(smSysScript) != 1) return 0;
    // Only a walk from the start tells a second byte from a first one.
    int32_t i = 0;
    while (i < offset) i += IsLeadByte(text[i]) ? 2 : 1;
    if (i > offset) return 1;
    return IsLeadByte(text[offset]) ? -1 : 0;
}

int32_t GetScriptVariable(int16_t selector) {
    if (selector != smSysScript) return 0;
    if (Layer().text.script < 0) {
        const char *env = getenv("ZY_SYSTEM_SCRIPT");
        Layer().text.script = (env != nullptr && atoi(env) == 1) ? 1 : 0;
    }
    return Layer().text.script;
}

void SetSystemScript(int16_t script) { Layer().text.script = script == 1 ? 1 : 0; }
