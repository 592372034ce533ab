// The command-line parser and usage texts of zyengine (see cli_args.h): getopt_long
// over a table built from the command's options, with our own messages so that every
// command reports a bad word the same way and names it.
#include "cli_args.h"

#include <getopt.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifndef ZY_VERSION
// The value must be a string literal or other C string, because RunCommandLine hands it to printf
// for %s.
#define ZY_VERSION "unknown"
#endif

namespace zy {

namespace {

const char kExitText[] =
    "Exit status: 0 success, 1 failure (the reason on standard error), 2 bad usage.\n";

// getopt_long's value for option i of the command cmd; -h/--help is kHelp.
constexpr int kFirstOption = 256;
// Values from 256 up lie above any single character, so an option's table value can't be mistaken
// for 'h' or for the ':' and '?' that getopt_long returns on errors. Option 3 comes back as 259,
// and subtracting kFirstOption gives 3 again.
constexpr int kHelp = 'h';

// Gives "--name", "--name VALUE" or "--name[=VALUE]". The last form shows the equals sign because
// getopt_long takes an optional value only when it is attached that way; a separate word after it
// would count as an operand.
std::string OptionWords(const OptionSpec &o) {
    std::string s = std::string("--") + o.name;
    if (o.value) s += o.optionalValue ? std::string("[=") + o.value + "]" : std::string(" ") + o.value;
    return s;
}

// The words of `operands`, for naming the first one missing.
std::vector<std::string> Words(const char *text) {
    std::vector<std::string> out;
    std::string w;
    // The loop has no end condition because the terminating null must first act as a separator, so
    // that the last word is stored before the break. Runs of spaces yield no empty words.
    for (const char *p = text; ; ++p) {
        if (*p == ' ' || *p == '\0') {
            if (!w.empty()) out.push_back(w);
            w.clear();
            if (!*p) break;
        } else {
            w += *p;
        }
    }
    return out;
}

// "--name" of an argument that getopt_long refused ("--name=value" loses its value).
std::string OptionName(const char *arg) {
    std::string s = arg ? arg : "";
    const size_t eq = s.find('=');
    return eq == std::string::npos ? s : s.substr(0, eq);
}

// The options of the command cmd whose names start with the given prefix (getopt_long accepts
// an unambiguous abbreviation and refuses one that fits several).
std::vector<std::string> Matching(const CommandSpec &cmd, const std::string &prefix) {
    std::vector<std::string> out;
    for (const OptionSpec &o : cmd.options)
        if (std::strncmp(o.name, prefix.c_str(), prefix.size()) == 0) out.push_back(std::string("--") + o.name);
    return out;
}

// The edit distance between two words: letters inserted, removed, replaced or two
// neighbours swapped.
size_t EditDistance(const std::string &a, const std::string &b) {
    // d[i][j] is the distance between the first i letters of a and the first j of b. Row and
    // column 0 stand for an empty word, which costs one edit per letter of the other.
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1, 0));
    for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i)
        for (size_t j = 1; j <= b.size(); ++j) {
            size_t best = std::min(d[i - 1][j] + 1, d[i][j - 1] + 1);
            best = std::min(best, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1));
            // Two swapped neighbours cost one edit instead of two replacements: for "ofrce" and
            // "force", d[2][2] becomes d[0][0] + 1 = 1, and the remaining letters match. The test
            // on i and j keeps the indexes from going below zero.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) best = std::min(best, d[i - 2][j - 2] + 1);
            d[i][j] = best;
        }
    return d[a.size()][b.size()];
}

