// The debug sink: developer texts from the module (OutputDebugStringA) and the layer.
// Texts go to standard error when ZY_DEBUG_STDERR is set or SetDebugToStderr was
// called, to every receiver added (the headless transcript adds one while it is
// open), and to the one capture slot used by tests. Receivers and the capture slot
// are independent: setting the capture never removes a receiver.
#pragma once
#include "zp_types.h"

typedef void (*DebugSinkProc)(const char *text, void *user);

void DebugSinkWrite(const char *text);
void SetDebugToStderr(bool on);
// The capture slot: one more receiver of every text, replacing the previous capture
// (nullptr empties the slot); used by tests.
void SetDebugCapture(DebugSinkProc proc, void *user);
// Receivers besides the capture slot, called in the order added. Adding the same
// (proc, user) twice adds it once; false for a null proc. A receiver that writes debug
// text itself does not reach the receivers again.
bool AddDebugReceiver(DebugSinkProc proc, void *user);
void RemoveDebugReceiver(DebugSinkProc proc, void *user);
