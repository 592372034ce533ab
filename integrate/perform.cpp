// One action of the integration handed to the engine, and a failed entry shown to the
// operator.
#include "integrate/integrate.h"

#include <stdio.h>
#include <string.h>

#include "zp_memory.h"
#include "zp_resources.h"
#include "base/diagnostics.h"
#include "base/strings.h"
#include "host/context.h"
#include "host/engine.h"
#include "host/resource_ids.h"
#include "ui/alerts.h"

// Passes one action to the engine and builds the alerts for an entry that failed. The reports
// share one pattern: an empty counted string takes the entry number, then labels from
// kWindowStrings, each followed by its number, and goes to ShowAlert. SendAction calls none of the
// reports; its caller gets the status.
enum {
    kEngineCodeText = 35,
    kTableText = 37,
    kRecordText = 38,
    kJournalStatusText = 39,
    kPositionText = 40,
};

OSErr SendAction(ActionChannel *channel, JournalAction *action)
{
    OSErr status = ChannelPerformAction(channel, action->image, &action->header);
    CheckOSErr(status, "MyPerformZyAction");
    return status;
}

// Sets only these four fields; the rest of the header keeps what the caller put there.
void MakeBracketAction(headerrec *h, uint8_t kind)
{
    h->kind = kind;
    h->recnum = 0;
    h->tablenum = 0;
    h->datalen = 0;
}

static void AppendText(Str255 text, int16_t item)
{
    Str255 part;
    GetIndString(part, kWindowStrings, item);
    AppendCountedString(text, part);
}

static void AppendNumber(Str255 text, int32_t n)
{
    // The longest value, -2147483648, takes 11 characters and the length byte.
    unsigned char number[16];
    NumToCountedString(n, number);
    AppendCountedString(text, number);
}

void ReportPerformError(RestoreContext *ctx, int32_t entry, const headerrec *record, int16_t code)
{
    (void)ctx;
    // Widened before the sign is dropped, so -32768 becomes 32768 instead of overflowing; -108 and
    // 108 then pick the same alert.
    int32_t m = code < 0 ? -(int32_t)code : code;
    bool shortOfRoom = m == 34 || m == 108 || m == 9995 || m == 9996 || m == 9997 || m == 9999;

    // The entry, the record the engine was given and its status as it gave it.
    Str255 text;
    text[0] = 0;
    AppendNumber(text, entry);
    // Without a record the text goes straight from the entry to the engine's code.
    if (record != nullptr) {
        AppendText(text, kTableText);
        AppendNumber(text, record->tablenum);
        AppendText(text, kRecordText);
        AppendNumber(text, record->recnum);
    }
    AppendText(text, kEngineCodeText);
    AppendNumber(text, code);
    ShowAlert(kAlertStrings, shortOfRoom ? kAlertPerformShort : kAlertPerformRefused, text);
}

void ReportJournalError(RestoreContext *ctx, int32_t entry, int16_t status)
{
    (void)ctx;
    Str255 text;
    text[0] = 0;
    AppendNumber(text, entry);
    AppendText(text, kJournalStatusText);
    AppendNumber(text, status);
    ShowAlert(kAlertStrings, kAlertJournalUnreadable, text);
}

void ReportJournalChanged(RestoreContext *ctx, int32_t entry, uint32_t position)
{
    (void)ctx;
    Str255 text;
    text[0] = 0;
    AppendNumber(text, entry);
    AppendText(text, kPositionText);
    // Positions are unsigned 32-bit.
    char digits[16];
    // AppendNumber takes a signed number and would show 3000000000 as -1294967296.
    snprintf(digits, sizeof digits, "%u", (unsigned)position);
    unsigned char number[16];
    // At most 10 digits, so length and digits fit the 16 bytes.
    number[0] = (unsigned char)strlen(digits);
    memcpy(number + 1, digits, number[0]);
    AppendCountedString(text, number);
    ShowAlert(kAlertStrings, kAlertJournalChanged, text);
}