// The option of the command cmd a mistyped name most likely meant: the closest one, when it is
// within a third of the name's length (two letters at least) and no other is as close;
// "" when none is.
std::string ClosestOption(const CommandSpec &cmd, const std::string &typed) {
    std::string best;
    size_t bestDistance = SIZE_MAX;
    bool tie = false;
    for (const OptionSpec &o : cmd.options) {
        const size_t d = EditDistance(typed, o.name);
        if (d < bestDistance) {
            bestDistance = d;
            best = o.name;
            // A strictly closer name cancels a tie among the worse ones before it; only a tie at
            // the final best distance counts.
            tie = false;
        } else if (d == bestDistance) {
            tie = true;
        }
    }
    // Up to 8 typed letters allow a distance of 2, 9 letters allow 3. best stays empty when the
    // command has no options of its own.
    if (best.empty() || tie || bestDistance > std::max<size_t>(2, typed.size() / 3)) return "";
    return "--" + best;
}

}  // namespace

bool CommandArgs::Has(const char *name) const {
    for (const auto &o : options)
        if (o.first == name) return true;
    return false;
}

const char *CommandArgs::Get(const char *name) const {
    // The search runs on to the end, so the last of several uses of an option wins. nullptr means
    // the option was not given, "" that it was given without a value. The pointer leads into this
    // object's own strings and is good only while they are unchanged.
    const char *v = nullptr;
    for (const auto &o : options)
        if (o.first == name) v = o.second.c_str();
    return v;
}

// Only the exact name matches: commands, unlike long options, can't be abbreviated.
const CommandSpec *FindCommand(const std::string &name) {
    for (const CommandSpec &c : Commands())
        if (name == c.name) return &c;
    return nullptr;
}

namespace {

// The synopsis in pieces that a wrapped line never splits: the command with its
// operands, then each option with its value.
std::vector<std::string> SynopsisPieces(const CommandSpec &cmd) {
    // The first piece is there even for a command without operands or options, and WrappedSynopsis
    // relies on that when it reads pieces[0]. operands may be an empty string but not null.
    std::vector<std::string> pieces = {std::string(cmd.name) + (*cmd.operands ? " " : "") + cmd.operands};
    for (const OptionSpec &o : cmd.options) pieces.push_back(o.required ? OptionWords(o) : "[" + OptionWords(o) + "]");
    return pieces;
}

// lead + the synopsis, wrapped before 80 columns; later lines are indented under the
// command's first option.
std::string WrappedSynopsis(const std::string &lead, const CommandSpec &cmd) {
    const std::vector<std::string> pieces = SynopsisPieces(cmd);
    std::string out = lead + pieces[0];
    const size_t indent = out.size() + 1;
    size_t column = out.size();
    for (size_t i = 1; i < pieces.size(); ++i) {
        // The 1 is the space before the piece. At column 70 a piece of 8 characters ends at 79 and
        // stays; one of 9 would reach 80 and wraps. A piece too long for any line is still written
        // whole. Columns are counted in bytes.
        if (column + 1 + pieces[i].size() > 79) {
            out += "\n" + std::string(indent, ' ') + pieces[i];
            column = indent + pieces[i].size();
        } else {
            out += " " + pieces[i];
            column += 1 + pieces[i].size();
        }
    }
    return out + "\n";
}

}  // namespace

std::string Synopsis(const CommandSpec &cmd) {
    std::string s;
    for (const std::string &p : SynopsisPieces(cmd)) s += (s.empty() ? "" : " ") + p;
    return s;
}

std::string ProgramUsage() {
    std::string s =
        "usage: zyengine COMMAND [ARGUMENTS]\n"
        "       zyengine help [COMMAND]\n"
        "       zyengine --version\n"
        "\n"
        "The stand-in Zy database engine: it keeps a database, journals every operation on it,\n"
        "makes journal backups, and opens the database with the restore module.\n"
        "\n"
        "Commands:\n";
    for (const CommandSpec &c : Commands()) {
        s += WrappedSynopsis("  zyengine ", c);
        s += std::string("      ") + c.summary + "\n";
    }
    s += "\n"
         "Every command takes -h or --help; 'zyengine help COMMAND' explains its options.\n"
         "Options take their value as --name VALUE or --name=VALUE.\n";
    s += kExitText;
    return s;
}

