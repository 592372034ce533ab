// The bytes behind relocatable blocks: the heap for most, mapped pages for the largest.
#include "memory_pages.h"

#include <cstdint>
#include <cstdlib>
#include <sys/mman.h>

#if defined(__SANITIZE_ADDRESS__)
#define ZY_HEAP_ONLY 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZY_HEAP_ONLY 1
#endif
#endif

namespace {

// room bytes at an address that is a multiple of kMappedBlockRoom: more is mapped, and
// what lies before and after the aligned part is given back at once.
unsigned char *MapAligned(size_t room) {
    const size_t align = kMappedBlockRoom;
    size_t span = room + align;
    void *p = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    uintptr_t start = (uintptr_t)p;
    uintptr_t aligned = (start + align - 1) & ~(uintptr_t)(align - 1);
    if (aligned > start) munmap(p, aligned - start);
    uintptr_t end = start + span;
    if (end > aligned + room) munmap((void *)(aligned + room), end - (aligned + room));
#ifdef MADV_HUGEPAGE
    // Advice only: where the system has no huge pages the block is mapped all the same.
    madvise((void *)aligned, room, MADV_HUGEPAGE);
#endif
    return (unsigned char *)aligned;
}

}  // namespace

unsigned char *AllocateBlockBytes(size_t *room, bool *mapped) {
    *mapped = false;
#ifndef ZY_HEAP_ONLY
    if (*room >= kMappedBlockRoom) {
        size_t rounded = (*room + kMappedBlockRoom - 1) & ~(kMappedBlockRoom - 1);
        unsigned char *data = MapAligned(rounded);
        if (data != nullptr) {
            *room = rounded;
            *mapped = true;
            return data;
        }
    }
#endif
    return (unsigned char *)calloc(1, *room);
}

void FreeBlockBytes(unsigned char *data, size_t room, bool mapped) {
    if (data == nullptr) return;
    if (mapped)
        munmap(data, room);
    else
        free(data);
}
