// Test hooks at named points of the engine's own work (see work_hooks.h).
#include "work_hooks.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zy {

namespace {

const char *const kPointNames[kWorkPointCount] = {"flush"};

struct PointHook {
    int point = -1;     // the WorkPoint named, -1 for none
    long nth = 1;
    long passed = 0;
};

PointHook Parse(const char *text) {
    PointHook h;
    if (!text) return h;
    for (int p = 0; p < kWorkPointCount; ++p) {
        const size_t n = std::strlen(kPointNames[p]);
        if (std::strncmp(text, kPointNames[p], n) != 0 || (text[n] != 0 && text[n] != '#')) continue;
        h.point = p;
        if (text[n] == '#') h.nth = std::strtol(text + n + 1, nullptr, 10);
    }
    return h;
}

bool Due(PointHook *h, WorkPoint point) { return h->point == point && ++h->passed == h->nth; }

}  // namespace

void PassWorkPoint(WorkPoint point) {
    static PointHook kill = Parse(std::getenv("ZYENGINE_KILL_AT"));
    static PointHook run = Parse(std::getenv("ZYENGINE_RUN_AT"));
    if (Due(&run, point)) {
        const char *command = std::getenv("ZYENGINE_RUN");
        if (command && *command && std::system(command) != 0)
            std::fprintf(stderr, "zyengine: ZYENGINE_RUN failed: %s\n", command);
    }
    if (Due(&kill, point)) {
        std::fprintf(stderr, "zyengine: killed at %s (ZYENGINE_KILL_AT)\n", kPointNames[point]);
        std::raise(SIGKILL);
    }
}

}  // namespace zy
