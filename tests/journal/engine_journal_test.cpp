// A journal written by the stand-in engine under a real workload, read back by the
// module's walk: every record found, every record operation counted, the structure
// description parsed.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "journal/walk.h"
#include "journal_fixture.h"

using namespace jt;

namespace {

// The walk hands this to Count through its untyped user pointer. The totals are compared
// afterwards with what the journal's own header claims.
struct Tally {
    uint32_t recordOps = 0;
    uint32_t starts = 0, closes = 0, structures = 0;
    uint32_t lastPos = 0;
};

// Returns true for every record, so the callback itself never asks the walk to stop. A kind that
// fits no branch adds to no total but still moves lastPos.
bool Count(void *user, const RecordWalk *walk, const headerrec *h)
{
    Tally *t = static_cast<Tally *>(user);
    if (IsRecordKind(h->kind))
        t->recordOps++;
    else if (h->kind == StartTrans)
        t->starts++;
    else if (h->kind == CommitTrans || h->kind == CancelTrans)
        t->closes++;
    else if (IsStructureKind(h->kind))
        t->structures++;
    // Overwritten on each call, so after the walk it holds the position of the last record
    // visited, which must equal the header's lastpos.
    t->lastPos = walk->pos;
    return true;
}

int TablesInStructureFile(const std::string &path)
{
    std::ifstream in(path);
    std::string line;
    // Searching backwards from index 0 can match only at index 0, so this counts lines that begin
    // with "table " and passes over indented ones.
    int tables = 0;
    while (std::getline(in, line))
        if (line.rfind("table ", 0) == 0)
            tables++;
    return tables;
}

TEST(EngineJournal, WorkloadJournalWalksWholeAndCountsMatch)
{
    TempDir dir;
    std::string engine = std::string(ZY_BIN_DIR) + "/zyengine";
    std::string structure = std::string(ZY_SOURCE_DIR) + "/examples/demo.structure";
    std::string db = dir.File("shop");
    // The single quotes keep a path with spaces as one shell argument.
    ASSERT_EQ(system(("'" + engine + "' new '" + db + "' --structure '" + structure + "' >/dev/null").c_str()), 0);
    ASSERT_EQ(system(("'" + engine + "' run '" + db +
                      "' --ops 100000 --seed 7 --processes 4 --txn-percent 30 --cancel-percent 20 >/dev/null")
                         .c_str()),
              0);

    // One length byte plus up to 63 characters fill the 64 bytes.
    unsigned char name[64];
    CToCountedString("shop.journal", name, 63);
    int16_t ref = 0;
    ASSERT_EQ(FSOpen(name, VolumeForFolder(db.c_str()), &ref), noErr);
    // Owns ref from here on and closes it in its destructor, also when a later ASSERT returns
    // early.
    ReaderContext rc(ref);

    headerlog hl;
    ASSERT_EQ(SetFPos(ref, fsFromStart, 0), noErr);
    int32_t count = sizeof hl;
    ASSERT_EQ(FSRead(ref, &count, &hl), noErr);
    // The disk form is big-endian, so lastpos and the counts mean nothing until this has run.
    SwapHeaderlog(&hl);
    uint32_t eof = 0;
    ASSERT_EQ(GetEOF(ref, &eof), noErr);
    ASSERT_LE(+hl.lastpos, eof);

    Tally tally;
    RecordWalk walk;
    ASSERT_EQ(WalkRecordChain(&rc.ctx, hl.lastpos, Count, &tally, &walk), kWalkEnded)
        << "status " << walk.status << " at " << walk.pos;
    EXPECT_EQ(tally.lastPos, +hl.lastpos);

    // lastop - firstop, as one 64-bit number, is the number of record operations.
    int64_t lastop = ((int64_t)hl.lastop.hi << 32) | hl.lastop.lo;
    // The low half is unsigned, so the OR cannot smear a sign over the high half. With firstop
    // 0:0xFFFFFFFF and lastop 1:4 the difference is 5, which needs both halves joined first.
    int64_t firstop = ((int64_t)hl.firstop.hi << 32) | hl.firstop.lo;
    EXPECT_EQ(lastop - firstop, (int64_t)tally.recordOps);
    EXPECT_GE(tally.recordOps, 100000u);
    EXPECT_GT(tally.starts, 0u);
    EXPECT_GT(tally.closes, 0u);
    EXPECT_GE(tally.structures, 1u);
    // The context began zeroed, so the table count and names were filled in during the walk, from
    // the structure record.
    EXPECT_EQ(rc.ctx.tablecount, TablesInStructureFile(structure));
    // A slot is a counted string: the length in slot[0], the characters from slot + 1.
    const uint8_t *slot = static_cast<const uint8_t *>(HDeref(rc.ctx.tablenames));
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(std::string((const char *)slot + 1, slot[0]), "Customers");
}

}  // namespace
