// Natural order of names (see name_order.h).
#include "name_order.h"

#include <string.h>

namespace zpui {

namespace {

bool Digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

int CompareNames(const char *a, size_t alength, const char *b, size_t blength) {
    size_t i = 0, j = 0;
    while (i < alength && j < blength) {
        if (Digit(a[i]) && Digit(b[j])) {
            const size_t ai = i, bj = j;
            while (i < alength && a[i] == '0') i++;
            while (j < blength && b[j] == '0') j++;
            const size_t as = i, bs = j;
            while (i < alength && Digit(a[i])) i++;
            while (j < blength && Digit(b[j])) j++;
            // Without their leading zeros, the longer run is the larger number; runs of
            // one length compare digit by digit.
            if (i - as != j - bs) return i - as < j - bs ? -1 : 1;
            if (const int c = memcmp(a + as, b + bs, i - as)) return c < 0 ? -1 : 1;
            if (as - ai != bs - bj) return as - ai < bs - bj ? -1 : 1;
            continue;
        }
        const unsigned char x = (unsigned char)a[i], y = (unsigned char)b[j];
        if (x != y) return x < y ? -1 : 1;
        i++;
        j++;
    }
    if (i < alength) return 1;
    if (j < blength) return -1;
    return 0;
}

}  // namespace zpui
