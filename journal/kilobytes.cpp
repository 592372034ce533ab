// FormatKilobytes: a memory size as the operator reads it.
#include "journal/kilobytes.h"

#include "zp_resources.h"
#include "base/strings.h"
#include "host/resource_ids.h"

enum { kKilobyteUnit = 3, kMegabyteUnit = 4 };

void FormatKilobytes(uint32_t kilobytes, StringPtr text)
{
    text[0] = 0;
    if (kilobytes == 0)
        return;
    Str255 part;
    Str255 unit;
    // Numbers go through the signed formatter; both halves below fit in 31 bits.
    if (kilobytes < 1024) {
        NumToCountedString((int32_t)kilobytes, text);
        GetIndString(unit, kFileStrings, kKilobyteUnit);
    } else {
        NumToCountedString((int32_t)(kilobytes / 1024), text);
        const unsigned char period[] = {1, '.'};
        AppendCountedString(text, period);
        NumToCountedString((int32_t)((kilobytes % 1024) * 10 / 1024), part);
        AppendCountedString(text, part);
        GetIndString(unit, kFileStrings, kMegabyteUnit);
    }
    AppendCountedString(text, unit);
}
