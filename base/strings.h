// Counted strings (a length byte, then up to 255 bytes, no terminator), decimal
// numbers, file-name extensions and the script test.
#pragma once
#include "zp_types.h"

// Copies the length byte and the text (length + 1 bytes); source and destination may overlap.
void CopyCountedString(ConstStringPtr source, StringPtr destination);
// Appends source to destination (a 256-byte buffer). A result longer than 255 is cut at
// 255 and "strings tres longues" goes to the debug output.
void AppendCountedString(StringPtr destination, ConstStringPtr source);
// Decimal text of value, "-" first when negative; at most 11 characters, so the
// destination needs 12 bytes.
void NumToCountedString(int32_t value, StringPtr destination);
// Replaces the first "#" of the template (a 256-byte buffer) with the text. In Japanese
// script a "#" that is the second byte of a double-byte character does not count. A
// template without "#" is left as it is; a result longer than 255 is cut at 255 with
// the "strings tres longues" debug line.
void ReplaceHashMark(StringPtr templ, ConstStringPtr text);
// Replaces a three-letter extension ("NAME.EXT") with ext, or appends "." and ext.
// ext is three plain bytes. The name is a 256-byte buffer; when appending would pass
// 255 characters the name stays as it is and the result is false.
bool SetExtension(StringPtr name, const char *ext);
void ClearBytes(void *buffer, int32_t count);
// True when the system script is Japanese (double-byte text).
bool IsJapaneseScript(void);

// Copies a name into a fixed field of fieldSize bytes (32 for the context's names).
// A name that does not fit is refused with bdNamErr and the field is left untouched:
// a cut name could name another file.
OSErr CopyNameToField(ConstStringPtr name, StringPtr field, int32_t fieldSize);
