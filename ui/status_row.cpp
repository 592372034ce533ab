// The window's status row: the progress of an integration or an export, what the
// last one did, or what an entry is (see status_row.h).
#include "ui/status_row.h"

#include <stdio.h>
#include <string.h>

#include "zp_backend.h"
#include "zp_quickdraw.h"
#include "zp_resources.h"
#include "zp_windows.h"
#include "host/context.h"
#include "host/resource_ids.h"
#include "ui/alerts.h"
#include "ui/colours.h"
#include "ui/draw_helpers.h"
#include "ui/item_rect.h"
#include "ui/list_view.h"
#include "ui/window_items.h"

// Draws one row of the module window from two fields of the context: statusbusy and the counted
// string opsummary, where a length byte of 0 means no summary. BeginStatusWork and EndStatusWork
// bracket a run, and SetStatusSummary then leaves its result in the row. DrawStatusRow rebuilds
// the row from those fields alone, so an update can call it at any time.
enum {
    kRightMargin = 10,
    kLabelGap = 6,
    kEntryHint = 92,
};

static Rect ItemRect(RestoreContext *ctx, int16_t item)
{
    Rect r{0, 0, 0, 0};
    GetItemRect(kModuleWindow, &r, ctx->itemtable, item);
    return r;
}

void StatusRowRect(RestoreContext *ctx, Rect *r)
{
    Rect label = ItemRect(ctx, kItemProgressLabel);
    Rect port{0, 0, 0, 0};
    if (ctx->window != nullptr)
        GetPortBounds(GetWindowPort(ctx->window), &port);
    *r = label;
    // With port.right at 500 the row ends at 490; a selection label on the same top with its left
    // at 300 pulls that in to 294.
    r->right = (int16_t)(port.right - kRightMargin);
    // The narrow template puts the selection on this row, right of the bar.
    Rect selected = ItemRect(ctx, kItemSelectedLabel);
    if (selected.top == label.top && selected.left > label.left && selected.left - kLabelGap < r->right)
        r->right = (int16_t)(selected.left - kLabelGap);
}

void DrawStatusRow(RestoreContext *ctx)
{
    if (ctx->window == nullptr)
        return;
    SetPortWindowPort(ctx->window);
    // EraseRect paints in the background colour, so this must come before it.
    SetBackColour(kBackButtonFace);
    Rect row;
    StatusRowRect(ctx, &row);
    EraseRect(&row);
    // Work under way wins over a summary, and a summary over the hint; with no journal open
    // either, the row stays blank.
    if (ctx->statusbusy) {
        DrawWindowItems(ctx, kItemProgressLabel, kItemProgressLabel);
        Rect bar = ItemRect(ctx, kItemProgressBar);
        FrameRect(&bar);
        return;
    }
    Str255 text;
    text[0] = 0;
    if (ctx->opsummary[0] > 0)
        memcpy(text, ctx->opsummary, (size_t)ctx->opsummary[0] + 1);
    else if (ctx->journalopen)
        GetIndString(text, kWindowStrings, kEntryHint);
    if (text[0] > 0)
        DrawClippedString(&row, text);
}

void BeginStatusWork(RestoreContext *ctx)
{
    ctx->opsummary[0] = 0;
    ctx->statusbusy = true;
    DrawStatusRow(ctx);
}

void EndStatusWork(RestoreContext *ctx)
{
    ctx->statusbusy = false;
    // The busy flag is already down here, so a run without a window still ends properly.
    if (ctx->window == nullptr)
        return;
    SetPortWindowPort(ctx->window);
    SetBackColour(kBackButtonFace);
    Rect row;
    StatusRowRect(ctx, &row);
    EraseRect(&row);
}

void SetStatusSummary(RestoreContext *ctx, ConstStringPtr text, const char *word)
{
    // The extra byte is the length byte. The summary is kept even without a window, where
    // DrawStatusRow returns at once.
    memcpy(ctx->opsummary, text, (size_t)text[0] + 1);
    ctx->statusbusy = false;
    if (TranscriptIsOpen()) {
        char line[kQuotedTextRoom + 32];
        snprintf(line, sizeof line, "%s ", word);
        AppendQuoted(line, sizeof line, text);
        TranscriptLine(line);
    }
    DrawStatusRow(ctx);
}

// Changes the state only; the old text stays on screen until the row is next drawn.
void ClearStatusSummary(RestoreContext *ctx)
{
    ctx->opsummary[0] = 0;
    ctx->statusbusy = false;
}
