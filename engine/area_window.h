// The engine window: a small window of the engine's own that names the open database
// and lends the restore module an area. The module draws its label there (selector 1,
// event 26, answered 102), and a click in the area is the engine's usual start
// request (selector 1, event 16 with when -1). Its layout is template 128 of
// zyengine.rsrc: item 1 the database, item 2 the module's area, item 3 a hint; so an
// operator script reaches the area as `click 2` while the window waits.
#pragma once
#include <string>

#include "engine_host.h"
#include "zp_uitypes.h"

namespace zy {

enum { kEngineWindowTemplate = 128, kEngineAreaItem = 2 };

// Shows the engine window in front and makes it the script's target. The module must
// be initialised (HostInitialise). False when the template is missing.
bool OpenEngineWindow(HostSession *s, std::string *error);
void CloseEngineWindow(HostSession *s);
WindowPtr EngineWindowPtr(const HostSession *s);   // nullptr when not shown

// Redraws whatever part of the engine window needs it, the module's area included.
// Called by the engine's own loop and whenever the module gives the engine time,
// since the module's loop leaves other windows' updates alone.
void ServiceEngineWindow(HostSession *s);

enum EngineLoopEnd { kLoopRunEnded, kLoopClosed };
// The engine's event loop while no run goes on: presses, drags, updates and the close
// box of its window. A release inside the area sends the start request; a run the
// module then asks for is performed at once. Returns when a run has ended, or when
// the window was closed (close box, or a close request, event 33).
EngineLoopEnd RunEngineWindow(HostSession *s);

// HostInitialise, OpenEngineWindow, RunEngineWindow, CloseEngineWindow.
bool HostRunWithEngineWindow(HostSession *s, ZyPackProc zypack, std::string *error);

}  // namespace zy
