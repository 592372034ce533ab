// Placing a window's rectangle on the screen.
#include "base/placement.h"

#include <string.h>

#include "zp_memory.h"
#include "zp_quickdraw.h"
#include "zp_resources.h"
#include "zp_windows.h"

void GetScreenBounds(int16_t *bottom, int16_t *right)
{
    GrafPtr screen = nullptr;
    GetWMgrPort(&screen);
    Rect r{0, 0, 0, 0};
    if (screen != nullptr)
        GetPortBounds(screen, &r);
    *bottom = r.bottom;
    *right = r.right;
}

void CentreRectInScreen(Rect *r, int16_t screenBottom, int16_t screenRight)
{
    int h = r->bottom - r->top;
    int w = r->right - r->left;
    // C++ division rounds towards zero, as the placement wants.
    int top = (screenBottom - h - 40) / 3 + 40;
    int left = (screenRight - w) / 2;
    r->top = static_cast<int16_t>(top);
    r->bottom = static_cast<int16_t>(top + h);
    r->left = static_cast<int16_t>(left);
    r->right = static_cast<int16_t>(left + w);
}

void CentreRectOnScreen(Rect *r)
{
    int16_t bottom = 0;
    int16_t right = 0;
    GetScreenBounds(&bottom, &right);
    CentreRectInScreen(r, bottom, right);
}

void CentreDialogTemplate(int16_t id)
{
    Handle h = GetResource(FOURCC('D', 'L', 'O', 'G'), id);
    if (h == 0 || GetHandleSize(h) < (int32_t)sizeof(Rect))
        return;
    // The template is changed in memory only: the resource file keeps its own rectangle.
    Rect r;
    memcpy(&r, HDeref(h), sizeof r);
    if (r.bottom <= r.top || r.right <= r.left)
        return;
    CentreRectOnScreen(&r);
    memcpy(HDeref(h), &r, sizeof r);
}
