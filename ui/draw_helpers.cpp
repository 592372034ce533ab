// Text settings and the small drawing helpers of the module's windows.
#include "ui/draw_helpers.h"

#include <string.h>

#include "zp_quickdraw.h"
#include "zp_resources.h"
#include "host/resource_ids.h"

enum { kEllipsis = 0x85 };   // Windows-1252's "…"

void SetMappedTextSize(int16_t size)
{
    // Our sizes were chosen for a coarser screen: 9 and 12 read best a little larger.
    if (size == 9)
        size = 11;
    else if (size == 12)
        size = 15;
    TextSize(size);
}

int16_t DefaultFontFamily(void)
{
    return GetAppFont();
}

void FitString(Str255 s, int16_t room)
{
    if (s[0] == 0 || StringWidth(s) <= room)
        return;
    // The ellipsis takes the place of the last character kept, so the cut text and
    // its mark together fit; blanks before the mark go, so it follows a word or a digit.
    s[s[0]] = kEllipsis;
    while (s[0] > 1 && StringWidth(s) > room) {
        s[0]--;
        s[s[0]] = kEllipsis;
    }
    while (s[0] > 1 && s[s[0] - 1] == ' ') {
        s[0]--;
        s[s[0]] = kEllipsis;
    }
}

void DrawClippedString(const Rect *r, ConstStringPtr text)
{
    Str255 s;
    memcpy(s, text, (size_t)text[0] + 1);
    EraseRect(r);
    SetMappedTextSize(9);
    if (s[0] > 0) {
        // Drawn 2 pixels in: the text ends inside r.
        FitString(s, (int16_t)(r->right - r->left - 2));
        MoveTo((int16_t)(r->left + 2), (int16_t)(r->bottom - 3));
        DrawString(s);
    }
    TextFace(normal);
}

void DrawListString(int16_t index)
{
    Str255 s;
    GetIndString(s, kWindowStrings, index);
    DrawString(s);
}
