// The few Windows calls the module names, answered by the layer.
#pragma once
#include "zp_types.h"

extern "C" {
void OutputDebugStringA(const char *text);   // to the debug sink
uint32_t GetVersion(void);                   // a version word of a current system
}
