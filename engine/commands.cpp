// The database commands of zyengine: new, run, apply, dump, copy.
#include "commands.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "cli_args.h"
#include "database.h"
#include "script.h"
#include "workload.h"

namespace zy {

namespace {

// Reports a command line that cannot be used and gives exit status 2, so that callers can return
// the result directly. An empty why prints the usage line alone, as for a wrong number of
// operands.
int Usage(const char *usage, const std::string &why) {
    if (!why.empty()) std::fprintf(stderr, "zyengine: %s\n", why.c_str());
    std::fprintf(stderr, "usage: zyengine %s\n", usage);
    return 2;
}

// For work that failed although the command line was good: exit status 1, with the command's name
// before the reason.
int Failure(const char *command, const std::string &why) {
    std::fprintf(stderr, "zyengine %s: %s\n", command, why.c_str());
    return 1;
}

}  // namespace

// Checks the words of the command line, then leaves the making of the folder and its files to
// CreateDatabase.
int CmdNew(int argc, char **argv) {
    const char *usage = "new DB --structure FILE [--baseid 0xHHHHHHHH]";
    Args a;
    std::string why;
    if (!SplitArgs(argc, argv, {"--structure", "--baseid"}, {}, &a, &why)) return Usage(usage, why);
    if (a.positional.size() != 1 || !a.Get("--structure")) return Usage(usage, "");
    uint64_t id = 0;
    // Without --baseid the id stays 0 and is not used: CreateDatabase gets a null pointer below
    // and draws a random id. The limit of 0xFFFFFFFF keeps the cast to 32 bits lossless.
    if (a.Get("--baseid") && !ParseArgNumber(a.Get("--baseid"), 0xFFFFFFFFu, &id))
        return Usage(usage, "bad base id");
    const uint32_t baseid = static_cast<uint32_t>(id);
    if (!CreateDatabase(a.positional[0], a.Get("--structure"), a.Get("--baseid") ? &baseid : nullptr,
                        &why))
        return Failure("new", why);
    return 0;
}

// Options that are not given keep the values WorkloadOptions starts with; --ops is required.
int CmdRun(int argc, char **argv) {
    const char *usage =
        "run DB --ops N [--seed S] [--processes P] [--txn-percent T] [--cancel-percent C]";
    Args a;
    std::string why;
    if (!SplitArgs(argc, argv, {"--ops", "--seed", "--processes", "--txn-percent", "--cancel-percent"},
                   {}, &a, &why))
        return Usage(usage, why);
    if (a.positional.size() != 1 || !a.Get("--ops")) return Usage(usage, "");
    WorkloadOptions o;
    uint64_t v;
    if (!ParseArgNumber(a.Get("--ops"), UINT64_MAX, &o.ops)) return Usage(usage, "bad --ops");
    if (a.Get("--seed") && !ParseArgNumber(a.Get("--seed"), UINT64_MAX, &o.seed))
        return Usage(usage, "bad --seed");
    // The options held as int share one loop, each with its upper limit and the field it fills.
    struct { const char *name; uint64_t max; int *out; } ints[] = {
        {"--processes", 32767, &o.processes},
        {"--txn-percent", 100, &o.txnPercent},
        {"--cancel-percent", 100, &o.cancelPercent},
    };
    for (const auto &i : ints) {
        if (!a.Get(i.name)) continue;
        // The limit 32767 singles out --processes, the one option of the three that refuses 0. So
        // --txn-percent 0 is accepted and --processes 0 is bad usage.
        if (!ParseArgNumber(a.Get(i.name), i.max, &v) || (i.max == 32767 && v == 0))
            return Usage(usage, std::string("bad ") + i.name);
        *i.out = static_cast<int>(v);
    }
    WorkloadCounts counts;
    if (!RunWorkload(a.positional[0], o, &counts, &why)) return Failure("run", why);
    std::printf("%llu creates, %llu modifies, %llu deletes, %llu transactions (%llu committed, "
                "%llu cancelled)\n",
                (unsigned long long)counts.creates, (unsigned long long)counts.modifies,
                (unsigned long long)counts.deletes, (unsigned long long)counts.begins,
                (unsigned long long)counts.commits, (unsigned long long)counts.cancels);
    return 0;
}

// The script is read whole before the database is touched, so an unreadable script changes
// nothing.
int CmdApply(int argc, char **argv) {
    const char *usage = "apply DB SCRIPT";
    Args a;
    std::string why;
    if (!SplitArgs(argc, argv, {}, {}, &a, &why)) return Usage(usage, why);
    if (a.positional.size() != 2) return Usage(usage, "");
    // Binary mode hands the script's bytes on without line-end conversion.
    std::ifstream in(a.positional[1], std::ios::binary);
    if (!in) return Failure("apply", a.positional[1] + ": cannot be read");
    std::ostringstream text;
    text << in.rdbuf();
    if (!ApplyScript(a.positional[0], text.str(), a.positional[1], &why)) return Failure("apply", why);
    return 0;
}

// The text is complete before the first byte is printed, so a dump that fails leaves standard
// output empty.
int CmdDump(int argc, char **argv) {
    const char *usage = "dump DB";
    Args a;
    std::string why, text;
    if (!SplitArgs(argc, argv, {}, {}, &a, &why)) return Usage(usage, why);
    if (a.positional.size() != 1) return Usage(usage, "");
    if (!DumpDatabase(a.positional[0], &text, &why)) return Failure("dump", why);
    // Written by length and not as a format string, so percent signs and zero bytes come out as
    // they are.
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}

// CopyDatabase does the checking of both names and refuses a destination that exists.
int CmdCopy(int argc, char **argv) {
    const char *usage = "copy DB DEST";
    Args a;
    std::string why;
    if (!SplitArgs(argc, argv, {}, {}, &a, &why)) return Usage(usage, why);
    if (a.positional.size() != 2) return Usage(usage, "");
    if (!CopyDatabase(a.positional[0], a.positional[1], &why)) return Failure("copy", why);
    return 0;
}

}  // namespace zy
