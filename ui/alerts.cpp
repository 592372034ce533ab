// Placeholders for the alerts: the window layer is not built yet, so nothing is shown
// and the request is written to the debug output. Replaced when the layer exists.
#include "ui/alerts.h"

#include "backup/strings.h"
#include "host/diagnostics.h"

static void Announce(const char *what, int16_t list, int16_t index)
{
    unsigned char line[256];
    line[0] = 0;
    unsigned char part[64];
    part[0] = 0;
    // "window layer not built: alert 10831/11"
    const char *p = "window layer not built: ";
    while (*p != 0)
        line[++line[0]] = static_cast<unsigned char>(*p++);
    for (p = what; *p != 0;)
        line[++line[0]] = static_cast<unsigned char>(*p++);
    NumToCountedString(list, part);
    AppendCountedString(line, part);
    if (index >= 0) {
        line[++line[0]] = '/';
        NumToCountedString(index, part);
        AppendCountedString(line, part);
    }
    DebugText(line);
}

void ShowAlert(int16_t list, int16_t index, ConstStringPtr text)
{
    (void)text;
    Announce("alert ", list, index);
}

void ShowModalMessage(int16_t id)
{
    Announce("message ", id, -1);
}
