// Stand-ins for the list view's window drawing: the list view replaces this file.
// They draw nothing, so an update during a long operation leaves the window as the
// layer erased it and item 23 stays blank, but every caller already makes its calls.
#include "ui/list_view.h"

void DrawModuleWindow(RestoreContext *ctx)
{
    (void)ctx;
}

void DrawWindowItems(RestoreContext *ctx, int16_t first, int16_t last)
{
    (void)ctx;
    (void)first;
    (void)last;
}
