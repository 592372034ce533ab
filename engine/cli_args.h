// zyengine's command line: one table of commands and their options (command_table.cpp),
// one parser over glibc's getopt_long for all of them, and the usage texts made from
// the same table. A new command or option is a table entry: its parsing, its error
// messages and its lines in `--help` follow from it.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zy {

// Exit statuses of every command (README.md has them in one table). 0, 1 and 2 are
// every command's; the others say what stopped a restore or a verify. A signal that
// stopped a command gives 128 + the signal (stop_signals.h).
enum : int {
    kExitOk = 0,
    kExitFailure = 1,         // anything else that went wrong, the reason on standard error
    kExitUsage = 2,
    kExitRefused = 3,         // the module refused: the journal of another database, a stop outside the journal
    kExitIncomplete = 4,      // the journal is not whole: a volume missing, a block beyond repair, records cut short
    kExitEngineRefused = 5,   // the engine refused an operation of the journal (or ran short of room for it)
    kExitRepaired = 6,        // verify: the backup restores whole, but only with sectors repaired from parity
};

struct OptionSpec {
    const char *name;     // long name without the dashes: "ops" is --ops
    const char *value;    // what its value is called in the usage ("N", "FILE"); nullptr: a flag
    const char *help;     // one line for `help COMMAND`
    bool required = false;
    // The value may be left out (--progress, or --progress=json); given, it follows an
    // '=' in the same word. Left out, the option's value is "".
    bool optionalValue = false;
};

struct CommandArgs;

struct CommandSpec {
    const char *name;
    const char *operands;              // as the usage shows them: "DB SCRIPT"
    int minOperands, maxOperands;      // counted in `operands`' words
    const char *summary;               // one line for the list of commands
    std::vector<OptionSpec> options;   // -h/--help is added to every command
    int (*run)(const CommandArgs &);   // the exit status
    const char *details = nullptr;     // more text for `help COMMAND`, lines ending in \n
};

// A command line once parsed: its operands in order and its options as given (name
// without dashes, value; "" for a flag). The last of a repeated option counts.
struct CommandArgs {
    const CommandSpec *command = nullptr;
    std::vector<std::string> operands;
    std::vector<std::pair<std::string, std::string>> options;
    bool Has(const char *name) const;
    const char *Get(const char *name) const;   // nullptr when not given
};

// The table, in the order the usage lists it.
const std::vector<CommandSpec> &Commands();
const CommandSpec *FindCommand(const std::string &name);

// Parses the words after the command's name. False with *status set when the command
// must not run: 0 after printing its help (asked for), 2 after a usage error.
bool ParseCommandArgs(const CommandSpec &cmd, int argc, char **argv, CommandArgs *out, int *status);

// The whole command line, argv[0] being the program: dispatches to the command, or
// prints the usage, a command's help or the version. The exit status.
int RunCommandLine(int argc, char **argv);
// One command with the words after its name (as a test calls it). The exit status.
int RunCommand(const char *name, int argc, char **argv);

// Usage texts made from the table.
std::string Synopsis(const CommandSpec &cmd);       // "run DB --ops N [--seed S] ..."
std::string ProgramUsage();                          // every command with every option
std::string CommandHelp(const CommandSpec &cmd);    // one command, every option explained

// "zyengine CMD: error: WHY", the command's synopsis and where its help is, on
// standard error; returns 2.
int UsageError(const CommandArgs &a, const std::string &why);
// "zyengine CMD: error: WHY" on standard error; returns 1.
int Failure(const CommandArgs &a, const std::string &why);

// A number in decimal or 0x hexadecimal, within [0, max].
bool ParseArgNumber(const char *text, uint64_t max, uint64_t *value);
// The value of a numeric option within [min, max]: true with *value set (untouched when
// the option is not given); false after a usage error naming the option, *status 2.
bool OptionNumber(const CommandArgs &a, const char *name, uint64_t min, uint64_t max, uint64_t *value,
                  int *status);

}  // namespace zy
