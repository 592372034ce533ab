// Relocatable blocks behind 32-bit handles, and fixed blocks.
//
// A handle packs a slot number (low 22 bits) and the slot's generation (high 10
// bits). Every dispose bumps the generation, and freed slots are reused oldest first,
// so a stale handle names a slot whose generation has moved on and is refused with
// nilHandleErr instead of reaching someone else's block (a slot would have to be
// reused 1,023 times before an old handle of it could match again). A block keeps a little room
// beyond its size; growing past that room moves it to a fresh allocation (the old
// address is freed at once, so a pointer kept across a resize is caught by the address
// sanitizer rather than silently reading old bytes).
#include "layer_state.h"
#include "zp_memory.h"
#include "zp_fault.h"

#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

namespace {

constexpr uint32_t kSlotBits = 22;
constexpr uint32_t kSlotMask = (1u << kSlotBits) - 1;
constexpr uint32_t kGenMask = (1u << (32 - kSlotBits)) - 1;
constexpr int32_t kMaxBlock = 1 << 30;   // larger requests are refused as absurd
constexpr int8_t kLockedBit = (int8_t)0x80;

int32_t RoomFor(int32_t size) {
    // Some room to grow in place, without doubling big blocks.
    int64_t room = (int64_t)size + size / 8 + 16;
    room = (room + 15) & ~(int64_t)15;
    if (room > kMaxBlock) room = kMaxBlock;
    return (int32_t)room;
}

HeapSlot *Find(HeapState &heap, Handle h) {
    uint32_t index = h & kSlotMask;
    uint32_t gen = h >> kSlotBits;
    if (index == 0 || index >= heap.slots.size()) return nullptr;
    HeapSlot &s = heap.slots[index];
    if (s.data == nullptr || s.gen != gen) return nullptr;
    return &s;
}

Handle Allocate(const void *from, int32_t size) {
    HeapState &heap = Layer().heap;
    std::lock_guard<std::mutex> guard(heap.lock);
    if (size < 0 || size > kMaxBlock) {
        heap.lastError = memFullErr;
        return 0;
    }
    OSErr injected = FaultNext(kFaultAlloc);
    if (injected != noErr) {
        heap.lastError = injected;
        return 0;
    }
    int32_t room = RoomFor(size);
    unsigned char *data = (unsigned char *)calloc(1, (size_t)room);
    if (data == nullptr) {
        heap.lastError = memFullErr;
        return 0;
    }
    if (from != nullptr && size > 0) memcpy(data, from, (size_t)size);
    uint32_t index;
    if (!heap.freeSlots.empty()) {
        index = heap.freeSlots.front();
        heap.freeSlots.pop_front();
    } else if (heap.slots.size() <= kSlotMask) {
        index = (uint32_t)heap.slots.size();
        heap.slots.emplace_back();
    } else {
        free(data);
        heap.lastError = memFullErr;
        return 0;
    }
    HeapSlot &s = heap.slots[index];
    s.data = data;
    s.size = size;
    s.capacity = room;
    s.locked = false;
    heap.lastError = noErr;
    return ((uint32_t)s.gen << kSlotBits) | index;
}

}  // namespace

Handle NewHandle(int32_t size) { return Allocate(nullptr, size); }

Handle NewHandleClear(int32_t size) { return Allocate(nullptr, size); }

Handle NewHandleFrom(const void *data, int32_t size) { return Allocate(data, size); }

void DisposeHandle(Handle h) {
    if (h == 0) return;
    HeapState &heap = Layer().heap;
    std::lock_guard<std::mutex> guard(heap.lock);
    HeapSlot *s = Find(heap, h);
    if (s == nullptr) {
        heap.lastError = nilHandleErr;
        return;
    }
    free(s->data);
    s->data = nullptr;
    s->size = s->capacity = 0;
    s->locked = false;
    // Generation 0 is skipped so that no live handle of slot 1 is ever small.
    s->gen = (uint16_t)((s->gen + 1) & kGenMask);
    if (s->gen == 0) s->gen = 1;
    heap.freeSlots.push_back(h & kSlotMask);
    heap.lastError = noErr;
}

int32_t GetHandleSize(Handle h) {
    HeapState &heap = Layer().heap;
    std::lock_guard<std::mutex> guard(heap.lock);
    HeapSlot *s = Find(heap, h);
    if (s == nullptr) {
        heap.lastError = nilHandleErr;
        return 0;
    }
    heap.lastError = noErr;
    return s->size;
}

