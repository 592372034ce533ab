// Counted strings, decimal numbers, extensions and the script test.
#include "base/strings.h"

#include <string.h>

#include "zp_text.h"
#include "base/diagnostics.h"

// Edits length-prefixed strings in buffers the caller owns. Byte 0 is the length, so text offset i
// sits at index i + 1, and a changed length is stored only after the bytes it counts. Joins that
// pass 255 bytes are cut and reported through DebugText, while SetExtension and CopyNameToField
// refuse and leave their target untouched.
void CopyCountedString(ConstStringPtr source, StringPtr destination)
{
    memmove(destination, source, static_cast<size_t>(source[0]) + 1);
}

void AppendCountedString(StringPtr destination, ConstStringPtr source)
{
    int length = destination[0];
    int count = source[0];
    if (length + count > 255) {
        DebugText("strings tres longues");
        // With 250 bytes held and 10 to add, 5 are copied and the length becomes 255.
        count = 255 - length;
    }
    memmove(destination + 1 + length, source + 1, static_cast<size_t>(count));
    destination[0] = static_cast<unsigned char>(length + count);
}

void NumToCountedString(int32_t value, StringPtr destination)
{
    // The magnitude is taken unsigned: the most negative value has no positive int32.
    uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    unsigned char digits[10];
    int count = 0;
    // Digits come out lowest first, 120 as 0, 2, 1, and are reversed below. Testing at the end
    // gives value 0 its one digit.
    do {
        digits[count++] = static_cast<unsigned char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);

    int length = 0;
    if (value < 0)
        destination[++length] = '-';
    while (count > 0)
        destination[++length] = digits[--count];
    destination[0] = static_cast<unsigned char>(length);
}

void ReplaceHashMark(StringPtr templ, ConstStringPtr text)
{
    int length = templ[0];
    bool japanese = IsJapaneseScript();
    int mark = -1;   // offset in the template's text
    for (int i = 0; i < length; ++i) {
        if (templ[1 + i] != '#')
            continue;
        if (japanese && CharacterByteType(templ + 1, static_cast<int16_t>(i)) != 0)
            continue;
        mark = i;
        break;
    }
    if (mark < 0)
        return;

    // Holds the longest uncut result, so the cut can wait until all three pieces are joined. Index
    // 0 stays unused to match the template's offsets.
    unsigned char result[256 + 255];
    int total = 0;
    memcpy(result + 1, templ + 1, static_cast<size_t>(mark));
    total = mark;
    memcpy(result + 1 + total, text + 1, text[0]);
    total += text[0];
    // For "AB#C", mark is 2 and the tail is 1 byte, read from index 4.
    int tail = length - mark - 1;
    memcpy(result + 1 + total, templ + 2 + mark, static_cast<size_t>(tail));
    total += tail;
    if (total > 255) {
        DebugText("strings tres longues");
        total = 255;
    }
    memcpy(templ + 1, result + 1, static_cast<size_t>(total));
    templ[0] = static_cast<unsigned char>(total);
}

bool SetExtension(StringPtr name, const char *ext)
{
    int length = name[0];
    if (length >= 4 && name[length - 3] == '.') {
        memcpy(name + length - 2, ext, 3);
        return true;
    }
    // The longest name that can still take a dot and three letters has 251 bytes.
    if (length + 4 > 255)
        return false;
    name[length + 1] = '.';
    memcpy(name + length + 2, ext, 3);
    name[0] = static_cast<unsigned char>(length + 4);
    return true;
}

void ClearBytes(void *buffer, int32_t count)
{
    // A negative count would turn into a huge size_t.
    if (count > 0)
        memset(buffer, 0, static_cast<size_t>(count));
}

bool IsJapaneseScript(void)
{
    return GetScriptVariable(smSysScript) == 1;
}

OSErr CopyNameToField(ConstStringPtr name, StringPtr field, int32_t fieldSize)
{
    // One byte goes to the length, so a 32-byte field takes names up to 31 bytes.
    if (fieldSize < 1 || name[0] > fieldSize - 1)
        return bdNamErr;
    CopyCountedString(name, field);
    return noErr;
}
