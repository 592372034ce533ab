// DrawProgress and FormatKilobytes.
#include "journal/progress.h"

#include "zp_quickdraw.h"
#include "zp_resources.h"
#include "host/resource_ids.h"
#include "backup/strings.h"

enum { kKilobyteUnit = 3, kMegabyteUnit = 4, kProgressPattern = 3 };

int16_t ProgressFillWidth(int16_t width, uint32_t done, uint32_t total)
{
    if (total == 0 || width <= 0)
        return 0;
    // The product wraps at 32 bits as the bar has always computed it; the cap keeps a
    // wrapped or over-full bar inside its rectangle.
    uint32_t filled = ((uint32_t)width * done) / total;
    if (filled > (uint32_t)width)
        filled = (uint32_t)width;
    return (int16_t)filled;
}

void DrawProgress(const Rect *r, uint32_t done, uint32_t total)
{
    if (done == 0) {
        EraseRect(r);
        FrameRect(r);
        return;
    }
    if (total == 0)
        return;
    int16_t filled = ProgressFillWidth((int16_t)(r->right - r->left), done, total);
    Rect bar = *r;
    bar.right = (int16_t)(r->left + filled);
    InsetRect(&bar, 1, 1);
    if (EmptyRect(&bar))
        return;
    Pattern pat;
    GetIndPattern(&pat, sysPatListID, kProgressPattern);
    FillRect(&bar, &pat);
}

void DrawProgressIfChanged(const Rect *r, uint32_t done, uint32_t total, int16_t *shown)
{
    // done 0 erases the bar, which any later fill must follow.
    if (done == 0) {
        DrawProgress(r, done, total);
        *shown = kProgressNotShown;
        return;
    }
    if (total == 0)
        return;
    int16_t filled = ProgressFillWidth((int16_t)(r->right - r->left), done, total);
    if (filled == *shown)
        return;
    DrawProgress(r, done, total);
    *shown = filled;
}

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
