// The go-to-date command: kGoToDateDialog asks for a date and a time, prefilled with
// the selected entry's, and the list moves to the last entry recorded at or before
// them.
#include "ui/goto_date.h"

#include <stdio.h>
#include <string.h>

#include "zp_dates.h"
#include "zp_dialogs.h"
#include "zp_memory.h"
#include "zp_quickdraw.h"
#include "zp_windows.h"
#include "base/diagnostics.h"
#include "base/placement.h"
#include "base/strings.h"
#include "host/context.h"
#include "host/resource_ids.h"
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

enum MomentAnswer { kMomentCancelled, kMomentUnreadable, kMomentRead };

static bool ParseDate(RestoreContext *ctx, ConstStringPtr text, DateTimeRec *rec)
{
    return StringToDate(reinterpret_cast<const char *>(text + 1), text[0], ctx->datecache, rec) == noErr;
}

static bool ParseTime(RestoreContext *ctx, ConstStringPtr text, DateTimeRec *rec)
{
    return StringToTime(reinterpret_cast<const char *>(text + 1), text[0], ctx->datecache, rec) == noErr;
}

// A whole moment typed into the date item ("2026-01-05 09:02:00", "2026-01-05T09:02"):
// true with its date part in date and its time part in time, when both read as such.
static bool SplitWholeMoment(RestoreContext *ctx, Str255 date, Str255 time)
{
    for (int i = 2; i <= date[0]; i++) {
        unsigned char c = date[i];
        if (c != ' ' && c != 'T' && c != 't')
            continue;
        Str255 left, right;
        left[0] = (unsigned char)(i - 1);
        memcpy(left + 1, date + 1, left[0]);
        right[0] = (unsigned char)(date[0] - i);
        memcpy(right + 1, date + i + 1, right[0]);
        DateTimeRec probe;
        memset(&probe, 0, sizeof probe);
        if (ParseDate(ctx, left, &probe) && ParseTime(ctx, right, &probe)) {
            memcpy(date, left, (size_t)left[0] + 1);
            memcpy(time, right, (size_t)right[0] + 1);
            return true;
        }
    }
    return false;
}

// The moment typed into the dialog; typed gets the texts as the operator wrote them,
// for the alert when they cannot be read. A text that the parsers cannot read leaves
// the record as it was, and such a moment would point at an entry the operator never
// named: false then, and the caller says so.
static bool ReadMoment(RestoreContext *ctx, DialogPtr d, uint32_t *t, Str255 typed)
{
    DateTimeRec rec;
    memset(&rec, 0, sizeof rec);
    Str255 date, time;
    GetDialogItemText(d, kGoToDateText, date);
    GetDialogItemText(d, kGoToTimeText, time);
    CopyCountedString(date, typed);
    if (time[0] > 0) {
        AppendCountedString(typed, reinterpret_cast<ConstStringPtr>("\x01 "));
        AppendCountedString(typed, time);
    }
    if (!ParseDate(ctx, date, &rec))
        SplitWholeMoment(ctx, date, time);
    if (!CheckOSErr(StringToDate(reinterpret_cast<const char *>(date + 1), date[0], ctx->datecache, &rec),
                    "StringToDate"))
        return false;
    if (!CheckOSErr(StringToTime(reinterpret_cast<const char *>(time + 1), time[0], ctx->datecache, &rec),
                    "StringToTime"))
        return false;
    DateToSeconds(&rec, t);
    return true;
}

// Shows the dialog with the prefilled moment until OK or Cancel; on OK the moment in
// *t, or what was typed in typed when it cannot be read.
static MomentAnswer AskMoment(RestoreContext *ctx, uint32_t prefill, uint32_t *t, Str255 typed)
{
    GrafPtr saved;
    GetPort(&saved);
    CentreDialogTemplate(kGoToDateDialog);
    DialogPtr d = GetNewDialog(kGoToDateDialog, nullptr, kFrontMost);
    if (d == nullptr) {
        char line[40];
        snprintf(line, sizeof line, "GoToDate: no dialog %d\n", kGoToDateDialog);
        DebugText(line);
        SetPort(saved);
        return kMomentCancelled;
    }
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

    MomentAnswer answer = kMomentCancelled;
    if (hit == kGoToDateOk)
        answer = ReadMoment(ctx, d, t, typed) ? kMomentRead : kMomentUnreadable;
    DisposeDialog(d);
    SetPort(saved);
    return answer;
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
    Str255 typed;
    MomentAnswer answer = AskMoment(ctx, StampAt(ctx, shown), &t, typed);
    if (answer == kMomentUnreadable)
        ShowAlert(kAlertStrings, kAlertUnreadableMoment, typed);
    if (answer != kMomentRead)
        return;

    int32_t old = ctx->selection;
    Handle opindex = ctx->opindex;
    int8_t state = HGetState(opindex);
    HLock(opindex);
    // Stamps are unsigned seconds: every moment from 19 January 1972 on has the top
    // bit set, so a signed comparison would put those before the earlier ones.
    bool refused = false;
    if (t < StampAt(ctx, 0)) {
        ShowAlert(kAlertStrings, kAlertBeforeFirst, nullptr);
        refused = true;
    }
    if (t > StampAt(ctx, last)) {
        ShowAlert(kAlertStrings, kAlertAfterLast, nullptr);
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
