// The help file of the module, in the platform's help viewer.
#pragma once
#include "zp_types.h"

enum { kHelpOnHelp = -1, kHelpContents = 0, kHelpMainWindow = 1004 };

// -1 help on using help, 0 the contents, any other value the topic of that context
// number; the viewer belongs to the front window.
void OpenHelp(int32_t request);
