// The progress line of a long command on a terminal, and the summary it ends with:
// how much is done, how fast, and how long the rest should take.
#pragma once
#include <cstdint>
#include <string>

namespace zy {

// "120,000 of 2,000,000 operations (6%), 35,000 a second, about 54 s left". Before any
// time has passed no rate or estimate is given; a total of 0 gives no percentage.
std::string ProgressLine(uint64_t done, uint64_t total, double seconds, const char *unit = "operations");

// "2,000,000 operations in 57.1 s (35,026 a second)".
std::string DoneLine(uint64_t done, double seconds);

// Where a long command's progress goes on standard error: on a terminal, one line
// rewritten in place a few times a second and wiped at the end; without one, when the
// command was asked for it (--progress, for a night job's log), a line of its own every
// kProgressLogSeconds, and at once when the work passes to another phase; otherwise
// nowhere.
// With --progress=json, a JSON line for every step (json_report.h makes them), each
// once, whether standard error is a terminal or not: a phase begun, and within one each
// new count the command gives (restore: each hundredth of the entries the module tells;
// run: each percent of the operations).
enum { kProgressLogSeconds = 3 };
struct ProgressWriter {
    enum Mode { kOff, kTerminal, kLog, kJson };
    Mode mode = kOff;
    std::string prefix;          // "restore: ", "run: "
    bool drawn = false;          // something was shown
    double shownAt = -1;         // seconds, by the caller's clock, of the last line shown
    std::string phase;           // of the last line shown
    uint64_t lastStep = 0;       // the step of the last JSON line written
    // Shows text at `seconds` when it is due (always when phase differs from the last);
    // in kJson mode the line `json` instead, once for each step (a phase and a count of
    // work done in it).
    void Show(const std::string &text, const std::string &phaseOfText, double seconds,
              const std::string &json = std::string(), uint64_t step = 0);
    // Wipes the terminal's line; a log keeps its lines.
    void Clear();
};
// The mode for standard error: a terminal, else a log when asked, else off; JSON lines
// for the option's value "json" (--progress=json).
ProgressWriter::Mode ProgressModeFor(bool asked, const std::string &value = std::string());

// A count with thousands separated by commas.
std::string Thousands(uint64_t n);

// Seconds as "54 s", "3 min 05 s" or "2 h 07 min".
std::string Duration(double seconds);

}  // namespace zy
