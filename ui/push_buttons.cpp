// The titles of the window's two push buttons.
#include "ui/push_buttons.h"

#include "zp_backend.h"
#include "zp_controls.h"
#include "zp_resources.h"
#include "host/context.h"
#include "host/resource_ids.h"

// A button titled to stop is the one an operator presses to stop the work under way:
// the layer is told, so that a stop asked from outside the run presses it too.
static void SetButtonTitle(ControlRef button, int16_t title)
{
    if (button == nullptr)
        return;
    Str255 text;
    GetIndString(text, kButtonStrings, title);
    SetControlTitle(button, text);
    SetStopControl(button, title == kStopTitle);
}

void SetOpenButtonTitle(RestoreContext *ctx, int16_t title) { SetButtonTitle(ctx->openbutton, title); }

void SetIntegrateTitle(RestoreContext *ctx, int16_t title) { SetButtonTitle(ctx->integratebutton, title); }
