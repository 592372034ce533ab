// Placeholders for the window layer, which is not built yet: they show nothing and
// write what they were asked to do to the debug output, so a run can be followed.
// This file is replaced when the window layer exists.
#include "ui/module_window.h"

#include <string.h>

#include "backup/strings.h"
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
    unsigned char line[256];
    const char prefix[] = "window layer not built: DrawAreaLabel ";
    line[0] = static_cast<unsigned char>(sizeof prefix - 1);
    memcpy(line + 1, prefix, sizeof prefix - 1);
    unsigned char number[16];
    NumToCountedString(h, number);
    AppendCountedString(line, number);
    AppendCountedString(line, reinterpret_cast<ConstStringPtr>("\001,"));
    NumToCountedString(v, number);
    AppendCountedString(line, number);
    AppendCountedString(line, reinterpret_cast<ConstStringPtr>("\001 "));
    AppendCountedString(line, label);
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
