// Progress and summary lines of long commands (see progress_line.h).
#include "progress_line.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>

namespace zy {

std::string Thousands(uint64_t n) {
    std::string digits = std::to_string(n), out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in where the digits still to come are a multiple of three: 1234567 gets one
        // at i = 1 (six left) and at i = 4 (three left). The test of i keeps 123 from starting
        // with a comma.
        if (i && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

std::string Duration(double seconds) {
    // Written as a negation so that NaN, which fails every comparison, also becomes 0 before it
    // reaches llround.
    if (!(seconds >= 0)) seconds = 0;
    // Rounding comes before the choice of unit, so 59.6 reads "1 min 00 s" and not "60 s".
    const uint64_t s = static_cast<uint64_t>(std::llround(seconds));
    char text[48];
    if (s < 60)
        std::snprintf(text, sizeof text, "%llu s", (unsigned long long)s);
    else if (s < 3600)
        std::snprintf(text, sizeof text, "%llu min %02llu s", (unsigned long long)(s / 60), (unsigned long long)(s % 60));
    else
        std::snprintf(text, sizeof text, "%llu h %02llu min", (unsigned long long)(s / 3600),
                      (unsigned long long)(s % 3600 / 60));
    return text;
}

std::string ProgressLine(uint64_t done, uint64_t total, double seconds, const char *unit) {
    std::string s = Thousands(done) + " of " + Thousands(total) + " " + unit;
    // The division rounds down, so 1,999,999 of 2,000,000 is still 99%; 100% appears only when
    // done reaches total, and a done beyond total stays there.
    if (total > 0) s += " (" + std::to_string(done >= total ? 100 : done * 100 / total) + "%)";
    if (seconds > 0 && done > 0) {
        const double rate = static_cast<double>(done) / seconds;
        s += ", " + Thousands(static_cast<uint64_t>(rate)) + " a second";
        // Both operands of rate are above zero here, so the division is defined; done < total
        // keeps the unsigned subtraction from wrapping.
        if (done < total) s += ", about " + Duration(static_cast<double>(total - done) / rate) + " left";
    }
    return s;
}

ProgressWriter::Mode ProgressModeFor(bool asked, const std::string &value) {
    if (asked && value == "json") return ProgressWriter::kJson;
    if (isatty(STDERR_FILENO)) return ProgressWriter::kTerminal;
    return asked ? ProgressWriter::kLog : ProgressWriter::kOff;
}

void ProgressWriter::Show(const std::string &text, const std::string &phaseOfText, double seconds,
                          const std::string &json, uint64_t step) {
    if (mode == kOff) return;
    if (mode == kJson) {
        // Every step, once: a program reading them wants each one, not a few a second.
        if (drawn && phaseOfText == phase && step == lastStep) return;
        drawn = true;
        phase = phaseOfText;
        lastStep = step;
        std::fprintf(stderr, "%s\n", json.c_str());
        std::fflush(stderr);
        return;
    }
    const double every = mode == kLog ? (double)kProgressLogSeconds : 0.25;
    // Only a line of the same phase waits. At 0.25 s, a call at 10.1 after a line shown at 10.0 is
    // dropped, not queued, so its text is lost.
    if (drawn && phaseOfText == phase && seconds - shownAt < every) return;
    drawn = true;
    shownAt = seconds;
    phase = phaseOfText;
    // The carriage return and the erase sequence replace the line in place. No newline follows, so
    // the cursor stays on it for the next call or Clear.
    if (mode == kTerminal)
        std::fprintf(stderr, "\r\033[K%s%s", prefix.c_str(), text.c_str());
    else
        std::fprintf(stderr, "%s%s\n", prefix.c_str(), text.c_str());
    std::fflush(stderr);
}

void ProgressWriter::Clear() {
    if (mode == kTerminal && drawn) std::fputs("\r\033[K", stderr);
    // With drawn reset, the next Show writes at once, whatever the phase, the step or the time
    // since the last line.
    drawn = false;
}

std::string DoneLine(uint64_t done, double seconds) {
    char time[32];
    // Zero or negative time prints as 0.0 s, and the rate below is then left out, which avoids a
    // division by zero.
    std::snprintf(time, sizeof time, "%.1f s", seconds > 0 ? seconds : 0.0);
    std::string s = Thousands(done) + (done == 1 ? " operation in " : " operations in ") + time;
    if (seconds > 0) s += " (" + Thousands(static_cast<uint64_t>(static_cast<double>(done) / seconds)) + " a second)";
    return s;
}

}  // namespace zy
