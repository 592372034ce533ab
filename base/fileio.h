// Reading and writing open files with the failure written to the debug output, and
// the lines of the module's text files.
#pragma once
#include "zp_types.h"

// Each writes "<label>:<status>" on failure ("SetFPos", "FSRead", "FSWrite") and
// returns the layer's status unchanged. A short read gives eofErr; how many bytes
// moved is not reported.
OSErr MySetFPos(int16_t ref, uint32_t offset);   // from the start of the file, any 32-bit position
OSErr MyFSRead(int16_t ref, int32_t count, void *buffer);
OSErr MyFSWrite(int16_t ref, int32_t count, const void *buffer);

// Writes text (a counted string, or nullptr for none) converted to the platform's
// text-file encoding, then CR LF when newline is set and the text write succeeded.
// Returns the status of the last write, 0 when nothing was written.
OSErr WriteTextLine(ConstStringPtr text, int16_t ref, bool newline);
