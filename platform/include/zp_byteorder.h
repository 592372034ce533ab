// In-place byte-order reversal of single values and arrays.
#pragma once
#include "zp_types.h"

void Swap16(void *value);
void Swap32(void *value);
void Swap16Array(void *data, int32_t byteCount);   // byteCount / 2 values; an odd byte stays
void Swap32Array(void *data, int32_t byteCount);   // byteCount / 4 values; a remainder stays
uint16_t ReadBE16(const void *p);
uint32_t ReadBE32(const void *p);
void WriteBE16(void *p, uint16_t v);
void WriteBE32(void *p, uint32_t v);
