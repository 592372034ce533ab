// Developer diagnostics over the platform debug output.
#include "base/diagnostics.h"

#include <string.h>

#include "zp_win32.h"
#include "base/strings.h"

void DebugText(const char *text)
{
    OutputDebugStringA(text);
}

void DebugText(ConstStringPtr text)
{
    char buffer[256];
    memcpy(buffer, text + 1, text[0]);
    buffer[text[0]] = 0;
    OutputDebugStringA(buffer);
}

bool CheckOSErr(int32_t result, const char *label)
{
    // Callers hand over 32-bit results of which only the low half is the status.
    int16_t status = static_cast<int16_t>(static_cast<uint32_t>(result) & 0xFFFFu);
    if (status == noErr)
        return true;

    char buffer[256];
    unsigned char digits[16];
    NumToCountedString(status, digits);
    // Labels are short constants; the cap only keeps a wrong one inside the buffer.
    size_t labelLength = strlen(label);
    size_t room = sizeof buffer - 2 - digits[0];
    if (labelLength > room)
        labelLength = room;
    memcpy(buffer, label, labelLength);
    buffer[labelLength] = ':';
    memcpy(buffer + labelLength + 1, digits + 1, digits[0]);
    buffer[labelLength + 1 + digits[0]] = 0;
    OutputDebugStringA(buffer);
    return false;
}
