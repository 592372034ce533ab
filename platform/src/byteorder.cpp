// Byte-order reversal of values and arrays in place, and big-endian access to bytes
// that may lie at any alignment.
#include "zp_byteorder.h"

#include <cstring>

// Works on single bytes, so value may lie at any alignment; 12 34 becomes 34 12, and a second call
// restores it.
void Swap16(void *value) {
    unsigned char *b = (unsigned char *)value;
    unsigned char t = b[0];
    b[0] = b[1];
    b[1] = t;
}

void Swap32(void *value) {
    unsigned char *b = (unsigned char *)value;
    unsigned char t0 = b[0], t1 = b[1];
    b[0] = b[3];
    b[1] = b[2];
    b[2] = t1;
    b[3] = t0;
}

// The test i + 1 < byteCount leaves an odd last byte alone: 5 bytes swap two pairs. Zero or less
// does nothing.
void Swap16Array(void *data, int32_t byteCount) {
    unsigned char *b = (unsigned char *)data;
    for (int32_t i = 0; i + 1 < byteCount; i += 2) Swap16(b + i);
}

// A tail shorter than four bytes stays as it is: of 10 bytes, the last two are untouched.
void Swap32Array(void *data, int32_t byteCount) {
    unsigned char *b = (unsigned char *)data;
    for (int32_t i = 0; i + 3 < byteCount; i += 4) Swap32(b + i);
}

uint16_t ReadBE16(const void *p) {
    const unsigned char *b = (const unsigned char *)p;
    return (uint16_t)((b[0] << 8) | b[1]);
}

// The casts come before the shifts because a byte of 0x80 or more, promoted to int, would be
// shifted into the sign bit.
uint32_t ReadBE32(const void *p) {
    const unsigned char *b = (const unsigned char *)p;
    return ((uint32_t)b[0] << 24) | ((uint32_t)b[1] << 16) | ((uint32_t)b[2] << 8) | b[3];
}

void WriteBE16(void *p, uint16_t v) {
    unsigned char *b = (unsigned char *)p;
    b[0] = (unsigned char)(v >> 8);
    b[1] = (unsigned char)v;
}

void WriteBE32(void *p, uint32_t v) {
    unsigned char *b = (unsigned char *)p;
    b[0] = (unsigned char)(v >> 24);
    b[1] = (unsigned char)(v >> 16);
    b[2] = (unsigned char)(v >> 8);
    b[3] = (unsigned char)v;
}
