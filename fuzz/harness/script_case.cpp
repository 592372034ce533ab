// The operator-script case: a script read by the headless screen and played into a
// small event loop that stands for the module: a window with the module's item list,
// a command menu popped up from its title, list rows, keys and the close box.
#include "common.h"
#include "harness.h"

#include <stdio.h>
#include <string.h>

#include <string>

#include "zp_backend.h"
#include "zp_events.h"
#include "zp_menus.h"
#include "zp_quickdraw.h"
#include "zp_windows.h"
#include "host/resource_ids.h"

namespace zyfuzz {

namespace {

const Point kMenuTitle{5, 300};   // local, v then h
const Point kMenuItems{20, 300};
const int16_t kMenuID = 300;

WindowPtr ScriptWindow()
{
    static WindowPtr w = nullptr;
    if (w == nullptr) {
        Rect bounds{60, 40, 700, 1000};
        w = NewWindow(nullptr, &bounds, (const unsigned char *)"\x06Module", true, 722, kFrontMost, true, 0);
    }
    return w;
}

MenuHandle CommandMenu()
{
    static MenuHandle m = 0;
    if (m == 0) {
        m = NewMenu(kMenuID, (const unsigned char *)"\x07" "Command");
        AppendMenu(m, (const unsigned char *)"\x23One;Two;(Three;-;Five/F;Six;Seven;E");
    }
    return m;
}

struct Seen {
    int keys = 0;
    int clicks = 0;
    int menus = 0;
    int chosen = 0;   // sum of the items chosen
    bool closed = false;
};

void Press(WindowPtr w, MenuHandle menu, const EventRecord &ev, Seen *seen)
{
    WindowPtr hit = nullptr;
    int16_t part = FindWindow(ev.where, &hit);
    if (hit != w)
        return;
    if (part == inGoAway) {
        if (TrackGoAway(w, ev.where))
            PostCloseRequest(w);
        return;
    }
    if (part != inContent)
        return;
    SetPortWindowPort(w);
    Point local = ev.where;
    GlobalToLocal(&local);
    seen->clicks++;
    if (local.v >= kMenuTitle.v - 5 && local.v <= kMenuTitle.v + 5 && local.h >= kMenuTitle.h - 10 &&
        local.h <= kMenuTitle.h + 60) {
        Point top = kMenuItems;
        LocalToGlobal(&top);
        int32_t choice = PopUpMenuSelect(menu, top.v, top.h, 0);
        seen->menus++;
        if ((choice >> 16) == kMenuID)
            seen->chosen += choice & 0xFFFF;
    }
}

}  // namespace

std::string ScriptCase(const uint8_t *data, size_t size)
{
    std::string text(reinterpret_cast<const char *>(data), size);
    // A screenshot step writes wherever its path says.
    if (text.find("screenshot") != std::string::npos)
        return "passed over";
    WindowPtr w = ScriptWindow();
    MenuHandle menu = CommandMenu();
    WriteWorkFile("fuzz.script", data, size);
    std::string script = WorkFolder() + "/fuzz.script";
    std::string transcript = WorkFolder() + "/fuzz.transcript";
    if (!StartHeadlessBackend(1024, 768, script.c_str(), transcript.c_str())) {
        StartHeadlessBackend(1024, 768, nullptr, nullptr);
        return Outcome("refused");
    }
    ScriptTargets targets{};
    targets.window = w;
    targets.itemListID = kModuleWindow;
    targets.stripOffset = 15;
    targets.menuTitle = kMenuTitle;
    targets.menuItems = kMenuItems;
    targets.rowTop = 145;
    targets.rowHeight = 16;
    targets.topEntry = 3;
    SetScriptTargets(&targets);

    Seen seen;
    int guard = 0;
    for (; guard < 20000 && !seen.closed; guard++) {
        EventRecord ev;
        SetPortWindowPort(w);
        // A tick, as the module's event loop asks: a wait for none is a working
        // caller's, which the script's end would wait on.
        if (!WaitNextEvent(everyEvent, &ev, 1, nullptr))
            continue;
        switch (ev.what) {
        case kCloseRequestEvt:
            seen.closed = true;
            break;
        case updateEvt:
            BeginUpdate(EventWindow(&ev));
            EndUpdate(EventWindow(&ev));
            break;
        case keyDown:
        case autoKey:
            seen.keys++;
            break;
        case mouseDown:
            Press(w, menu, ev, &seen);
            break;
        default:
            break;
        }
    }
    if (!seen.closed)
        Broken("the script's run did not end");
    bool finished = HeadlessScriptFinished();
    SetScriptTargets(nullptr);
    StopBackend();
    StartHeadlessBackend(1024, 768, nullptr, nullptr);
    char line[160];
    snprintf(line, sizeof line, "played%s: %d keys, %d presses, %d menus, items %d", finished ? "" : " in part",
             seen.keys, seen.clicks, seen.menus, seen.chosen);
    return Outcome(line);
}

}  // namespace zyfuzz
