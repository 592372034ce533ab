// Fault injection for tests: make the Nth file read, file write or allocation fail,
// once or from then on. Counting starts when a fault is armed.
#pragma once
#include "zp_types.h"

enum FaultKind { kFaultRead = 0, kFaultWrite = 1, kFaultAlloc = 2, kFaultKinds = 3 };

// After `after` more successful operations of that kind, the next one fails with
// `status` (ioErr, dskFulErr, memFullErr…); with persistent, every later one too.
void ArmFault(FaultKind kind, int32_t after, OSErr status, bool persistent);
void DisarmFaults(void);
int32_t FaultHits(FaultKind kind);   // how many operations were failed so far (since armed)

// For the layer's own operations: called once per operation of that kind before it
// acts; noErr lets it proceed, anything else is the status it must fail with.
OSErr FaultNext(FaultKind kind);
