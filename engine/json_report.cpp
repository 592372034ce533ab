// The machine-readable results of the long commands (see json_report.h).
#include "json_report.h"

#include <cstdio>

namespace zy {

// Gathers a command's outcome into one JSON object and prints it in a single piece at the end.
// Start must come first, as it replaces doc; the command then adds its fields and errors, and End
// appends the closing fields. The ordered type keeps keys as inserted, so "command" leads.
void JsonReport::Start(const char *command, bool on_) {
    on = on_;
    doc = nlohmann::ordered_json::object();
    doc["command"] = command;
}

int JsonReport::End(const std::string &summary, int status) {
    if (!on) {
        if (!summary.empty()) std::printf("%s\n", summary.c_str());
        return status;
    }
    doc["summary"] = summary;
    doc["errors"] = errors;
    doc["exit_status"] = status;
    // The replace handler writes U+FFFD for bytes that are not valid UTF-8; the default handler
    // would throw here and lose the whole result.
    std::printf("%s\n", doc.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace).c_str());
    return status;
}

nlohmann::ordered_json AlertsJson(const std::vector<RestoreAlert> &alerts, const std::vector<bool> &warnings) {
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (size_t i = 0; i < alerts.size(); i++) {
        const RestoreAlert &a = alerts[i];
        nlohmann::ordered_json j;
        j["number"] = a.number;
        j["list"] = a.list;
        j["index"] = a.index;
        j["message"] = a.message;
        j["text"] = a.text;
        j["explanation"] = a.explanation;
        // Warnings may be shorter than alerts: with three alerts and the flags {true}, the first
        // is a warning and the other two count as errors.
        j["severity"] = i < warnings.size() && warnings[i] ? "warning" : "error";
        out.push_back(j);
    }
    return out;
}

nlohmann::ordered_json MomentJson(const std::string &moment) {
    if (moment.empty()) return nullptr;
    return moment;
}

std::string ProgressJsonLine(const char *command, const std::string &phase, uint64_t done, uint64_t total,
                             double seconds) {
    nlohmann::ordered_json j;
    j["command"] = command;
    j["phase"] = phase;
    j["done"] = done;
    j["total"] = total;
    j["seconds"] = seconds;
    return j.dump();
}

}  // namespace zy
