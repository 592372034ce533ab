// What the cases share: the work folder, files written into it and opened through the
// layer, the alerts the module showed, and the checks every case ends with (no block
// and no file of the layer left behind).
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "zp_types.h"

namespace zyfuzz {

// The work folder (the default folder, volume reference 0) and its layer reference.
const std::string &WorkFolder();
// Writes the bytes as a file of the work folder; its path.
std::string WriteWorkFile(const char *name, const uint8_t *data, size_t size);
// Opens a file of the work folder through the layer (reading and writing); 0 when it
// cannot be opened.
int16_t OpenWorkFile(const char *name);
// The counted form of a C string.
void Counted(const char *text, unsigned char *out);

// Alerts of the module's list shown since the last call, as " 2xx" each, in order.
std::string TakeAlerts();
int32_t AlertCount();

// Taken at the start of a case; Finish checks against it that every handle made and
// every file opened during the case is gone again.
struct Baseline {
    int32_t handles;
    std::vector<int16_t> files;
};
Baseline TakeBaseline();
// Adds "broken: ..." (or aborts) when the case left blocks or files behind.
void CheckBaseline(const Baseline &before, const char *what);

// The outcome line, with any breakage found during the case appended.
std::string Outcome(const std::string &line);

// The option key as the layer's key map shows it (taken in with one event fetch).
void HoldOption(bool down);

// The module's resource file reference (current while the cases run).
int16_t ModuleResFile();

inline uint32_t BE32(const uint8_t *p)
{
    return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
}
inline uint16_t BE16(const uint8_t *p) { return (uint16_t)((p[0] << 8) | p[1]); }

}  // namespace zyfuzz
