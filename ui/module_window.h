// The module window and the drawing that the entry point needs. Until the window
// layer exists these are placeholders (module_window.cpp) that draw nothing and say so
// on the debug output; they are replaced when the window layer is built.
#pragma once
#include "zp_types.h"

struct RestoreContext;

// Fills DrawingProcs with the layer's standard procedures and the module's bit copy.
void PrepareDrawingProcs(void);
// Erases the engine's area rectangle and frames it.
void DrawAreaFrame(const Rect *r);
// Draws a label with the pen at (h, v) in the engine's area.
void DrawAreaLabel(int16_t h, int16_t v, ConstStringPtr label);
// Builds the module window, runs its event loop until the operator quits, tears it down.
void OpenModuleWindow(RestoreContext *ctx);
// Bottom and right of the port that covers the whole screen.
void GetScreenBounds(int16_t *bottom, int16_t *right);
