// Placing a window's rectangle on the screen.
#pragma once
#include "zp_types.h"

// Keeps the rectangle's size; 40 pixels stay free at the top for the menu bar and a
// third of the remaining free height lies above it. Screen size from the window layer.
void CentreRectOnScreen(Rect *r);
// The same on a screen of the given bottom and right.
void CentreRectInScreen(Rect *r, int16_t screenBottom, int16_t screenRight);
