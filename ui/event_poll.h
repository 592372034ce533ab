// The one event poll of the module: the event loop and every long operation (the
// analysis, the integration, the export) call it to give the engine and the system
// their time and to take the next event.
#pragma once
#include "zp_types.h"
#include "zp_events.h"

// Gives the engine its time (EX_Yield) and the system its periodic time, then takes
// the next event of any kind, sleeping at most one tick. A press in the content of a
// window that is not in front only brings it to the front and is reported as no
// event; a press in a system window goes to the system. When resFile is not 0 it is
// made current again afterwards, since the engine may have changed the current file.
// Returns whether an event is reported in *event; without one, event->what is the
// preset 0xFE44 or whatever the layer left there.
bool PollEvent(int16_t resFile, EventRecord *event);

// PollEvent for a long operation that goes on after the poll: it never sleeps, and the
// layer takes the caller for working whatever else it did since its last poll (an
// analysis reading its journal a mebibyte at a time touches the layer seldom).
bool PollEventWhileWorking(int16_t resFile, EventRecord *event);
