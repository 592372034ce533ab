// Fault injection: the file and memory operations ask FaultNext before they act, and
// a test arms a kind so that the Nth operation fails, once or from then on.
#include "zp_fault.h"

#include <atomic>

namespace {

struct Arm {
    bool armed = false;
    bool persistent = false;
    int32_t remaining = 0;   // successes still allowed before the failure
    OSErr status = noErr;
    int32_t hits = 0;
};

Arm gArms[kFaultKinds];
std::atomic<bool> gAnyArmed{false};

void Recount() {
    bool any = false;
    for (const Arm &a : gArms) any = any || a.armed;
    gAnyArmed = any;
}

}  // namespace

void ArmFault(FaultKind kind, int32_t after, OSErr status, bool persistent) {
    if (kind < 0 || kind >= kFaultKinds) return;
    Arm &a = gArms[kind];
    a.armed = true;
    a.persistent = persistent;
    a.remaining = after < 0 ? 0 : after;
    a.status = status != noErr ? status : (OSErr)ioErr;   // a "failure" of 0 would be success
    a.hits = 0;
    Recount();
}

void DisarmFaults(void) {
    for (Arm &a : gArms) a.armed = false;
    Recount();
}

int32_t FaultHits(FaultKind kind) {
    if (kind < 0 || kind >= kFaultKinds) return 0;
    return gArms[kind].hits;
}

OSErr FaultNext(FaultKind kind) {
    if (!gAnyArmed || kind < 0 || kind >= kFaultKinds) return noErr;
    Arm &a = gArms[kind];
    if (!a.armed) return noErr;
    if (a.remaining > 0) {
        a.remaining--;
        return noErr;
    }
    a.hits++;
    OSErr status = a.status;
    if (!a.persistent) {
        a.armed = false;
        Recount();
    }
    return status;
}
