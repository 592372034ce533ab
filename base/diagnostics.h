// Developer diagnostics: texts for the debug output, never for the operator.
#pragma once
#include "zp_types.h"

// Writes the text unchanged, with no line end added.
void DebugText(const char *text);
// A counted string, written without its length byte.
void DebugText(ConstStringPtr text);
// True when the low 16 bits of result are 0, and then writes nothing; otherwise writes
// "<label>:<status>" (e.g. "FSOpen:-43") and returns false.
bool CheckOSErr(int32_t result, const char *label);
