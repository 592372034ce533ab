// The structure description case: the description after a record header read as the
// analysis reads it, then with lists as the field choice reads it. Both forms must
// agree on whether it parses and where it ends, and every cell must be a mark, a
// space and at most a name's width of characters.
#include "common.h"
#include "harness.h"

#include <stdio.h>
#include <string.h>

#include "zp_files.h"
#include "zp_lists.h"
#include "zp_memory.h"
#include "zp_windows.h"
#include "host/context.h"
#include "base/journal_format.h"
#include "journal/structure.h"

namespace zyfuzz {

namespace {

WindowPtr ChoiceWindow()
{
    static WindowPtr w = nullptr;
    if (w == nullptr) {
        Rect bounds{100, 100, 400, 500};
        w = NewWindow(nullptr, &bounds, (const unsigned char *)"\x06" "Choice", true, 1, kFrontMost, false, 0);
    }
    return w;
}

// One {count, four places} entry per table, picked by the stamp bytes: counts from
// -1 to 5 and places from -1 to 10, so that marks, repeated places and counts beyond
// the four places all occur.
Handle ShownFields(int16_t tables, const uint8_t *stamp)
{
    Handle h = NewHandleClear((int32_t)(tables > 0 ? tables : 0) * 10);
    if (h == 0)
        return 0;
    int16_t *p = static_cast<int16_t *>(HDeref(h));
    for (int32_t t = 0; t < tables; t++) {
        uint8_t b = stamp[t % 4];
        p[t * 5] = (int16_t)(b % 7) - 1;
        for (int k = 1; k <= 4; k++)
            p[t * 5 + k] = (int16_t)((b + 3 * k + t) % 12) - 1;
    }
    return h;
}

void CheckCells(const RestoreContext *ctx, int32_t namewidth)
{
    ListRef tables = StructList(ctx, 0);
    if (tables == nullptr) {
        Broken("no tables list after a parse with lists");
        return;
    }
    if (LRowCount(tables) != ctx->tablecount)
        Broken("the tables list does not have a row per table");
    for (int16_t t = 0; t < ctx->tablecount; t++) {
        unsigned char cell[300];
        int16_t length = (int16_t)sizeof cell;
        LGetCell(cell, &length, Cell{t, 0}, tables);
        if (length < 0 || length >= namewidth)
            Broken("a table's cell longer than its name field");
        ListRef fields = StructList(ctx, t + 1);
        if (fields == nullptr) {
            Broken("a table without its fields list");
            continue;
        }
        for (int16_t j = 0; j < LRowCount(fields); j++) {
            length = (int16_t)sizeof cell;
            LGetCell(cell, &length, Cell{j, 0}, fields);
            if (length < 2 || length > 2 + namewidth - 1) {
                Broken("a field's cell is not a mark, a space and a name");
                continue;
            }
            unsigned char mark = cell[0];
            if (!(mark == ' ' || mark == ctx->nochoicemark || (mark >= '1' && mark <= '4')) || cell[1] != ' ')
                Broken("a field's cell with a mark it cannot have");
        }
    }
}

}  // namespace

std::string StructureCase(const uint8_t *data, size_t size)
{
    if (size < kRecordHeaderSize)
        return "short";
    WindowPtr window = ChoiceWindow();   // made once, before the first baseline
    Baseline before = TakeBaseline();
    WriteWorkFile("fuzz.structure", data, size);
    bool wide = BE32(data) == kTagWide;
    int32_t namewidth = wide ? 32 : 16;

    RestoreContext ctx;
    memset(&ctx, 0, sizeof ctx);
    ctx.tablenames = NewHandle(32);
    ctx.nochoicemark = '*';
    ctx.choicewindow = window;
    ctx.logref = OpenWorkFile("fuzz.structure");
    if (ctx.logref == 0) {
        Broken("the structure file did not open");
        return Outcome("unopened");
    }
    uint32_t eof = 0;
    GetEOF(ctx.logref, &eof);

    SetFPos(ctx.logref, fsFromStart, kRecordHeaderSize);
    OSErr plain = ReadStructureStatus(&ctx, false, wide);
    uint32_t plainEnd = ctx.readpos;
    int16_t tables = ctx.tablecount;
    if (ctx.structpos != kRecordHeaderSize)
        Broken("structpos is not where the description starts");
    if (plainEnd > eof || (plain == noErr && plainEnd < kRecordHeaderSize + 2))
        Broken("the parse ended outside the description");
    if (tables < 0 || GetHandleSize(ctx.tablenames) < (int32_t)tables * 32)
        Broken("tablenames short of the table count");

    char line[200];
    if (plain != noErr) {
        snprintf(line, sizeof line, "%s refused %d after %d tables", wide ? "wide" : "narrow", (int)plain,
                 (int)tables);
    } else {
        ctx.shownfields = ShownFields(tables, data + 4);
        // The list form goes back to the description by itself.
        SetFPos(ctx.logref, fsFromStart, 0);
        OSErr listed = ReadStructureStatus(&ctx, true, false);
        if (listed == noErr) {
            if (ctx.readpos != plainEnd)
                Broken("the two forms end the description at different places");
            if (ctx.tablecount != tables)
                Broken("the two forms count different tables");
            CheckCells(&ctx, namewidth);
        } else if (listed != memFullErr) {
            Broken("a description that parsed fails with lists");
        }
        snprintf(line, sizeof line, "%s tables %d, %u bytes, lists %d", wide ? "wide" : "narrow", (int)tables,
                 (unsigned)(plainEnd - kRecordHeaderSize), (int)listed);
    }

    DisposeStructLists(&ctx);
    DisposeHandle(ctx.shownfields);
    DisposeHandle(ctx.tablenames);
    FSClose(ctx.logref);
    CheckBaseline(before, "the structure reader");
    return Outcome(line);
}

}  // namespace zyfuzz
