// Finding and loading the restore module: Restore.ZYX beside the zyengine program (or
// a path given), its resource file Restore.rsrc beside the module; and the engine's
// own resource file beside the program.
#pragma once
#include <string>

#include "zp_plugin.h"

namespace zy {

struct LoadedModule {
    void *library = nullptr;
    ZyPackProc zypack = nullptr;
    int16_t resfile = -1;
};

// The folder of the running program.
std::string ProgramFolder();

// Loads the module at `path` (empty: Restore.ZYX beside the program) and opens the
// resource file beside it, which is left current so the module takes it as its own.
bool LoadModule(const std::string &path, LoadedModule *m, std::string *error);
void UnloadModule(LoadedModule *m);

// The engine's own resource file, zyengine.rsrc beside the program (the engine
// window's template). Open it before LoadModule, so that the module's file is the
// current one when the module is initialised; -1 with *error when it cannot be opened.
int16_t OpenEngineResources(std::string *error);

}  // namespace zy