std::string CommandHelp(const CommandSpec &cmd) {
    std::string s = WrappedSynopsis("usage: zyengine ", cmd) + "\n" + cmd.summary + "\n";
    // The details go in verbatim and must end with their own newline, or the blank line before
    // "Options:" is lost.
    if (cmd.details) s += std::string("\n") + cmd.details;
    s += "\nOptions:\n";
    std::vector<std::pair<std::string, std::string>> rows;
    for (const OptionSpec &o : cmd.options)
        rows.emplace_back(OptionWords(o), std::string(o.help) + (o.required ? " (required)" : ""));
    rows.emplace_back("-h, --help", "show this help and exit");
    // All rows are collected before any is written, since the help column starts two spaces after
    // the widest option; that also keeps the padding count below from going under 2.
    size_t width = 0;
    for (const auto &r : rows) width = r.first.size() > width ? r.first.size() : width;
    for (const auto &r : rows) s += "  " + r.first + std::string(width + 2 - r.first.size(), ' ') + r.second + "\n";
    s += "\n";
    s += kExitText;
    return s;
}

// Returns the exit status so that a caller can report and set its status in one step. The synopsis
// is printed only when a.command is set.
int UsageError(const CommandArgs &a, const std::string &why) {
    const char *name = a.command ? a.command->name : "";
    std::fprintf(stderr, "zyengine %s: error: %s\n", name, why.c_str());
    if (a.command) std::fputs(WrappedSynopsis("usage: zyengine ", *a.command).c_str(), stderr);
    std::fprintf(stderr, "Try 'zyengine help %s' for its options.\n", name);
    return kExitUsage;
}

int Failure(const CommandArgs &a, const std::string &why) {
    std::fprintf(stderr, "zyengine %s: error: %s\n", a.command ? a.command->name : "", why.c_str());
    return kExitFailure;
}

bool ParseArgNumber(const char *text, uint64_t max, uint64_t *value) {
    // strtoull would skip a leading space and accept a sign, turning "-1" into a huge positive
    // number, so these are refused first.
    if (!text || !*text || *text == '-' || *text == '+' || *text == ' ') return false;
    // strtoull reports overflow only through errno and never clears it. Without this reset an
    // earlier error would refuse a good number.
    errno = 0;
    char *end = nullptr;
    // Base 0 reads the prefix: "0x10" is 16 and "010" is 8.
    const unsigned long long v = std::strtoull(text, &end, 0);
    // Text left after the digits, as in "12x", leaves *end non-zero. The errno test is needed even
    // when max is UINT64_MAX, because an overflow returns that very value.
    if (errno || *end || v > max) return false;
    *value = v;
    return true;
}

bool OptionNumber(const CommandArgs &a, const char *name, uint64_t min, uint64_t max, uint64_t *value,
                  int *status) {
    const char *text = a.Get(name);
    // An absent option is a success that leaves *value alone, so the caller's default stands.
    // *status is written only when the result is false.
    if (!text) return true;
    uint64_t v = 0;
    if (ParseArgNumber(text, max, &v) && v >= min) {
        *value = v;
        return true;
    }
    // UINT64_MAX as max stands for no upper limit, and the message then names only the lower one,
    // if it is above 0.
    std::string range = max == UINT64_MAX ? "a whole number" : "a whole number from " + std::to_string(min) +
                                                                    " to " + std::to_string(max);
    if (max == UINT64_MAX && min > 0) range += " of at least " + std::to_string(min);
    *status = UsageError(a, std::string("--") + name + " wants " + range + ", not \"" + text + "\"");
    return false;
}

