// Placing a window's rectangle on the screen.
#pragma once
#include "zp_types.h"
#include "zp_uitypes.h"

// Keeps the rectangle's size; 40 pixels stay free at the top for the menu bar and a
// third of the remaining free height lies above it. Screen size from the window layer.
void CentreRectOnScreen(Rect *r);
// The same on a screen of the given bottom and right.
void CentreRectInScreen(Rect *r, int16_t screenBottom, int16_t screenRight);
// Moves a window (a dialog just made from its template, say) to the place
// CentreRectOnScreen gives a rectangle of its size, whatever its template says.
void CentreWindowOnScreen(WindowPtr w);
