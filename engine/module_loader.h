// Finding and loading the restore module: Restore.ZYX beside the zyengine program (or
// a path given), its resource file Restore.rsrc beside the module.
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

}  // namespace zy