// True means the command may run. False means the caller should return *status, which is kExitOk
// when help was asked for and printed.
bool ParseCommandArgs(const CommandSpec &cmd, int argc, char **argv, CommandArgs *out, int *status) {
    // Set before anything can fail, since UsageError takes the command's name and synopsis from
    // here.
    out->command = &cmd;
    out->operands.clear();
    out->options.clear();
    std::vector<option> longs;
    for (size_t i = 0; i < cmd.options.size(); ++i)
        longs.push_back({cmd.options[i].name,
                         !cmd.options[i].value           ? no_argument
                         : cmd.options[i].optionalValue ? optional_argument
                                                          : required_argument,
                         nullptr, kFirstOption + static_cast<int>(i)});
    longs.push_back({"help", no_argument, nullptr, kHelp});
    // getopt_long finds the end of the table by this all-zero row.
    longs.push_back({nullptr, 0, nullptr, 0});

    // getopt_long wants the program's name first and may reorder the words: it works
    // on a copy, so the caller's argv stays as it was.
    std::string program = std::string("zyengine ") + cmd.name;
    std::vector<char *> words;
    words.push_back(&program[0]);
    for (int i = 0; i < argc; ++i) words.push_back(argv[i]);
    words.push_back(nullptr);
    // The closing nullptr mirrors argv[argc] and is not counted as a word.
    const int count = static_cast<int>(words.size()) - 1;

    optind = 0;   // glibc: start afresh, as every call parses a new command line
    // Turns off getopt_long's own messages; the branches below print ours.
    opterr = 0;
    bool help = false;
    for (;;) {
        // The leading colon makes a missing value come back as ':' instead of '?', which lets it
        // have its own message.
        const int c = getopt_long(count, words.data(), ":h", longs.data(), nullptr);
        if (c == -1) break;
        if (c == kHelp) {
            // Only noted here: a bad option later on the line is still reported as an error
            // instead of being hidden by the help.
            help = true;
        } else if (c >= kFirstOption) {
            const OptionSpec &o = cmd.options[static_cast<size_t>(c - kFirstOption)];
            // The name comes from the table, so an abbreviated option is stored under its full
            // name. "--name" without its optional value and "--name=" are both stored as "".
            out->options.emplace_back(o.name, o.value && optarg ? optarg : "");
        } else if (c == ':') {
            // The option was the last word and wants a value.
            const OptionSpec *o = optopt >= kFirstOption ? &cmd.options[static_cast<size_t>(optopt - kFirstOption)]
                                                         : nullptr;
            *status = UsageError(*out, o ? "option --" + std::string(o->name) + " needs a value (" +
                                               OptionWords(*o) + ")"
                                         : "an option needs a value");
            return false;
        } else {
            // A refused long option has been stepped over: it is the word before optind.
            const std::string name =
                OptionName(optind > 0 && optind <= count ? words[static_cast<size_t>(optind - 1)] : "");
            // optopt tells the refusals apart: a table value for a command's option given a value
            // it does not take, the letter for an unknown short option, 0 for a long name that is
            // unknown or ambiguous.
            if (optopt >= kFirstOption) {
                const OptionSpec &o = cmd.options[static_cast<size_t>(optopt - kFirstOption)];
                *status = UsageError(*out, "option --" + std::string(o.name) + " takes no value");
            } else if (optopt != 0) {
                *status = UsageError(*out, std::string("unknown option -") + static_cast<char>(optopt));
            } else {
                // A name of two characters is just the dashes, as from "--=x"; its empty prefix
                // would match every option.
                const std::vector<std::string> fits =
                    name.size() > 2 ? Matching(cmd, name.substr(2)) : std::vector<std::string>();
                std::string why = "unknown option " + name;
                const std::string closest = name.size() > 2 ? ClosestOption(cmd, name.substr(2)) : "";
                if (!closest.empty()) why += " (did you mean " + closest + "?)";
                // With several fits the list of them replaces the guess made above.
                if (fits.size() > 1) {
                    why = "ambiguous option " + name + " (";
                    for (size_t i = 0; i < fits.size(); ++i) why += (i ? ", " : "") + fits[i];
                    why += ")";
                }
                *status = UsageError(*out, why);
            }
            return false;
        }
    }
    // GNU getopt_long by default moves the operands behind the options as it goes, so they stand
    // from optind on, in their original order.
    for (int i = optind; i < count; ++i) out->operands.emplace_back(words[static_cast<size_t>(i)]);
    // Comes before the checks on operands and required options, so that -h works without them.
    if (help) {
        std::fputs(CommandHelp(cmd).c_str(), stdout);
        *status = kExitOk;
        return false;
    }
    const std::vector<std::string> names = Words(cmd.operands);
    if (static_cast<int>(out->operands.size()) < cmd.minOperands) {
        // The count of operands given is also the index of the first one missing: with one given
        // for "A B", names[1] is "B". The plain word "operand" serves when the text names fewer
        // than minOperands.
        const size_t missing = out->operands.size();
        *status = UsageError(*out, "missing " + (missing < names.size() ? names[missing] : std::string("operand")));
        return false;
    }
    // maxOperands is then the index of the first surplus word, so it must not be negative.
    if (static_cast<int>(out->operands.size()) > cmd.maxOperands) {
        *status = UsageError(*out, "unexpected argument \"" + out->operands[static_cast<size_t>(cmd.maxOperands)] +
                                       "\"");
        return false;
    }
    // Presence is all that is tested: a required option given as "--name=" passes with an empty
    // value, which the command itself has to judge.
    for (const OptionSpec &o : cmd.options)
        if (o.required && !out->Has(o.name)) {
            *status = UsageError(*out, "missing option " + OptionWords(o));
            return false;
        }
    return true;
}

