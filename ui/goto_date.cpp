// The go-to-date command: dialog 10831 asks for a date and a time, prefilled with the
// selected entry's, and the list moves to the last entry recorded at or before them.
#include "ui/goto_date.h"

#include <string.h>

#include "zp_dates.h"
#include "zp_dialogs.h"
#include "zp_memory.h"
#include "zp_quickdraw.h"
#include "zp_windows.h"
#include "backup/placement.h"
#include "host/context.h"
#include "host/diagnostics.h"
#include "journal/opindex.h"
#include "ui/alerts.h"
#include "ui/list_view.h"
#include "ui/module_window.h"

// True when the index block really holds entrycount entries: every entry read below
// then lies inside it.
static bool IndexHoldsEntries(const RestoreContext *ctx)
{
    return ctx->opindex != 0 && (int64_t)ctx->entrycount * kEntrySize <= GetHandleSize(ctx->opindex);
}

static uint32_t StampAt(const RestoreContext *ctx, int32_t index)
{
    return GetOperationEntry(ctx->opindex, index).stamp;
}

// The moment typed into the dialog. A text that the parsers cannot read leaves the
// record holding whatever it held before, so such a moment would point at an entry
// the operator never named: false then, and the command acts as if cancelled. There
// is no message of ours for an unreadable date, and alerts 212 or 213 would tell the
// operator something untrue about the journal.
static bool ReadMoment(RestoreContext *ctx, DialogPtr d, uint32_t *t)
{
    DateTimeRec rec;
    memset(&rec, 0, sizeof rec);
    Str255 text;
    GetDialogItemText(d, kGoToDateText, text);
    if (!CheckOSErr(StringToDate(reinterpret_cast<const char *>(text + 1), text[0], ctx->datecache, &rec),
                    "StringToDate"))
        return false;
    GetDialogItemText(d, kGoToTimeText, text);
    if (!CheckOSErr(StringToTime(reinterpret_cast<const char *>(text + 1), text[0], ctx->datecache, &rec),
                    "StringToTime"))
        return false;
    DateToSeconds(&rec, t);
    return true;
}

// Shows the dialog with the prefilled moment until OK or Cancel; true with *t when OK
// was hit on a moment that could be read.
static bool AskMoment(RestoreContext *ctx, uint32_t prefill, uint32_t *t)
{
    GrafPtr saved;
    GetPort(&saved);
    DialogPtr d = GetNewDialog(kGoToDateDialog, nullptr, kFrontMost);
    if (d == nullptr) {
        DebugText("GoToDate: no dialog 10831\n");
        SetPort(saved);
        return false;
    }
    CentreWindowOnScreen(d);
    SetPortWindowPort(d);
    SetPortProcs(GetWindowPort(d), &DrawingProcs);
    // Drawn now: this stands for the update the new window asked for.
    BeginUpdate(d);
    DrawDialog(d);
    EndUpdate(d);

    Str255 text;
    DateString(prefill, text);
    SetDialogItemText(d, kGoToDateText, text);
    TimeString(prefill, true, text);
    SetDialogItemText(d, kGoToTimeText, text);
    SetDialogDefaultItem(d, kGoToDateOk);
    // The date selected whole, so what the operator types replaces it.
    SelectDialogItemText(d, kGoToDateText, 0, 32767);

    int16_t hit;
    do {
        hit = 0;
        ModalDialog(nullptr, &hit);
        // 0: the loop could not run (the dialog is not in front); taken as Cancel
        // rather than waiting for an answer that cannot come.
    } while (hit != 0 && hit != kGoToDateOk && hit != kGoToDateCancel);

    bool ok = hit == kGoToDateOk && ReadMoment(ctx, d, t);
    DisposeDialog(d);
    SetPort(saved);
    return ok;
}

void GoToDate(RestoreContext *ctx)
{
    if (!ctx->journalopen || ctx->entrycount < 2 || !IndexHoldsEntries(ctx))
        return;
    int32_t last = ctx->entrycount - 1;
    // The selection always names an entry while a journal is open; should it not, the
    // last entry's moment is offered rather than reading outside the index.
    int32_t shown = ctx->selection >= 0 && ctx->selection <= last ? ctx->selection : last;
    uint32_t t = 0;
    if (!AskMoment(ctx, StampAt(ctx, shown), &t))
        return;

    int32_t old = ctx->selection;
    Handle opindex = ctx->opindex;
    int8_t state = HGetState(opindex);
    HLock(opindex);
    // Stamps are unsigned seconds: every moment from 19 January 1972 on has the top
    // bit set, so a signed comparison would put those before the earlier ones.
    bool refused = false;
    if (t < StampAt(ctx, 0)) {
        ShowAlert(kAlertList, kAlertBeforeFirst, nullptr);
        refused = true;
    }
    if (t > StampAt(ctx, last)) {
        ShowAlert(kAlertList, kAlertAfterLast, nullptr);
        refused = true;
    }
    if (!refused) {
        // Entries lie in journal order (a transaction where it closed), not in stamp
        // order, so the search runs from the end: the latest entry at or before t.
        for (int32_t i = last; i >= 0; i--) {
            if (StampAt(ctx, i) <= t) {
                ctx->selection = i;
                break;
            }
        }
    }
    HSetState(opindex, state);

    if (ctx->selection == old || ctx->window == nullptr)
        return;
    // The rows belong to the module window whatever port the caller had.
    GrafPtr saved;
    GetPort(&saved);
    SetPortWindowPort(ctx->window);
    if (!RevealSelection(ctx)) {
        DrawEntryRow(ctx, old);
        DrawEntryRow(ctx, ctx->selection);
    }
    ShowSelectedNumber(ctx);
    SetPort(saved);
}
