// `zyengine open`: the database opened with the restore module, which runs until it
// ends its run.
#include <cstdio>

#include "cli_args.h"
#include "commands.h"
#include "database.h"
#include "engine_host.h"
#include "module_loader.h"
#include "zp_dates.h"

namespace zy {

int CmdOpen(int argc, char **argv) {
    const char *usage =
        "usage: zyengine open DB [--launch] [--engine-version 0xHHHHHHHH] "
        "[--engine-flags 0xHHHHHHHH] [--module PATH] [--verbose]\n";
    Args a;
    std::string why;
    if (!SplitArgs(argc, argv, {"--engine-version", "--engine-flags", "--module"},
                   {"--launch", "--verbose"}, &a, &why) ||
        a.positional.size() != 1) {
        if (!why.empty()) std::fprintf(stderr, "zyengine: %s\n", why.c_str());
        std::fputs(usage, stderr);
        return 2;
    }
    HostOptions o;
    uint64_t v;
    if (a.Get("--engine-version")) {
        if (!ParseArgNumber(a.Get("--engine-version"), 0xFFFFFFFFu, &v)) {
            std::fprintf(stderr, "zyengine: bad engine version\n%s", usage);
            return 2;
        }
        o.version = static_cast<uint32_t>(v);
    }
    if (a.Get("--engine-flags")) {
        if (!ParseArgNumber(a.Get("--engine-flags"), 0xFFFFFFFFu, &v)) {
            std::fprintf(stderr, "zyengine: bad engine flags\n%s", usage);
            return 2;
        }
        o.flags = static_cast<uint32_t>(v);
    }
    const bool launch = a.Has("--launch");
    if (launch) o.flags |= kInfoLaunchedByEngine;
    o.verbose = a.Has("--verbose");

    LoadedModule module;
    if (!LoadModule(a.Get("--module") ? a.Get("--module") : "", &module, &why)) {
        std::fprintf(stderr, "zyengine open: %s\n", why.c_str());
        return 1;
    }
    Database *db = OpenDatabase(a.positional[0], kSessionHost, GetDateTime(), &why);
    if (!db) {
        UnloadModule(&module);
        std::fprintf(stderr, "zyengine open: %s\n", why.c_str());
        return 1;
    }
    if (o.verbose && !DbJournalInStep(db))
        std::fprintf(stderr, "zyengine: the journal %s is not in step with the database\n",
                     DbJournalPath(db).c_str());
    HostSession *s = HostBegin(db, o, &why);
    bool ok = s != nullptr;
    if (ok) {
        ok = HostRunModule(s, module.zypack, launch, &why);
        std::string ending;
        if (!HostEnd(s, &ending) && ok) {
            why = ending;
            ok = false;
        }
    }
    UnloadModule(&module);
    std::string closing;
    if (!CloseDatabase(db, GetDateTime(), &closing) && ok) {
        why = closing;
        ok = false;
    }
    if (!ok) {
        std::fprintf(stderr, "zyengine open: %s\n", why.c_str());
        return 1;
    }
    return 0;
}

}  // namespace zy
