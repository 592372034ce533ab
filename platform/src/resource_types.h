// The layer's own resource types: which types the layer converts itself instead of
// handing them to a file's registered converter, and how.
#pragma once
#include "zp_resources.h"

// True when the layer handles this type itself; *proc is then its converter, or
// nullptr for a type stored as bytes (no conversion).
bool FindStandardResourceFlipper(OSType type, ResourceFlipProc *proc);
