// zyengine: the stand-in database engine. Dispatches its sub-commands (commands.h).
#include <cstdio>
#include <cstring>

#include "commands.h"

namespace {

struct Command {
    const char *name;
    int (*run)(int, char **);
    const char *summary;
};

const Command kCommands[] = {
    {"new", zy::CmdNew, "new DB --structure FILE [--baseid 0xHHHHHHHH]"},
    {"open", zy::CmdOpen, "open DB [--launch] [--screen WxH] [--headless --script FILE [--transcript FILE]] [--engine-version V] [--engine-flags F] [--module PATH] [--verbose]"},
    {"run", zy::CmdRun, "run DB --ops N [--seed S] [--processes P] [--txn-percent T] [--cancel-percent C]"},
    {"apply", zy::CmdApply, "apply DB SCRIPT"},
    {"dump", zy::CmdDump, "dump DB"},
    {"copy", zy::CmdCopy, "copy DB DEST"},
    {"backup-journal", zy::CmdBackupJournal, "backup-journal DB OUT --volume-size BYTES"},
    {"damage", zy::CmdDamage, "damage ARCHIVE --block K --sector S [--count N]"},
    {"journal", zy::CmdJournal, "journal JOURNAL"},
};

int Usage() {
    std::fputs("usage: zyengine COMMAND ...\n", stderr);
    for (const Command &c : kCommands) std::fprintf(stderr, "  zyengine %s\n", c.summary);
    return 2;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2) return Usage();
    for (const Command &c : kCommands)
        if (std::strcmp(argv[1], c.name) == 0) return c.run(argc - 2, argv + 2);
    std::fprintf(stderr, "zyengine: unknown command \"%s\"\n", argv[1]);
    return Usage();
}
