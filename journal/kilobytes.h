// The memory sizes the analysis shows the operator.
#pragma once
#include "zp_types.h"

// A size in kilobytes as text: empty for 0; below 1024 the number and string 3 of
// kFileStrings; from 1024 the whole megabytes, a period, the tenths rounded down, and
// its string 4 (1075 KB gives "1.0" and the unit). text is a 256-byte buffer.
void FormatKilobytes(uint32_t kilobytes, StringPtr text);
