// DrawProgress: the bar of a long operation, empty, filled in part, or left as shown.
#include "ui/progress_bar.h"

#include "zp_quickdraw.h"
#include "zp_resources.h"

enum { kProgressPattern = 3 };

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
