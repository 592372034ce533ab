// Placeholders for the alerts: the window layer is not built yet, so nothing is shown
// and the request is written to the debug output. Replaced when the layer exists.
#include "ui/alerts.h"

#include <stdio.h>

#include "host/diagnostics.h"

static AlertObserverProc gAlertObserver = nullptr;
static void *gAlertObserverUser = nullptr;

void SetAlertObserver(AlertObserverProc proc, void *user)
{
    gAlertObserver = proc;
    gAlertObserverUser = user;
}

void ShowAlert(int16_t list, int16_t index, ConstStringPtr text)
{
    if (gAlertObserver != nullptr)
        gAlertObserver(list, index, text, gAlertObserverUser);
    char line[64];
    snprintf(line, sizeof line, "window layer not built: alert %d/%d", list, index);
    DebugText(line);
}

void ShowModalMessage(int16_t id)
{
    char line[64];
    snprintf(line, sizeof line, "window layer not built: message %d", id);
    DebugText(line);
}
