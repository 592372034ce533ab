// Operations on FilePos64, the 64-bit operation counts of journals and databases,
// kept as a signed high half and an unsigned low half.
#include "journal/journal_format.h"

// -1, 0 or 1: high halves as signed, then low halves as unsigned.
static int ComparePos64(const FilePos64 *a, const FilePos64 *b)
{
    if (a->hi != b->hi)
        return a->hi < b->hi ? -1 : 1;
    if (a->lo != b->lo)
        return a->lo < b->lo ? -1 : 1;
    return 0;
}

void Pos64Clear(FilePos64 *a)
{
    a->hi = 0;
    a->lo = 0;
}

bool Pos64IsZero(const FilePos64 *a)
{
    return a->hi == 0 && a->lo == 0;
}

bool Pos64Equal(const FilePos64 *a, const FilePos64 *b)
{
    return a->hi == b->hi && a->lo == b->lo;
}

bool Pos64Greater(const FilePos64 *a, const FilePos64 *b)
{
    return ComparePos64(a, b) > 0;
}

bool Pos64GreaterEq(const FilePos64 *a, const FilePos64 *b)
{
    return ComparePos64(a, b) >= 0;
}

bool Pos64Less(const FilePos64 *a, const FilePos64 *b)
{
    return ComparePos64(a, b) < 0;
}

bool Pos64LessEq(const FilePos64 *a, const FilePos64 *b)
{
    return ComparePos64(a, b) <= 0;
}

void Pos64Add(FilePos64 *a, uint32_t n)
{
    uint32_t lo = a->lo + n;   // unsigned: wraps modulo 2^32
    if (lo < a->lo)
        // The carry goes through unsigned arithmetic, so a high half at INT32_MAX wraps
        // like the 64-bit two's-complement number it is part of instead of overflowing.
        a->hi = (int32_t)((uint32_t)a->hi + 1u);
    a->lo = lo;
}
