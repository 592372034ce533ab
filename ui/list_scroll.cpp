// Scrolling the operation list: the scroll bar's scale, the arrows and page areas,
// the thumb, moving the rows' pixels, and bringing the selection into view.
//
// The scroll bar's range is 16-bit, so one step stands for k = (entrycount + 32768)
// >> 15 entries: value v shows entry v * k in the first row.
#include "ui/list_view.h"

#include "zp_controls.h"
#include "zp_memory.h"
#include "zp_windows.h"
#include "host/context.h"
#include "ui/colours.h"
#include "ui/module_window.h"

static int32_t Scale(const RestoreContext *ctx)
{
    return ctx->scrollscale > 0 ? ctx->scrollscale : 1;
}

static void SetBarValue(RestoreContext *ctx)
{
    if (ctx->scrollbar != nullptr)
        SetControlValue(ctx->scrollbar, (int16_t)(ctx->toprow / Scale(ctx)));
}

// Rows toprow + from to toprow + to - 1, cut to the visible rows and the entries.
static void DrawRows(RestoreContext *ctx, int32_t first, int32_t end)
{
    if (end > ctx->entrycount)
        end = ctx->entrycount;
    for (int32_t i = first < 0 ? 0 : first; i < end; i++)
        DrawEntryRow(ctx, i);
}

// The rows of the list from the first again: the area they leave below the last
// entry keeps the button face.
static void RedrawAllRows(RestoreContext *ctx)
{
    SetBackColour(kBackButtonFace);
    Rect area{161, 0, (int16_t)(ctx->visiblerows * kListRowPitch + kListRowsTop), ctx->listright};
    EraseRect(&area);
    SetBackColour(kBackWindow);
    DrawRows(ctx, ctx->toprow, ctx->toprow + ctx->visiblerows);
    NameScriptTargets(ctx);
}

void SetListScrollRange(RestoreContext *ctx)
{
    ctx->scrollscale = (ctx->entrycount + 32768) >> 15;
    int32_t k = Scale(ctx);
    int32_t most = ctx->entrycount > 0 ? (ctx->entrycount - 1) / k : 0;
    ctx->toprow = 0;
    if (ctx->scrollbar != nullptr) {
        SetControlMaximum(ctx->scrollbar, (int16_t)most);
        SetControlValue(ctx->scrollbar, 0);
    }
}

void ScrollRows(RestoreContext *ctx, int16_t delta)
{
    ctx->toprow -= delta;
    if (delta == 0)
        return;
    if (ctx->scrollbar != nullptr) {
        Rect bar;
        GetControlBounds(ctx->scrollbar, &bar);
        Rect area{bar.top, 0, (int16_t)(bar.bottom + 15), bar.left};
        // A shift larger than the area uncovers all of it; the 16-bit offset never wraps.
        int32_t shift = (int32_t)delta * kListRowPitch;
        int32_t height = area.bottom - area.top;
        if (shift > height)
            shift = height;
        if (shift < -height)
            shift = -height;
        // Rows moving up uncover the bottom, which may lie below the last entry.
        if (delta < 0)
            SetBackColour(kBackButtonFace);
        ScrollRect(&area, 0, (int16_t)shift, nullptr);
        SetBackColour(kBackWindow);
    }
    int32_t v = ctx->visiblerows;
    if (delta > 0) {
        int32_t n = delta < v ? delta : v;
        DrawRows(ctx, ctx->toprow, ctx->toprow + n);
    } else {
        int32_t m = delta > -v ? delta : -v;
        DrawRows(ctx, ctx->toprow + v + m, ctx->toprow + v);
    }
    NameScriptTargets(ctx);
}

void ScrollArrowAction(ControlRef control, int16_t part)
{
    RestoreContext *ctx = static_cast<RestoreContext *>(TokenToAddress((uint32_t)GetControlReference(control)));
    if (ctx == nullptr)
        return;
    int32_t t = ctx->toprow;
    int32_t n = ctx->entrycount;
    int32_t v = ctx->visiblerows;
    int32_t top = t;
    switch (part) {
    case kControlUpArrow:
        if (t > 0)
            top = t - 1;
        break;
    case kControlDownArrow:
        if (t < n - 1)
            top = t + 1;
        break;
    case kControlPageUp:
        if (t > 0)
            top = t - v > 0 ? t - v : 0;
        break;
    case kControlPageDown:
        if (t < n - 1)
            top = t + v < n - 1 ? t + v : n - 1;
        break;
    default:
        break;
    }
    int32_t delta = t - top;
    if (delta == 0)
        return;
    if (ctx->scrollbar != nullptr)
        SetControlValue(ctx->scrollbar, (int16_t)(top / Scale(ctx)));
    ScrollRows(ctx, (int16_t)delta);
}

bool RevealSelection(RestoreContext *ctx)
{
    int32_t s = ctx->selection;
    if (ctx->toprow <= s && s < ctx->toprow + ctx->visiblerows)
        return false;
    int32_t top = s - ctx->visiblerows / 2;
    ctx->toprow = top > 0 ? top : 0;
    SetBarValue(ctx);
    RedrawAllRows(ctx);
    return true;
}

void TrackListScrollBar(RestoreContext *ctx, Point local, int16_t part)
{
    if (part == kControlNoPart || ctx->scrollbar == nullptr)
        return;
    if (part == kControlIndicatorPart) {
        TrackControl(ctx->scrollbar, local, nullptr);
        ctx->toprow = (int32_t)GetControlValue(ctx->scrollbar) * Scale(ctx);
        RedrawAllRows(ctx);
        return;
    }
    TrackControl(ctx->scrollbar, local, ScrollArrowAction);
}
