// Input a test needs beyond the plain injections: a key held long enough to repeat.
#include "ui_backend.h"
#include "zp_backend.h"
#include "zp_events.h"

void InjectKeyRepeat(int16_t ch, int16_t keyCode, uint16_t modifiers) {
    Point g;
    GetGlobalMouse(&g);
    ZpInput in{kInKey, g.h, g.v, ch, keyCode, modifiers, true};
    zpui::ReceiveInput(&in);
}
