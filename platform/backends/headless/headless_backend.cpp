// The headless backend: the screen stays in memory, input comes from a script or a
// test, and the clock is fixed: it moves one tick each time it is read and by the
// ticks of every idle wait, so runs never depend on wall time. An idle wait may also
// sleep for real (the default), so an idle loop does not spin a core.
#include "../../src/layer_state.h"
#include "../../src/ui_backend.h"
#include "zp_backend.h"

#include <time.h>

namespace {

bool Open(int, int) { return true; }
void Close(void) {}
void Present(const uint32_t *, int, int, int) {}
bool Poll(ZpInputSink) { return false; }
void Wait(int ms) {
    Layer().headless.ticks += (uint32_t)(ms * 60 / 1000);
    if (Layer().headless.realSleep && ms > 0) {
        struct timespec ts{ms / 1000, (long)(ms % 1000) * 1000000L};
        nanosleep(&ts, nullptr);
    }
}
uint32_t Ticks(void) { return Layer().headless.ticks++; }

const ZpBackend kHeadless = {"headless", Open, Close, Present, Poll, Wait, Ticks, nullptr, nullptr};

}  // namespace

namespace zpui {
const ZpBackend *HeadlessBackend() { return &kHeadless; }
}  // namespace zpui

void SetHeadlessRealSleep(bool on) { Layer().headless.realSleep = on; }