namespace {

// SetHandleSize under the heap's lock: the block's address after it, or nullptr when
// it failed, with lastError set either way.
unsigned char *Resize(HeapState &heap, Handle h, int32_t size) {
    HeapSlot *s = Find(heap, h);
    if (s == nullptr) {
        heap.lastError = nilHandleErr;
        return nullptr;
    }
    if (size < 0 || size > kMaxBlock) {
        heap.lastError = memFullErr;
        return nullptr;
    }
    if (size > s->size) {
        OSErr injected = FaultNext(kFaultAlloc);
        if (injected != noErr) {
            heap.lastError = injected;
            return nullptr;
        }
    }
    if (size <= s->capacity) {
        // Fits where it is; bytes past the old size read as zero, as after NewHandle.
        if (size > s->size) memset(s->data + s->size, 0, (size_t)(size - s->size));
        s->size = size;
        heap.lastError = noErr;
        return s->data;
    }
    if (s->locked) {
        heap.lastError = memLockedErr;
        return nullptr;
    }
    int32_t room = RoomFor(size);
    unsigned char *data = (unsigned char *)calloc(1, (size_t)room);
    if (data == nullptr) {
        heap.lastError = memFullErr;
        return nullptr;
    }
    memcpy(data, s->data, (size_t)s->size);
    free(s->data);
    s->data = data;
    s->size = size;
    s->capacity = room;
    heap.lastError = noErr;
    return data;
}

}  // namespace

void SetHandleSize(Handle h, int32_t size) {
    HeapState &heap = Layer().heap;
    std::lock_guard<std::mutex> guard(heap.lock);
    Resize(heap, h, size);
}

void *SetHandleSizeAndDeref(Handle h, int32_t size) {
    HeapState &heap = Layer().heap;
    std::lock_guard<std::mutex> guard(heap.lock);
    return Resize(heap, h, size);
}

void *HDeref(Handle h) {
    HeapState &heap = Layer().heap;
    std::lock_guard<std::mutex> guard(heap.lock);
    HeapSlot *s = Find(heap, h);
    return s != nullptr ? s->data : nullptr;
}

void HLock(Handle h) {
    HeapState &heap = Layer().heap;
    std::lock_guard<std::mutex> guard(heap.lock);
    HeapSlot *s = Find(heap, h);
    if (s != nullptr) s->locked = true;
    heap.lastError = s != nullptr ? noErr : nilHandleErr;
}

void HUnlock(Handle h) {
    HeapState &heap = Layer().heap;
    std::lock_guard<std::mutex> guard(heap.lock);
    HeapSlot *s = Find(heap, h);
    if (s != nullptr) s->locked = false;
    heap.lastError = s != nullptr ? noErr : nilHandleErr;
}

int8_t HGetState(Handle h) {
    HeapState &heap = Layer().heap;
    std::lock_guard<std::mutex> guard(heap.lock);
    HeapSlot *s = Find(heap, h);
    heap.lastError = s != nullptr ? noErr : nilHandleErr;
    return (s != nullptr && s->locked) ? kLockedBit : 0;
}

void HSetState(Handle h, int8_t state) {
    HeapState &heap = Layer().heap;
    std::lock_guard<std::mutex> guard(heap.lock);
    HeapSlot *s = Find(heap, h);
    if (s != nullptr) s->locked = (state & kLockedBit) != 0;
    heap.lastError = s != nullptr ? noErr : nilHandleErr;
}

OSErr MemError(void) {
    HeapState &heap = Layer().heap;
    std::lock_guard<std::mutex> guard(heap.lock);
    return heap.lastError;
}

bool IsValidHandle(Handle h) {
    HeapState &heap = Layer().heap;
    std::lock_guard<std::mutex> guard(heap.lock);
    return Find(heap, h) != nullptr;
}

int32_t LiveHandleCount(void) {
    HeapState &heap = Layer().heap;
    std::lock_guard<std::mutex> guard(heap.lock);
    int32_t live = 0;
    for (const HeapSlot &s : heap.slots) live += s.data != nullptr;
    return live;
}

void *NewPtr(int32_t size) {
    HeapState &heap = Layer().heap;
    std::lock_guard<std::mutex> guard(heap.lock);
    if (size < 0 || size > kMaxBlock) {
        heap.lastError = memFullErr;
        return nullptr;
    }
    OSErr injected = FaultNext(kFaultAlloc);
    if (injected != noErr) {
        heap.lastError = injected;
        return nullptr;
    }
    // A zero-size block still gets an address of its own.
    void *p = calloc(1, size > 0 ? (size_t)size : 1);
    heap.lastError = p != nullptr ? noErr : memFullErr;
    return p;
}

void DisposePtr(void *p) {
    free(p);
    HeapState &heap = Layer().heap;
    std::lock_guard<std::mutex> guard(heap.lock);
    heap.lastError = noErr;
}
