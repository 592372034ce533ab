// The calling conventions between the engine and a plug-in module. Addresses and
// routines that cross in a 32-bit slot travel as address tokens (zp_memory.h).
//
// Engine records read by ZyPack (native order):
//   initialisation record (selectors -1, -200): u32 token of the EngineEntryProc at offset 12
//   area-event record (selector 1): u32 token of a 16-byte event record at offset 0
//                                   (what i16 @0, message i32 @2, when i32 @6, where
//                                   Point @10, modifiers u16 @14), u32 token of a Rect at 4
// The parameter block (1,484 bytes, caller-owned, not cleared) offsets:
//   4 handle (u32), 10 counted string, 266 i32, 270 i16 result, 272 i32, 276 i32,
//   280 i32, 310 counted string.
#pragma once
#include "zp_types.h"

extern "C" {
typedef void (*EngineEntryProc)(int32_t selector, void *block);
typedef void (*ZyPackProc)(int32_t selector, void *param, void *reserved, int32_t *result);
typedef void (*RunRoutineProc)(void);
}

enum { kEngineParamBlockSize = 1484 };
