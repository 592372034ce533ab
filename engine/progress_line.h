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
enum { kProgressLogSeconds = 3 };
struct ProgressWriter {
    enum Mode { kOff, kTerminal, kLog };
    Mode mode = kOff;
    std::string prefix;          // "restore: ", "run: "
    bool drawn = false;          // something was shown
    double shownAt = -1;         // seconds, by the caller's clock, of the last line shown
    std::string phase;           // of the last line shown
    // Shows text at `seconds` when it is due (always when phase differs from the last).
    void Show(const std::string &text, const std::string &phaseOfText, double seconds);
    // Wipes the terminal's line; a log keeps its lines.
    void Clear();
};
// The mode for standard error: a terminal, else a log when asked, else off.
ProgressWriter::Mode ProgressModeFor(bool asked);

// A count with thousands separated by commas.
std::string Thousands(uint64_t n);

// Seconds as "54 s", "3 min 05 s" or "2 h 07 min".
std::string Duration(double seconds);

}  // namespace zy
