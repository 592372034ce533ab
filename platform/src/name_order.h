// The order in which the layer's dialogs list names: natural order, in which a run of
// digits counts as the number it writes, so that the volumes of a backup come as an
// operator counts them (shop.2.zyib before shop.10.zyib) and not as their bytes sort.
#pragma once
#include <stddef.h>

#include <string>

namespace zpui {

// Negative, 0 or positive as a comes before, with or after b. Runs of the ASCII digits
// compare by their value, and at equal value the one with fewer leading zeros first
// ("7" before "07"); every other byte compares by its value, so names that hold no
// digits keep their plain byte order. Only equal names compare 0: the order is total.
int CompareNames(const char *a, size_t alength, const char *b, size_t blength);

inline bool NameBefore(const std::string &a, const std::string &b) {
    return CompareNames(a.data(), a.size(), b.data(), b.size()) < 0;
}

}  // namespace zpui
