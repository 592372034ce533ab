// The open-addressed set of record numbers (see recnum_set.h): linear probing, and an
// erase that moves the following slots of its run back, so no slot is ever marked
// deleted and a lookup stops at the first free slot.
#include "recnum_set.h"

namespace zy {

namespace {

constexpr int32_t kFree = INT32_MIN;

// Record numbers are mostly consecutive: Fibonacci hashing spreads them over the table
// (the product's high bits, which every bit of the number moves).
size_t Home(int32_t r, size_t mask) {
    return static_cast<size_t>((static_cast<uint32_t>(r) * 0x9E3779B97F4A7C15ull) >> 29) & mask;
}

// The slot holding r, or the free slot where it would go.
size_t Find(const std::vector<RecnumSet::Slot> &slots, int32_t r) {
    const size_t mask = slots.size() - 1;
    size_t i = Home(r, mask);
    while (slots[i].key != kFree && slots[i].key != r) i = (i + 1) & mask;
    return i;
}

void Grow(RecnumSet *s) {
    std::vector<RecnumSet::Slot> old;
    old.swap(s->slots);
    s->slots.assign(old.empty() ? 64 : old.size() * 2, RecnumSet::Slot{kFree, 0});
    for (const RecnumSet::Slot &o : old)
        if (o.key != kFree) s->slots[Find(s->slots, o.key)] = o;
}

// Where items[at] is recorded, now that it moved to `at`.
void Moved(RecnumSet *s, int32_t r, uint32_t at) {
    if (r == kFree) {
        s->minAt = at;
        return;
    }
    s->slots[Find(s->slots, r)].at = at;
}

}  // namespace

bool RecnumSet::Contains(int32_t r) const {
    if (r == kFree) return hasMin;
    return !slots.empty() && slots[Find(slots, r)].key == r;
}

void RecnumSet::Insert(int32_t r) {
    const uint32_t at = static_cast<uint32_t>(items.size());
    if (r == kFree) {
        if (hasMin) return;
        hasMin = true;
        minAt = at;
        items.push_back(r);
        return;
    }
    // At most half full (the minimum's number does not count: it has no slot).
    if ((items.size() + 1) * 2 > slots.size()) Grow(this);
    const size_t i = Find(slots, r);
    if (slots[i].key == r) return;
    slots[i] = Slot{r, at};
    items.push_back(r);
}

void RecnumSet::Erase(int32_t r) {
    uint32_t at;
    if (r == kFree) {
        if (!hasMin) return;
        hasMin = false;
        at = minAt;
    } else {
        if (slots.empty()) return;
        const size_t mask = slots.size() - 1;
        size_t i = Find(slots, r);
        if (slots[i].key != r) return;
        at = slots[i].at;
        // Each later slot of the run whose home is not between the hole and itself
        // moves back into the hole.
        for (size_t j = (i + 1) & mask; slots[j].key != kFree; j = (j + 1) & mask) {
            const size_t home = Home(slots[j].key, mask);
            const bool stays = i <= j ? (i < home && home <= j) : (i < home || home <= j);
            if (stays) continue;
            slots[i] = slots[j];
            i = j;
        }
        slots[i].key = kFree;
    }
    const int32_t last = items.back();
    items.pop_back();
    if (at != items.size()) {
        items[at] = last;
        Moved(this, last, at);
    }
}

}  // namespace zy
