// Placing a window's rectangle on the screen.
#include "backup/placement.h"

#include "zp_windows.h"
#include "ui/module_window.h"

void CentreRectInScreen(Rect *r, int16_t screenBottom, int16_t screenRight)
{
    // Both sizes are taken before any edge is overwritten. A rectangle 200 wide and 100 high on a
    // 640 by 480 screen gets top (480 - 100 - 40) / 3 + 40 = 153 and left (640 - 200) / 2 = 220.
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

void CentreWindowOnScreen(WindowPtr w)
{
    if (w == nullptr)
        return;
    Rect port;
    GetPortBounds(GetWindowPort(w), &port);
    // Just the port's size matters here, so its origin is dropped.
    Rect r{0, 0, (int16_t)(port.bottom - port.top), (int16_t)(port.right - port.left)};
    CentreRectOnScreen(&r);
    // Passing false leaves the window's front-to-back order alone.
    MoveWindow(w, r.left, r.top, false);
}
