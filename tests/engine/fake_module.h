// A fake module for the engine's tests: ZyPack as a module answers the engine where it
// matters to the engine (the engine's entry routine kept at -1 and -200; a run asked
// for when the engine launched the module, or at a start request in its area), the run
// the engine then performs, and every area event noted. What a run does, and what the
// module does with the area's other events, are the test's (work, otherAreaEvent).
// Tests take it into a namespace of their own: `namespace fake { using namespace
// fakemodule; ... }`.
#pragma once
#include <cstring>
#include <vector>

#include "engine_host.h"
#include "param_block.h"
#include "zp_memory.h"
#include "zp_plugin.h"

namespace fakemodule {

// One call of selector 1: the area event, the area's rectangle, and whether a run was
// going on.
struct AreaCall {
    int16_t what;
    int32_t when;
    Rect rect;
    bool inRun;
};

inline EngineEntryProc entry = nullptr;
inline bool insideZyPack = false;   // ZyPack has not returned yet
inline bool inRun = false;
inline bool runNested = false;      // a run began inside ZyPack: it must come after it returned
inline int runs = 0;
inline std::vector<AreaCall> areaCalls;
// What a run does between its start and EX_EndRun (which it must leave to Run); the
// block is the one EX_EndRun then goes with.
inline void (*work)(zy::ParamBlock *b) = nullptr;
// An area event other than a start request.
inline void (*otherAreaEvent)(zy::AreaEvent *ev, const Rect *r) = nullptr;

inline void ResetModule() {
    entry = nullptr;
    insideZyPack = inRun = runNested = false;
    runs = 0;
    areaCalls.clear();
    work = nullptr;
    otherAreaEvent = nullptr;
}

inline void Call(int32_t selector, zy::ParamBlock *b) { entry(selector, b); }

// The run routine the module hands the engine.
inline void Run() {
    runNested = runNested || insideZyPack;
    inRun = true;
    runs++;
    zy::ParamBlock b = {};
    if (work) work(&b);
    inRun = false;
    Call(zy::kSelEndRun, &b);
}

inline void StartRun(zy::ParamBlock *b) {
    b->routine = AddressToToken(reinterpret_cast<const void *>(&Run));
    b->value280 = -16000;
    Call(zy::kSelStartRun, b);
}

inline void FakeZyPack(int32_t selector, void *param, void *, int32_t *) {
    insideZyPack = true;
    zy::ParamBlock b = {};
    if (selector == -1 || selector == -200) {
        uint32_t token;
        std::memcpy(&token, static_cast<uint8_t *>(param) + 12, 4);
        entry = reinterpret_cast<EngineEntryProc>(TokenToAddress(token));
        Call(zy::kSelGetInfos, &b);
        if (b.value272 & zy::kInfoLaunchedByEngine) StartRun(&b);
    } else if (selector == 1) {
        uint32_t tokens[2];
        std::memcpy(tokens, param, 8);
        zy::AreaEvent *ev = static_cast<zy::AreaEvent *>(TokenToAddress(tokens[0]));
        const Rect *r = static_cast<const Rect *>(TokenToAddress(tokens[1]));
        if (ev && r) {
            areaCalls.push_back(AreaCall{ev->what, ev->when, *r, inRun});
            if (ev->what == 16 && ev->when == -1) {
                Call(zy::kSelGetInfos, &b);
                if (!(b.value272 & zy::kInfoRunRefused)) StartRun(&b);
            } else if (otherAreaEvent) {
                otherAreaEvent(ev, r);
            }
        }
    }
    insideZyPack = false;
}

// The area events of that kind so far.
inline int Count(int16_t what) {
    int n = 0;
    for (const AreaCall &c : areaCalls) n += c.what == what;
    return n;
}

}  // namespace fakemodule
