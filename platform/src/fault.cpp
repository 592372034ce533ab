// Fault injection: the file and memory operations ask FaultNext before they act, and
// a test arms a kind so that the Nth operation fails, once or from then on.
#include "layer_state.h"
#include "zp_fault.h"

#include <atomic>

namespace {

void Recount() {
    bool any = false;
    for (const FaultArm &a : Layer().faults.arms) any = any || a.armed;
    Layer().faults.anyArmed = any;
}

}  // namespace

void ArmFault(FaultKind kind, int32_t after, OSErr status, bool persistent) {
    if (kind < 0 || kind >= kFaultKinds) return;
    FaultArm &a = Layer().faults.arms[kind];
    a.armed = true;
    a.persistent = persistent;
    a.remaining = after < 0 ? 0 : after;
    a.status = status != noErr ? status : (OSErr)ioErr;   // a "failure" of 0 would be success
    a.hits = 0;
    Recount();
}

void DisarmFaults(void) {
    for (FaultArm &a : Layer().faults.arms) a.armed = false;
    Recount();
}

int32_t FaultHits(FaultKind kind) {
    if (kind < 0 || kind >= kFaultKinds) return 0;
    return Layer().faults.arms[kind].hits;
}

OSErr FaultNext(FaultKind kind) {
    if (!Layer().faults.anyArmed || kind < 0 || kind >= kFaultKinds) return noErr;
    FaultArm &a = Layer().faults.arms[kind];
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
