// The machine-readable result of a long command (--json): one JSON object on standard
// output at its end, in place of the summary line, and, with --progress=json, one JSON
// line per progress step on standard error. The fields are in README.md ("Results a
// program can read"); every command's object has "command", "exit_status" and
// "errors", and says what was asked under "asked".
#pragma once
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "restore_script.h"

namespace zy {

struct JsonReport {
    bool on = false;                 // --json was given
    nlohmann::ordered_json doc;      // the object, filled as the command goes
    std::vector<std::string> errors;

    // Begins the object of `command` when `on`.
    void Start(const char *command, bool on_);
    // The command's end: the summary line on standard output, or the object with the
    // errors and the exit status. Returns the status.
    int End(const std::string &summary, int status);
};

// Every alert the module showed, with what the restore made of it ("error" or
// "warning"); in the order they came.
nlohmann::ordered_json AlertsJson(const std::vector<RestoreAlert> &alerts,
                                  const std::vector<bool> &warnings);

// A "YYYY-MM-DD HH:MM:SS" moment, or null when there is none.
nlohmann::ordered_json MomentJson(const std::string &moment);

// One progress step as a JSON line: {"command":..,"phase":..,"done":..,"total":..,"seconds":..}.
std::string ProgressJsonLine(const char *command, const std::string &phase, uint64_t done, uint64_t total,
                             double seconds);

}  // namespace zy
