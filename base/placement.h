// Placing a window's rectangle on the screen.
#pragma once
#include "zp_types.h"

// Bottom and right of the port that covers the whole screen.
void GetScreenBounds(int16_t *bottom, int16_t *right);

// Keeps the rectangle's size; 40 pixels stay free at the top for the menu bar and a
// third of the remaining free height lies above it. Screen size from the window layer.
void CentreRectOnScreen(Rect *r);
// The same on a screen of the given bottom and right.
void CentreRectInScreen(Rect *r, int16_t screenBottom, int16_t screenRight);
// Moves the rectangle of dialog template id (its DLOG, as loaded) to the place
// CentreRectOnScreen gives a rectangle of its size, so that the dialog made from it
// next opens there whatever screen the template was drawn for. Nothing without it.
void CentreDialogTemplate(int16_t id);
