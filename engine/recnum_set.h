// The record numbers a table holds, as a set with random access: the workloads pick a
// record at random from `items`, and every operation asks whether its record exists.
// Tables hold millions of records and an integration asks once per action, so the
// set is an open-addressed table of (number, place in items) pairs in one block,
// where a lookup touches one or two cache lines, rather than a node per number.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zy {

struct RecnumSet {
    // Every number in the set, in no particular order (an erase moves the last one
    // into the erased one's place).
    std::vector<int32_t> items;

    bool Contains(int32_t r) const;
    // Adds r (nothing when it is there already).
    void Insert(int32_t r);
    // Takes r out (nothing when it is not there).
    void Erase(int32_t r);

    // The table behind Contains: slots of (key, place in items); a power of two long,
    // at most half full. INT32_MIN marks a free slot, so that number itself is kept
    // beside the table.
    struct Slot {
        int32_t key;
        uint32_t at;
    };
    std::vector<Slot> slots;
    bool hasMin = false;
    uint32_t minAt = 0;
};

}  // namespace zy
