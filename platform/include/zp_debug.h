// The debug sink: developer texts from the module (OutputDebugStringA) and the layer.
// Texts go to standard error when ZY_DEBUG_STDERR is set or SetDebugToStderr was
// called, to the headless transcript when one is open, and to an optional capture
// used by tests.
#pragma once
#include "zp_types.h"

typedef void (*DebugSinkProc)(const char *text, void *user);

void DebugSinkWrite(const char *text);
void SetDebugToStderr(bool on);
// One more receiver of every text (nullptr removes it); used by the transcript and tests.
void SetDebugCapture(DebugSinkProc proc, void *user);
