// Byte-order converters of the layer's standard resource types. A type listed here is
// never passed to a file's own converter. To teach the layer a new standard type, add
// a line to kStandardTypes (or call SetStandardResourceFlipper at start-up).
//
// Each converter tolerates data shorter than its layout: what is not there is not
// touched, so a damaged resource cannot make the layer write past its block.
#include "layer_state.h"
#include "resource_types.h"
#include "zp_byteorder.h"

#include <vector>

namespace {

// STR#: a 16-bit count, then counted strings.
void FlipStringList(int16_t, OSType, int32_t size, void *data) {
    if (size >= 2) Swap16(data);
}

// vers: version bytes (4), the 16-bit region code, then two counted strings.
void FlipVersion(int16_t, OSType, int32_t size, void *data) {
    if (size >= 6) Swap16((unsigned char *)data + 4);
}

const StandardResourceType kStandardTypes[] = {
    {FOURCC('S', 'T', 'R', ' '), nullptr},
    {FOURCC('S', 'T', 'R', '#'), FlipStringList},
    {FOURCC('v', 'e', 'r', 's'), FlipVersion},
    {FOURCC('T', 'E', 'X', 'T'), nullptr},
    // A menu definition's record is filled in memory by its user (the menu strip
    // writes its font and size there) and never read back from the file as numbers.
    {FOURCC('M', 'D', 'E', 'F'), nullptr},
};

}  // namespace

void SetStandardResourceFlipper(OSType type, ResourceFlipProc proc) {
    for (StandardResourceType &s : Layer().resources.addedTypes) {
        if (s.type == type) {
            s.proc = proc;
            return;
        }
    }
    Layer().resources.addedTypes.push_back({type, proc});
}

bool FindStandardResourceFlipper(OSType type, ResourceFlipProc *proc) {
    for (const StandardResourceType &s : Layer().resources.addedTypes) {
        if (s.type == type) {
            *proc = s.proc;
            return true;
        }
    }
    for (const StandardResourceType &s : kStandardTypes) {
        if (s.type == type) {
            *proc = s.proc;
            return true;
        }
    }
    return false;
}
