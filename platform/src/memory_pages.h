// Where the bytes of a block come from: the C library's heap, or, for the largest
// blocks, pages mapped from the system on a huge-page boundary.
#pragma once
#include <cstddef>

// Blocks with at least this much room are mapped. A walk that builds an index of
// millions of entries touches every page of it once: backed by huge pages where the
// system offers them, that costs one fault per 2 MiB instead of one per 4 KiB.
constexpr size_t kMappedBlockRoom = (size_t)2 << 20;

// room bytes, all zero, and *mapped set when they were mapped (room then being rounded
// up to a multiple of kMappedBlockRoom, which *room receives). nullptr when there is no
// memory. Under the address sanitizer every block comes from the heap, where it can
// watch it.
unsigned char *AllocateBlockBytes(size_t *room, bool *mapped);

// Gives back what AllocateBlockBytes gave, with the room and flag it said.
void FreeBlockBytes(unsigned char *data, size_t room, bool mapped);
