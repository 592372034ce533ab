// The transcript's lines for the module's dialogs, as the layer writes them
// (platform/include/zp_backend.h), with the ids under the module's names for them: an
// alert "alert 10831/9 209", a question "question 10830/33", a dialog "dialog 10831",
// the open dialog "getfile 10783". Tests look for these lines, or for their start.
#pragma once
#include <stdint.h>

#include <string>

#include "host/resource_ids.h"

namespace zytest {

// An alert of the module's list, with its number (the index + 200).
inline std::string AlertLine(int index)
{
    return "alert " + std::to_string(kAlertStrings) + "/" + std::to_string(index) + " " + std::to_string(index + 200);
}

// A question of the window's string list.
inline std::string QuestionLine(int index)
{
    return "question " + std::to_string(kWindowStrings) + "/" + std::to_string(index);
}

// A dialog of the module's (kGoToDateDialog, kCannotStartDialog, ...).
inline std::string DialogLine(int16_t id) { return "dialog " + std::to_string(id); }

// The module's open dialog.
inline std::string GetFileLine() { return "getfile " + std::to_string(kGetFileDialog); }

}  // namespace zytest