// argv starts at the first word after the command's name, not at a program name; ParseCommandArgs
// puts one in front itself.
int RunCommand(const char *name, int argc, char **argv) {
    const CommandSpec *cmd = FindCommand(name);
    if (!cmd) {
        std::fprintf(stderr, "zyengine: error: unknown command \"%s\"\nTry 'zyengine --help'.\n", name);
        return kExitUsage;
    }
    CommandArgs a;
    int status = kExitOk;
    if (!ParseCommandArgs(*cmd, argc, argv, &a, &status)) return status;
    return cmd->run(a);
}

int RunCommandLine(int argc, char **argv) {
    // Without a command the usage text is an error and goes to standard error; when asked for, it
    // goes to standard output with kExitOk.
    if (argc < 2) {
        std::fputs(ProgramUsage().c_str(), stderr);
        return kExitUsage;
    }
    const std::string first = argv[1];
    if (first == "--help" || first == "-h" || (first == "help" && argc == 2)) {
        std::fputs(ProgramUsage().c_str(), stdout);
        return kExitOk;
    }
    if (first == "--version") {
        std::printf("zyengine %s\n", ZY_VERSION);
        return kExitOk;
    }
    if (first == "help") {
        // argv[2] exists here, since "help" alone has already returned above.
        const CommandSpec *cmd = FindCommand(argv[2]);
        if (!cmd || argc > 3) {
            // An unknown command is named even when there are also too many words. The temporary
            // string behind c_str() lives until fprintf returns.
            std::fprintf(stderr, "zyengine help: error: %s\nTry 'zyengine --help'.\n",
                         cmd ? "one command at a time" : ("unknown command \"" + std::string(argv[2]) + "\"").c_str());
            return kExitUsage;
        }
        std::fputs(CommandHelp(*cmd).c_str(), stdout);
        return kExitOk;
    }
    // Options are defined per command, so none can be parsed before the command is known. A lone
    // "-" passes on and is looked up as a command name.
    if (first.size() > 1 && first[0] == '-') {
        std::fprintf(stderr, "zyengine: error: unknown option %s (options follow the command)\nTry 'zyengine --help'.\n",
                     first.c_str());
        return kExitUsage;
    }
    // Drops the program and command names: for "zyengine CMD a b", argc 4 becomes 2 and argv
    // starts at "a".
    return RunCommand(argv[1], argc - 2, argv + 2);
}

}  // namespace zy
