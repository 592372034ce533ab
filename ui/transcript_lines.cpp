// The transcript's lines of the list and of an integration (see transcript_lines.h).
#include "ui/transcript_lines.h"

#include <stdio.h>
#include <string.h>

#include "zp_backend.h"
#include "zp_dates.h"
#include "zp_memory.h"
#include "host/context.h"
#include "journal/opindex.h"

// Appends " (YYYY-MM-DD HH:MM:SS)" of a moment to the line.
static void AppendMoment(uint32_t moment, char *line, size_t room)
{
    DateTimeRec d;
    SecondsToDate(moment, &d);
    size_t used = strlen(line);
    // The test comes before the subtraction because both sizes are unsigned: a length beyond room
    // would wrap to a huge remainder. When space is short, snprintf cuts the text and still
    // terminates it.
    if (used < room)
        snprintf(line + used, room - used, " (%04d-%02d-%02d %02d:%02d:%02d)", d.year, d.month, d.day, d.hour,
                 d.minute, d.second);
}

// Whether the index holds entry index, whose stamp then goes in *moment.
static bool EntryMoment(RestoreContext *ctx, int32_t index, uint32_t *moment)
{
    // Callers pass -1 for no selection, or entrycount - 1 of an empty list, and get false with
    // *moment left unset. The cast comes before the multiplication, so the end offset is computed
    // in 64 bits before it is compared with the handle's size.
    if (index < 0 || index >= ctx->entrycount || ctx->opindex == 0 ||
        (int64_t)(index + 1) * kEntrySize > GetHandleSize(ctx->opindex))
        return false;
    *moment = GetOperationEntry(ctx->opindex, index).stamp;
    return true;
}

void TellListState(RestoreContext *ctx, bool always)
{
    if (!TranscriptIsOpen() || !ctx->journalopen)
        return;
    // Indexes count from 0, so adding 1 gives a count or a list number: lastdone 4 means entries 0
    // to 4, 5 greyed; -1 gives 0.
    int32_t greyed = ctx->lastdone + 1;
    int32_t shown = ctx->selection + 1;
    if (!always && ctx->toldlist[0] == ctx->entrycount && ctx->toldlist[1] == greyed && ctx->toldlist[2] == shown)
        return;
    // Stored only once a line is certain to be written. A change made while the transcript is
    // closed therefore still differs from toldlist and is told by a later call.
    ctx->toldlist[0] = ctx->entrycount;
    ctx->toldlist[1] = greyed;
    ctx->toldlist[2] = shown;
    char line[160];
    snprintf(line, sizeof line, "list %ld entries, %ld greyed, entry %ld selected", (long)ctx->entrycount,
             (long)greyed, (long)shown);
    uint32_t moment;
    if (EntryMoment(ctx, ctx->selection, &moment))
        AppendMoment(moment, line, sizeof line);
    TranscriptLine(line);
}

void TellJournalMoments(RestoreContext *ctx)
{
    uint32_t moments[2] = {0, 0};
    // With no entries the first lookup fails at index 0 and ends the test; with one entry both
    // lookups read it and the span has equal ends.
    if (!TranscriptIsOpen() || !EntryMoment(ctx, 0, &moments[0]) || !EntryMoment(ctx, ctx->entrycount - 1, &moments[1]))
        return;
    DateTimeRec d[2];
    SecondsToDate(moments[0], &d[0]);
    SecondsToDate(moments[1], &d[1]);
    char line[160];
    snprintf(line, sizeof line, "journal moments %04d-%02d-%02d %02d:%02d:%02d to %04d-%02d-%02d %02d:%02d:%02d",
             d[0].year, d[0].month, d[0].day, d[0].hour, d[0].minute, d[0].second, d[1].year, d[1].month, d[1].day,
             d[1].hour, d[1].minute, d[1].second);
    TranscriptLine(line);
}

void TellReplayStart(int32_t first, uint32_t moment)
{
    if (!TranscriptIsOpen())
        return;
    char line[96];
    snprintf(line, sizeof line, "replayed from entry %ld", (long)(first + 1));
    AppendMoment(moment, line, sizeof line);
    TranscriptLine(line);
}

void TellIntegrationResult(int32_t entries, uint64_t operations, uint64_t counter, int32_t last, bool haveMoment,
                           uint32_t moment, bool handedOver)
{
    if (!TranscriptIsOpen())
        return;
    char line[256];
    snprintf(line, sizeof line, "integration %ld entries, %llu operations, counter %llu, last entry %ld",
             (long)entries, (unsigned long long)operations, (unsigned long long)counter, (long)(last + 1));
    if (haveMoment)
        AppendMoment(moment, line, sizeof line);
    size_t used = strlen(line);
    // The text so far is terminated within the array, so at least one byte remains here.
    snprintf(line + used, sizeof line - used, ", %s", handedOver ? "journal handed over" : "journal still open");
    TranscriptLine(line);
}
