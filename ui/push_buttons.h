// The titles of the module window's two push buttons and of the command menu's items
// that change with the window's state: strings of kButtonStrings.
#pragma once
#include "zp_types.h"

struct RestoreContext;

enum : int16_t {
    kOpenTitle = 1,
    kCloseTitle = 2,
    kShowListTitle = 3,   // the command menu's item that shows or hides the list
    kHideListTitle = 4,
    kStopTitle = 5,
    kIntegrateTitle = 6,
};

// The open button's (or the integrate button's) title, string title of kButtonStrings;
// nothing while the window has no such button. Titled kStopTitle, the button is named
// to the layer as the one that stops the work under way (SetStopControl), and the name
// is taken back with its next title.
void SetOpenButtonTitle(RestoreContext *ctx, int16_t title);
void SetIntegrateTitle(RestoreContext *ctx, int16_t title);
