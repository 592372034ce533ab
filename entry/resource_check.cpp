// The check of the module's resource file before a run.
#include "entry/resource_check.h"

#include <stdio.h>
#include <string.h>

#include "zp_dialogs.h"
#include "zp_resources.h"
#include "base/diagnostics.h"
#include "base/strings.h"
#include "host/module.h"
#include "host/resource_ids.h"
#include "ui/alerts.h"

enum {
    kIncompleteFile = 70,   // followed by the resource's type and id, then string 71
    kInstallAgain = 71,
};

static bool Present(OSType type, int16_t id)
{
    int16_t saved = CurResFile();
    UseResFile(ModuleResFile);
    Handle h = Get1Resource(type, id);
    // Only a resource the file does not have is missing: one that could not be loaded
    // for want of memory is there, and the run's own allocations will say so.
    bool present = h != 0 || ResError() != resNotFound;
    UseResFile(saved);
    return present;
}

bool FindMissingResource(NeededResource *missing)
{
    for (const NeededResource &r : kNeededResources) {
        if (!Present(r.type, r.id)) {
            *missing = r;
            return true;
        }
    }
    return false;
}

bool CheckModuleResources(void)
{
    NeededResource missing;
    if (!FindMissingResource(&missing))
        return true;
    char name[16];
    snprintf(name, sizeof name, "%c%c%c%c %d", (char)(missing.type >> 24), (char)(missing.type >> 16),
             (char)(missing.type >> 8), (char)missing.type, missing.id);
    char line[96];
    snprintf(line, sizeof line, "Restore.rsrc lacks %s: the module does not start", name);
    DebugText(line);
    fprintf(stderr, "Kelvarin Restore: %s\n", line);

    bool canTell = Present(FOURCC('D', 'L', 'O', 'G'), kCannotStartDialog) &&
                   Present(FOURCC('D', 'I', 'T', 'L'), kCannotStartDialog);
    if (canTell) {
        Str255 text;
        Str255 part;
        GetIndString(text, kWindowStrings, kIncompleteFile);
        part[0] = (unsigned char)strlen(name);
        memcpy(part + 1, name, part[0]);
        AppendCountedString(text, part);
        GetIndString(part, kWindowStrings, kInstallAgain);
        AppendCountedString(text, part);
        ParamText(text, reinterpret_cast<ConstStringPtr>(""), reinterpret_cast<ConstStringPtr>(""),
                  reinterpret_cast<ConstStringPtr>(""));
        char said[32];
        snprintf(said, sizeof said, "message %d resources", kCannotStartDialog);
        ShowModalMessageSaying(kCannotStartDialog, said);
        ParamText(reinterpret_cast<ConstStringPtr>(""), reinterpret_cast<ConstStringPtr>(""),
                  reinterpret_cast<ConstStringPtr>(""), reinterpret_cast<ConstStringPtr>(""));
    }
    return false;
}
