// dlopen of the restore module and its resource file (see module_loader.h).
#include "module_loader.h"

#include <dlfcn.h>
#include <unistd.h>

#include "zp_files.h"
#include "zp_resources.h"

namespace zy {

// Finds the module relative to the running program, loads it and opens the resource file beside
// it. OpenEngineResources and a LoadModule without a path both go through ModuleFolder, so the two
// agree on the folder. LoadModule fills its struct step by step, and on failure UnloadModule takes
// back whatever was already opened.
std::string ProgramFolder() {
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    std::string path(buf, static_cast<size_t>(n));
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

std::string ModuleFolder() {
    const std::string program = ProgramFolder();
    if (access((program + "/Restore.ZYX").c_str(), F_OK) == 0) return program;
    const std::string installed = program + "/../lib/kelvarin-restore";
    if (access((installed + "/Restore.ZYX").c_str(), F_OK) == 0) return installed;
    // Neither place has the module; the program's folder is still returned, so the later open
    // fails with a path that can be shown.
    return program;
}

bool LoadModule(const std::string &path, LoadedModule *m, std::string *error) {
    const std::string module = path.empty() ? ModuleFolder() + "/Restore.ZYX" : path;
    const size_t slash = module.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : module.substr(0, slash);
    // RTLD_NOW makes an unresolved symbol fail here and not in the middle of a run; RTLD_LOCAL
    // keeps the module's symbols from serving libraries loaded later.
    m->library = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m->library) {
        // dlerror clears its message when read, so it is called once and kept.
        const char *why = dlerror();
        *error = module + ": " + (why ? why : "cannot be loaded");
        return false;
    }
    m->zypack = reinterpret_cast<ZyPackProc>(dlsym(m->library, "ZyPack"));
    if (!m->zypack) {
        *error = module + ": exports no ZyPack";
        UnloadModule(m);
        return false;
    }
    // Follows the module's own folder, even for a given path: "/opt/m/Restore.ZYX" leads to
    // "/opt/m/Restore.rsrc".
    const std::string rsrc = folder + "/Restore.rsrc";
    m->resfile = OpenResFilePath(rsrc.c_str(), fsRdPerm);
    if (m->resfile == -1) {
        *error = rsrc + ": cannot be opened (" + std::to_string(ResError()) + ")";
        UnloadModule(m);
        return false;
    }
    UseResFile(m->resfile);
    return true;
}

void UnloadModule(LoadedModule *m) {
    // Copes with a half-loaded module, as -1 and null mark what was never opened. Resetting the
    // fields makes a second call do nothing, and zypack must go too, since it points into the
    // closed library.
    if (m->resfile != -1) CloseResFile(m->resfile);
    m->resfile = -1;
    if (m->library) dlclose(m->library);
    m->library = nullptr;
    m->zypack = nullptr;
}

int16_t OpenEngineResources(std::string *error) {
    const std::string path = ModuleFolder() + "/zyengine.rsrc";
    const int16_t ref = OpenResFilePath(path.c_str(), fsRdPerm);
    if (ref == -1) *error = path + ": cannot be opened (" + std::to_string(ResError()) + ")";
    return ref;
}

}  // namespace zy
