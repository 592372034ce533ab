// The help file "KELVARIN", handed to the platform's help viewer unchanged.
#include "ui/help.h"

#include "zp_win32.h"
#include "zp_windows.h"

static const char kHelpFile[] = "KELVARIN";

void OpenHelp(int32_t request)
{
    HWND owner = GetNativeWindow(FrontWindow());
    if (request == kHelpOnHelp)
        WinHelpA(owner, kHelpFile, HELP_HELPONHELP, 0);
    else if (request == kHelpContents)
        WinHelpA(owner, kHelpFile, HELP_CONTENTS, 0);
    else
        WinHelpA(owner, kHelpFile, HELP_CONTEXT, (uint32_t)request);
}
