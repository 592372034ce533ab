// Placeholders for the window layer, which is not built yet: they show nothing and
// write what they were asked to do to the debug output, so a run can be followed.
// This file is replaced when the window layer exists.
#include "ui/module_window.h"

#include <stdio.h>

#include "host/diagnostics.h"

void PrepareDrawingProcs(void)
{
    DebugText("window layer not built: PrepareDrawingProcs");
}

void DrawAreaFrame(const Rect *r)
{
    (void)r;
    DebugText("window layer not built: DrawAreaFrame");
}

void DrawAreaLabel(int16_t h, int16_t v, ConstStringPtr label)
{
    char line[320];
    snprintf(line, sizeof line, "window layer not built: DrawAreaLabel %d,%d %.*s", h, v, label[0],
             reinterpret_cast<const char *>(label + 1));
    DebugText(line);
}

void OpenModuleWindow(RestoreContext *ctx)
{
    (void)ctx;
    DebugText("window layer not built: OpenModuleWindow");
}

void GetScreenBounds(int16_t *bottom, int16_t *right)
{
    // A common screen until the window layer reports the real one.
    *bottom = 768;
    *right = 1024;
}
