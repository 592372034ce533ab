// Byte order of the module's own resources and of backup headers, converted in place.
// Swapping is its own inverse, so one routine serves both directions.
#pragma once
#include "zp_types.h"

// The converter registered for the module's resource file. direction non-zero: data
// is in file order and comes to native order; zero: the reverse. Never reads or writes
// past size, whatever the type's layout would want. An unknown type is left as it is
// and "Res type not found" goes to the debug output.
void FlipResource(int16_t direction, OSType type, int32_t size, void *data);
// Converts the 16- and 32-bit fields of a 512-byte BackupHeader; logname and the byte
// areas are never touched.
void FlipBackupHeader(void *data);

// Layout of the backup-set list FLst: a head, then elements of 310 bytes.
enum {
    kFLstVersionOffset = 0,
    kFLstCountOffset = 348,
    kFLstHeadSize = 606,
    kFLstElementSize = 310,
    kFLstFirstElementVersion = 17,
    kSummaryEntrySize = 12,
    kSegmentEntrySize = 40,
    kMSTLConvertedSize = 12,
    kOwnrSize = 184,
};
