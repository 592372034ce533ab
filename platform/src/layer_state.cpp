// The layer's record is made while the library loads (layer_state.h): before the
// program's own code runs, so that a signal handler that reaches it (a stop asked from
// outside) finds it made and never makes it itself.
#include "layer_state.h"

__attribute__((constructor)) static void MakeLayerRecord(void) { Layer(); }
