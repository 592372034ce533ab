// What a run of the module comes to, for the command that ran it (restore, verify):
// the exit status each alert the module showed stands for, from the table of
// cli_args.h (README.md, "Exit statuses"). The alerts of the module are its own
// (module_ids.h names the ones told apart here).
#pragma once
#include <string>
#include <vector>

#include "cli_args.h"
#include "restore_script.h"

namespace zy {

// What went wrong, in the order the operator would have seen it, each with the exit
// status it stands for. The first that says why (the module refused, the journal is
// not whole, the engine refused) decides the command's: what follows from it (a step
// of the script that could no longer be taken, the run's own failure) only fails in
// general.
struct Problems {
    std::vector<std::string> texts;
    std::vector<int> statuses;
    void push_back(const std::string &text, int status = kExitFailure) {
        texts.push_back(text);
        statuses.push_back(status);
    }
    bool empty() const { return texts.empty(); }
    size_t size() const { return texts.size(); }
    void resize(size_t n) {
        texts.resize(n);
        statuses.resize(n);
    }
    std::vector<std::string>::const_iterator begin() const { return texts.begin(); }
    std::vector<std::string>::const_iterator end() const { return texts.end(); }
    // kExitOk when there is none.
    int Status() const {
        for (int st : statuses)
            if (st != kExitFailure) return st;
        return statuses.empty() ? kExitOk : kExitFailure;
    }
};

// The exit status an alert stands for when it is not a mere warning: kExitRefused for
// a journal that is not the database's or a stop outside it, kExitIncomplete for a
// journal that is not whole (a backup beyond repair or short of a volume, a journal
// that cannot be read to its end, transactions left open at its end), kExitEngineRefused
// for an entry the engine refused or had no room for, kExitFailure for any other.
int AlertExitStatus(const RestoreAlert &alert);

// An alert as the command line tells it: "MESSAGE TEXT (alert N)", then its
// explanation on a line of its own, indented.
std::string AlertText(const RestoreAlert &alert);

}  // namespace zy
