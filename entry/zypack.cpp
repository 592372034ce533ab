// The exported entry point: initialisation, the engine's area events and run requests.
#include "host/module.h"

#include <string.h>

#include "zp_dialogs.h"
#include "zp_memory.h"
#include "zp_resources.h"
#include "zp_win32.h"
#include "host/engine.h"
#include "host/resource_ids.h"
#include "backup/flip.h"
#include "ui/alerts.h"
#include "ui/module_window.h"

// Dispatches the engine's selector calls: initialisation hands over the record that gives the way
// back into the engine, and area events draw the module's area or start a run. Initialisation has
// to come first, because area events use the resource file reference it stores and call the engine
// through the entry it sets. Both routes ask the engine for its flags and reuse that same
// parameter block in StartRun, which passes RunModule as the task to run. Unknown selectors and
// null parameters are ignored.
int16_t ModuleResFile = 0;
bool StripClickEmulation = false;

static bool VersionProbed = false;

enum {
    kSelInit = -1,
    kSelInitAgain = -200,
    kSelQuery = -201,
    kSelAreaEvent = 1,
    kAreaUpdate = 26,
    kAreaPress = 16,
    kAreaAnswer = 102,
    kAreaLabelIndex = 2,
    kTaskNameIndex = 29,
    kRunRefusedReason = 69,   // of kWindowStrings: ^0 of kCannotStartDialog
};

bool ComputeStripClickEmulation(uint32_t versionWord)
{
    // The low byte is the major version, and a set top bit marks the non-NT family: 0x80000A04
    // gives major 4 and true, 0x00000004 gives major 4 but false.
    uint32_t major = versionWord & 0xFFu;
    bool ntFamily = (versionWord & 0x80000000u) == 0;
    return major >= 4 && !ntFamily;
}

void StartRun(EngineParamBlock *pb)
{
    Str255 name;
    GetIndString(name, kWindowStrings, kTaskNameIndex);
    EX_StartRun(pb, RunModule, name);
}

// The flags of a failed EX_Get_infos are whatever the block held before: act on none.
static uint32_t InfoFlags(const EngineParamBlock *pb)
{
    return pb->result == noErr ? static_cast<uint32_t>(pb->arg1) : 0;
}

static void Initialise(const void *initRecord)
{
    SetEngineEntryFromRecord(initRecord);
    ModuleResFile = CurResFile();
    // Two selectors lead here, so initialisation can repeat; the version is probed once, the rest
    // is done again.
    if (!VersionProbed) {
        StripClickEmulation = ComputeStripClickEmulation(GetVersion());
        VersionProbed = true;
    }
    SetResourceFlipper(ModuleResFile, FlipResource);
    PrepareDrawingProcs();

    EngineParamBlock pb;
    EX_Get_infos(&pb);
    if (InfoFlags(&pb) & InfoLaunchedByEngine)
        StartRun(&pb);
}

static void AreaEvent(const void *param)
{
    SetResourceFlipper(ModuleResFile, FlipResource);

    uint32_t eventToken = 0;
    uint32_t rectToken = 0;
    // The parameter is two adjacent 32-bit tokens, event then rectangle, copied bytewise so that
    // no alignment is assumed.
    memcpy(&eventToken, param, 4);
    memcpy(&rectToken, static_cast<const unsigned char *>(param) + 4, 4);
    unsigned char *event = static_cast<unsigned char *>(TokenToAddress(eventToken));
    if (event == nullptr)
        return;
    int16_t what = 0;
    int32_t when = 0;
    // Event fields are read by offset: what at 0, message at 2, when at 6.
    memcpy(&what, event, 2);
    memcpy(&when, event + 6, 4);

    if (what == kAreaUpdate) {
        const Rect *area = static_cast<const Rect *>(TokenToAddress(rectToken));
        if (area != nullptr) {
            Rect r;
            memcpy(&r, area, sizeof r);
            DrawAreaFrame(&r);
            // The label's baseline lies 12 below the top, so a height of 12 gets only the frame
            // and 13 gets the label too.
            if (r.bottom - r.top > 12) {
                Str255 label;
                GetIndString(label, kFileStrings, kAreaLabelIndex);
                DrawAreaLabel(static_cast<int16_t>(r.left + 8), static_cast<int16_t>(r.top + 12), label);
            }
        }
        // The answer overwrites the event's message field, even when the rectangle token resolved
        // to nothing.
        int32_t answer = kAreaAnswer;
        memcpy(event + 2, &answer, 4);
    } else if (what == kAreaPress && when == -1) {
        EngineParamBlock pb;
        EX_Get_infos(&pb);
        // InfoFlags turns a failure into 0, which would read below as "not refused" and start a
        // run, so a failed call must leave here.
        if (pb.result != noErr)
            return;
        if (InfoFlags(&pb) & InfoRunRefused) {
            Str255 why;
            GetIndString(why, kWindowStrings, kRunRefusedReason);
            ParamText(why, reinterpret_cast<ConstStringPtr>(""), reinterpret_cast<ConstStringPtr>(""),
                      reinterpret_cast<ConstStringPtr>(""));
            ShowModalMessage(kCannotStartDialog);
            ParamText(reinterpret_cast<ConstStringPtr>(""), reinterpret_cast<ConstStringPtr>(""),
                      reinterpret_cast<ConstStringPtr>(""), reinterpret_cast<ConstStringPtr>(""));
            return;
        }
        StartRun(&pb);
    }
}

extern "C" void ZyPack(int32_t selector, void *param, void *reserved, int32_t *result)
{
    (void)reserved;
    switch (selector) {
    case kSelInit:
    case kSelInitAgain:
        if (param != nullptr)
            Initialise(param);
        return;
    case kSelQuery:
        if (result != nullptr)
            *result = 0;
        return;
    case kSelAreaEvent:
        if (param != nullptr)
            AreaEvent(param);
        return;
    default:
        return;
    }
}
