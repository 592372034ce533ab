// The operation list view's drawing of the module window, as far as the long
// operations need it. The list view replaces list_view.cpp with the real drawing;
// until then these draw nothing.
#pragma once
#include "zp_types.h"

struct RestoreContext;

// Draws the whole window content; used for update events.
void DrawModuleWindow(RestoreContext *ctx);
// Draws items first to last of the window's item list.
void DrawWindowItems(RestoreContext *ctx, int16_t first, int16_t last);
