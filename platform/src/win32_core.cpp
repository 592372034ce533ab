// The Windows calls of the module that are not about windows: the debug output and
// the system version word.
#include "zp_win32.h"
#include "zp_debug.h"

#include <cstdlib>

namespace {

// An NT-family system, version 6.2 build 9200: bit 31 clear, major version in the
// low byte, minor in the next, build in the high word.
constexpr uint32_t kDefaultVersion = 0x23F00206u;

}  // namespace

extern "C" void OutputDebugStringA(const char *text) { DebugSinkWrite(text); }

extern "C" uint32_t GetVersion(void) {
    // Read each time, so a test can pose as another system for one call.
    const char *env = getenv("ZY_WINDOWS_VERSION");
    if (env == nullptr || env[0] == '\0') return kDefaultVersion;
    char *end = nullptr;
    unsigned long value = strtoul(env, &end, 16);
    if (end == env || *end != '\0' || value > 0xFFFFFFFFul) return kDefaultVersion;
    return (uint32_t)value;
}
