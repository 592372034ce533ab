// PollEvent: engine time, one event, and the module's resource file made current again.
#include "ui/event_poll.h"

#include "zp_resources.h"
#include "zp_windows.h"
#include "host/engine.h"

// Marks an event record that the wait did not fill.
static const int16_t kNoEventMark = (int16_t)0xFE44;

static bool Poll(int16_t resFile, EventRecord *event, uint32_t sleepTicks)
{
    EngineParamBlock pb;
    EX_Yield(&pb);
    SystemTask();

    event->what = kNoEventMark;
    bool got = WaitNextEvent(everyEvent, event, sleepTicks, nullptr);
    if (got && event->what == mouseDown) {
        WindowPtr w = nullptr;
        int16_t part = FindWindow(event->where, &w);
        if (part == inSysWindow) {
            SystemClick(event, w);
        } else if (part == inContent && w != nullptr && w != FrontWindow()) {
            // The click only activates the window it fell on.
            SelectWindow(w);
            got = false;
        }
    }
    if (resFile != 0)
        UseResFile(resFile);
    return got;
}

bool PollEvent(int16_t resFile, EventRecord *event) { return Poll(resFile, event, 1); }

bool PollEventWhileWorking(int16_t resFile, EventRecord *event) { return Poll(resFile, event, 0); }
