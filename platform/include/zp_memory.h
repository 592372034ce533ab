// Relocatable blocks behind 32-bit handles, fixed blocks, and 32-bit address tokens.
//
// A Handle is a 32-bit token that the layer maps to a master pointer, so that records
// with 32-bit slots (index entries, the engine's parameter block) can hold one.
// HDeref(h) gives the block's current address; it stays valid until the block is
// resized or disposed. A locked block never moves: SetHandleSize on a locked block
// that must grow fails with memLockedErr unless it can grow in place. A disposed or
// never-issued handle is refused (nilHandleErr, nullptr), never followed; sizes below 0
// or above 1 GiB fail with memFullErr.
#pragma once
#include "zp_types.h"

Handle NewHandle(int32_t size);          // zero-filled; 0 and MemError() = memFullErr on failure
Handle NewHandleClear(int32_t size);
void DisposeHandle(Handle h);            // 0 is ignored
int32_t GetHandleSize(Handle h);         // 0 and MemError() = nilHandleErr for a bad handle
void SetHandleSize(Handle h, int32_t size);  // status in MemError()
void *HDeref(Handle h);                  // current address (a zero-size block has one too), nullptr for a bad handle
// SetHandleSize, then the block's address, in one call for a caller that resizes a
// block for every one of many uses: the address after the resize, or nullptr when it
// failed (the block unchanged); MemError() says why either way.
void *SetHandleSizeAndDeref(Handle h, int32_t size);
void HLock(Handle h);
void HUnlock(Handle h);
int8_t HGetState(Handle h);              // bit 0x80 = locked
void HSetState(Handle h, int8_t state);
OSErr MemError(void);                    // status of the last memory operation
bool IsValidHandle(Handle h);
// Handles not yet disposed of: for tests and fuzzing, which check that a piece of work
// gives back every block it made.
int32_t LiveHandleCount(void);

// Handle holding a copy of size bytes at data (0 on failure).
Handle NewHandleFrom(const void *data, int32_t size);

void *NewPtr(int32_t size);              // zero-filled fixed block, nullptr on failure
void DisposePtr(void *p);

// Address tokens: an address or routine that must travel in a 32-bit slot.
// A token stays valid until released; the same address always gets the same token.
uint32_t AddressToToken(const void *address);   // 0 for nullptr
void *TokenToAddress(uint32_t token);            // nullptr for 0 or an unknown token
void ReleaseToken(uint32_t token);
