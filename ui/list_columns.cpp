// Where the list's right-hand columns stand: laid out from the list's width (the
// window's, less the scroll bar), so that the time, the date and the users' names show
// whole in a window of any width, the 500-pixel template included. The left-hand
// columns (kind, table, record, the counts of transactions and the start of the field
// values) keep the places the Ofst resource gives them.
//
// Right to left: the time ends kTimeMargin before the scroll bar, the date 8 before
// the time's column, the user column holds the widest user name. While no table has
// a field shown, the empty values column gives its room to the users instead of
// standing wide and blank.
#include "ui/list_view.h"

#include <string.h>

#include "zp_dates.h"
#include "zp_memory.h"
#include "zp_quickdraw.h"
#include "zp_resources.h"
#include "zp_text.h"
#include "zp_windows.h"
#include "base/strings.h"
#include "host/context.h"
#include "host/resource_ids.h"
#include "ui/draw_helpers.h"

enum {
    kTimeMargin = 4,        // between the time's last digit and the scroll bar
    kDateGap = 7,           // datecol is the date's width and this left of timecol
    kUserGap = 6,           // the user's box ends this much left of datecol
    kNameInset = 4,         // a fitted name is drawn 2 pixels inside its box
    kLeastUserWidth = 56,
    kMostUserWidth = 160,
    kNameSlot = 32,
    kShownFieldsEntry = 10,
    kTitleUser = 15,
};

// 12 November 1993 23:49:05: a date and a time of the widest digits.
static const uint32_t kSampleMoment = 2835992945u;

bool AnyFieldShown(const RestoreContext *ctx)
{
    if (ctx->shownfields == 0)
        return false;
    int32_t size = GetHandleSize(ctx->shownfields);
    const unsigned char *p = static_cast<const unsigned char *>(HDeref(ctx->shownfields));
    if (p == nullptr)
        return false;
    for (int32_t at = 0; at + kShownFieldsEntry <= size; at += kShownFieldsEntry) {
        int16_t count;
        memcpy(&count, p + at, sizeof count);
        if (count >= 1)
            return true;
    }
    return false;
}

// The widest of the users' names (and the column's title), within its bounds.
static int16_t UserColumnWidth(const RestoreContext *ctx)
{
    Str255 title;
    GetIndString(title, kWindowStrings, kTitleUser);
    int16_t widest = (int16_t)(StringWidth(title) + 6);
    int64_t slots = ctx->usernames != 0 ? GetHandleSize(ctx->usernames) / kNameSlot : 0;
    int64_t named = (int64_t)ctx->usercount + (int64_t)ctx->usercount2;
    if (named < slots)
        slots = named;
    const unsigned char *p = ctx->usernames != 0 ? static_cast<const unsigned char *>(HDeref(ctx->usernames)) : nullptr;
    for (int64_t i = 0; p != nullptr && i < slots; i++) {
        Str255 name;
        const unsigned char *slot = p + i * kNameSlot;
        name[0] = slot[0] > kNameSlot - 1 ? (unsigned char)(kNameSlot - 1) : slot[0];
        memcpy(name + 1, slot + 1, name[0]);
        int16_t w = StringWidth(name);
        if (w > widest)
            widest = w;
    }
    if (widest < kLeastUserWidth)
        widest = kLeastUserWidth;
    return widest > kMostUserWidth ? (int16_t)kMostUserWidth : widest;
}

void LayOutListColumns(RestoreContext *ctx)
{
    if (ctx->window == nullptr)
        return;
    GrafPtr saved;
    GetPort(&saved);
    SetPortWindowPort(ctx->window);
    SetMappedTextSize(9);
    TextFace(normal);
    Str255 text;
    TimeString(kSampleMoment, true, text);
    ctx->timecol = (int16_t)(ctx->listright - kTimeMargin - StringWidth(text));
    DateString(kSampleMoment, text);
    ctx->datecol = (int16_t)(ctx->timecol - StringWidth(text) - kDateGap);
    int16_t user = (int16_t)(ctx->datecol - kUserGap - kNameInset - UserColumnWidth(ctx));
    // Never left of the record numbers: the users' column starts where the values'
    // would, and on a very narrow window the values have no room at all.
    int16_t least = (int16_t)(ctx->valuescol + 5);
    ctx->usercol = !AnyFieldShown(ctx) || user < least ? least : user;
    SetPort(saved);
}
