// Finding and loading the restore module: Restore.ZYX beside the zyengine program, or
// where an install puts it (lib/kelvarin-restore beside the program's bin), or a path
// given; its resource file Restore.rsrc beside the module; and the engine's own
// resource file in the same folder.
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
// Where the module and the resource files lie: the program's folder when Restore.ZYX
// is there (a build), else PROGRAM/../lib/kelvarin-restore when it is there (an
// install, wherever its prefix was moved to), else the program's folder. Relative to
// the program, never a path fixed when it was built.
std::string ModuleFolder();

// Loads the module at `path` (empty: Restore.ZYX in ModuleFolder()) and opens the
// resource file beside it, which is left current so the module takes it as its own.
bool LoadModule(const std::string &path, LoadedModule *m, std::string *error);
void UnloadModule(LoadedModule *m);

// The engine's own resource file, zyengine.rsrc in ModuleFolder() (the engine
// window's template). Open it before LoadModule, so that the module's file is the
// current one when the module is initialised; -1 with *error when it cannot be opened.
int16_t OpenEngineResources(std::string *error);

}  // namespace zy
