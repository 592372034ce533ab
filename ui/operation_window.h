// The module window's record for the long operations (ui/long_operation.h): which bar,
// stop button and controls each kind takes, and how the window shows it. The window
// names it to the run when it is built (BuildModuleWindow) and takes it back when it
// goes.
#pragma once
#include "ui/long_operation.h"

// Without the window (ctx->window nullptr) its procedures draw nothing and change no
// control, and its polls still give the engine its time and take the events, as the
// window's own would.
extern const LongOperationWindow kModuleOperationWindow;
