// Opaque references to the window manager's objects; their services come with the
// window, control, list and dialog headers.
#pragma once
#include "zp_types.h"

struct WindowRecord;
typedef WindowRecord *WindowPtr;     // a window (its port is reached through it)
typedef WindowPtr DialogPtr;
struct ControlRecord;
typedef ControlRecord *ControlRef;
struct ListRecord;
typedef ListRecord *ListRef;
struct GrafPortRecord;
typedef GrafPortRecord *GrafPtr;
