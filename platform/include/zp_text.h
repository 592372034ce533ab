// Text services: character-set conversion for text files, double-byte classes, the
// system script.
//
// The module's 8-bit character set is Windows-1252; the platform's text files are
// UTF-8. A conversion never cuts a text: it needs at most 3 bytes per source byte.
#pragma once
#include "zp_types.h"

enum { kTextToFile = 0, kTextFromFile = 1 };
// mode kTextToFile: Windows-1252 to UTF-8; kTextFromFile: UTF-8 to Windows-1252 (a
// character with no 8-bit form, or a byte that starts no valid UTF-8 sequence, becomes
// '?'; the five bytes undefined in Windows-1252 travel as the C1 controls of the same
// number, so every byte string survives a round trip). Returns the converted length, or -1 when
// dst (capacity dstSize) is too small, in which case nothing is promised about dst.
int32_t ConvertText(const unsigned char *src, int32_t length, unsigned char *dst, int32_t dstSize, int16_t mode);
// UTF-8 to Windows-1252 for texts that must keep their meaning exactly (names, the
// resource compiler's strings): the converted length; -1 when dst is too small; -2 when
// src is not UTF-8 or holds a character with no Windows-1252 byte, which then goes to
// *badChar (kNotUtf8 for a malformed sequence) when it is given.
enum : uint32_t { kNotUtf8 = 0xFFFFFFFFu };
int32_t ConvertTextExact(const unsigned char *src, int32_t length, unsigned char *dst, int32_t dstSize,
                         uint32_t *badChar);
// In place, for texts whose converted form is never longer (mode kTextFromFile, or
// pure ASCII); returns the new length. A kTextToFile text holding a byte of 0x80 or
// more would grow, so it is refused (-1) and left unchanged.
int32_t ConvertTextInPlace(unsigned char *text, int32_t length, int16_t mode);

// Byte class at offset of a text in the system script: 0 single-byte character,
// -1 first byte of a double-byte character, 1 its second byte.
int16_t CharacterByteType(const unsigned char *text, int16_t offset);

enum { smSysScript = 18 };
// Selector smSysScript: the system script, 0 Roman, 1 Japanese (Shift-JIS). Set by
// the environment variable ZY_SYSTEM_SCRIPT or SetSystemScript for tests.
int32_t GetScriptVariable(int16_t selector);
void SetSystemScript(int16_t script);
