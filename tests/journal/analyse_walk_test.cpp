// The walk into the operation index: replay order, transactions closed, abandoned and
// dropped, trailing entries and cutpos, lastdone, records passed over, and the index
// growing past its first size.
#include "analyse_fixture.h"
#include "host/resource_ids.h"

using namespace an;

namespace {

class AnalyseWalk : public AnalyseTest {
protected:
    // The transaction of entry i, as the arena holds it (zeros when it holds none).
    TransRecord Trans(int32_t i) const
    {
        TransRecord tr{};
        EXPECT_TRUE(GetTransRecord(ctx.transactions, Entry(i).where, &tr)) << "entry " << i;
        return tr;
    }
    // Its positions, as many as npos says.
    std::vector<uint32_t> Positions(int32_t i) const
    {
        std::vector<uint32_t> p;
        TransPositions c;
        uint32_t at;
        if (TransPositionsBegin(ctx.transactions, Entry(i).where, &c))
            while (NextTransPosition(&c, &at))
                p.push_back(at);
        EXPECT_EQ(p.size(), Trans(i).npos) << "entry " << i;
        return p;
    }
    // Starts each case of a table afresh.
    void Reset()
    {
        TearDown();
        SetUp();
        seen = Seen();
    }
};

// Records are numbered as WriteJournal lays them out: at[0] is the structure record.
TEST_F(AnalyseWalk, TransactionClosingAfterTwoSinglesIsReplayedLast)
{
    Journal j = WriteJournal(File(), {
                                         {4, 1},      // 1 T starts
                                         {1, 2, 7},   // 2 A
                                         {1, 1, 8},   // 3 in T
                                         {2, 3, 9},   // 4 B
                                         {5, 1},      // 5 T commits
                                     });
    ASSERT_TRUE(Analyse(File(), {0xBA5E, 0, 1}));
    EXPECT_EQ(Kinds(), (std::vector<int16_t>{1, 2, 5}));
    EXPECT_EQ(Where(0), j.at[2]);
    EXPECT_EQ(Where(1), j.at[4]);
    // T keeps its record through the move: every position, the close as pos.
    EXPECT_EQ(Positions(2), (std::vector<uint32_t>{j.at[1], j.at[3], j.at[5]}));
    EXPECT_EQ(Trans(2).pos, j.at[5]);
    EXPECT_EQ(Trans(2).count1, 1u);
    EXPECT_EQ(Trans(2).count2 + Trans(2).count3, 0u);
    // The entry takes the closing stamp; the record keeps the start's.
    EXPECT_EQ(Trans(2).stamp + 4, uint32_t(Entry(2).stamp));
    EXPECT_TRUE(seen.Alerts().empty());
    EXPECT_EQ(ctx.cutpos, 0u);   // lastop is reached by the last record itself
    EXPECT_FALSE(ctx.txndropped);
}

TEST_F(AnalyseWalk, InterleavedTransactionsEachCloseTheirOwnEntry)
{
    // Three open at once, closed in another order: each close must find its own
    // entry although the entries before it moved.
    Journal j = WriteJournal(File(), {
                                         {4, 1},   // 1
                                         {4, 2},   // 2
                                         {4, 3},   // 3
                                         {5, 1},   // 4 closes the first
                                         {3, 3},   // 5
                                         {6, 3},   // 6 cancels the third
                                         {2, 2},   // 7
                                         {5, 2},   // 8 commits the second
                                     });
    ASSERT_TRUE(Analyse(File(), {0xBA5E, 0, 1}));
    EXPECT_EQ(Kinds(), (std::vector<int16_t>{5, 6, 5}));
    EXPECT_EQ(Positions(0), (std::vector<uint32_t>{j.at[1], j.at[4]}));
    EXPECT_EQ(Positions(1), (std::vector<uint32_t>{j.at[3], j.at[5], j.at[6]}));
    EXPECT_EQ(Positions(2), (std::vector<uint32_t>{j.at[2], j.at[7], j.at[8]}));
    EXPECT_EQ(Trans(1).count3, 1u);
    EXPECT_EQ(Trans(2).count2, 1u);
    EXPECT_FALSE(seen.Has("index not found"));
}

TEST_F(AnalyseWalk, TransactionsOpenAtTheEnd)
{
    // T1 and T2 stay open; A is a single operation. With a close of every process
    // (process 0) they become cancelled and go last, the later-opened first; without
    // it they are dropped.
    for (bool globalClose : {true, false}) {
        SCOPED_TRACE(globalClose);
        Reset();
        std::vector<R> records = {{4, 1}, {1, 1}, {4, 2}, {3, 2}, {1, 3}};
        if (globalClose)
            records.push_back({5, 0});
        Journal j = WriteJournal(File(), records);
        ASSERT_TRUE(Analyse(File(), {0xBA5E, 0, 1}));
        if (globalClose) {
            EXPECT_EQ(Kinds(), (std::vector<int16_t>{1, 6, 6}));
            EXPECT_EQ(Starts(), (std::vector<uint32_t>{j.at[5], j.at[3], j.at[1]}));
            EXPECT_TRUE(seen.Alerts().empty());
            EXPECT_FALSE(ctx.txndropped);
            // Nothing of theirs is counted: lastop keeps the header's value.
            EXPECT_EQ(uint32_t(ctx.headerlog.lastop.lo), 3u);
        } else {
            EXPECT_EQ(Kinds(), (std::vector<int16_t>{1}));
            EXPECT_EQ(Where(0), j.at[5]);
            EXPECT_EQ(seen.Alerts(), std::vector<int>{223});
            EXPECT_TRUE(ctx.txndropped);
            EXPECT_EQ(uint32_t(ctx.headerlog.lastop.lo), 1u);   // the walked counter
            // The places the dropped entries left hold nothing.
            EXPECT_EQ(Where(1), 0u);
            EXPECT_EQ(Where(2), 0u);
        }
        EXPECT_EQ(ctx.selection, ctx.entrycount - 1);
    }
}

TEST_F(AnalyseWalk, CloseOfProcessZeroAbandonsTheTransactionsOpenAtIt)
{
    // T1 and T2 are open at the close of process 0; their processes go on after it,
    // outside any transaction, and process 1 opens T3.
    Journal j = WriteJournal(File(), {{4, 1}, {1, 1}, {4, 2}, {3, 2}, {5, 0}, {1, 1}, {2, 2}, {4, 1}, {1, 1}, {5, 1}});
    // The database holds T2 and T1, cancelled, and counts their two operations.
    ASSERT_TRUE(Analyse(File(), {0xBA5E, 2, 1}));
    EXPECT_EQ(Kinds(), (std::vector<int16_t>{6, 6, 1, 2, 5}));
    EXPECT_EQ(Positions(0), (std::vector<uint32_t>{j.at[3], j.at[4]}));
    EXPECT_EQ(Positions(1), (std::vector<uint32_t>{j.at[1], j.at[2]}));
    EXPECT_EQ(Where(2), j.at[6]);
    EXPECT_EQ(ctx.lastdone, 1);
    EXPECT_TRUE(seen.Alerts().empty());
    EXPECT_EQ(ctx.cutpos, 0u);
}

TEST_F(AnalyseWalk, CloseWithoutATransactionCountsNothing)
{
    // The engine's own cancel after a crash, at the start of its next journal.
    for (uint8_t kind : {uint8_t(6), uint8_t(5)}) {
        SCOPED_TRACE(kind);
        Reset();
        Journal j = WriteJournal(File(), {{kind, 2}, {1, 1}, {1, 1}});
        ASSERT_TRUE(Analyse(File(), {0xBA5E, 1, 1}));
        EXPECT_EQ(Kinds(), (std::vector<int16_t>{int16_t(kind), 1, 1}));
        EXPECT_EQ(Where(0), 0u);
        EXPECT_EQ(ctx.lastdone, 1);
        // lastop is reached by the last operation: nothing is left out or cut.
        EXPECT_EQ(ctx.entrycount, 3);
        EXPECT_EQ(ctx.cutpos, 0u);
        EXPECT_TRUE(seen.Alerts().empty());
        EXPECT_TRUE(seen.Has("close a trans. not opened !"));
    }
}

TEST_F(AnalyseWalk, EntriesCompletedAfterLastopAreLeftOut)
{
    struct Case {
        const char *name;
        std::vector<R> records;   // A and B, then what follows them
        int64_t lastop;           // header's lastop, patched; -1 keeps the writer's
        int32_t entrycount;
        int cutAt;                // record the journal would be cut before; 0: no cut
    };
    const Case cases[] = {
        {"a single operation after lastop", {{1, 1}, {1, 1}, {2, 1}}, 2, 2, 3},
        {"lastop reached by the last record", {{1, 1}, {1, 1}}, -1, 2, 0},
        {"a transaction with operations after lastop", {{1, 1}, {1, 1}, {4, 2}, {1, 2}, {5, 2}}, 2, 2, 3},
        {"an empty transaction after lastop is not left out", {{1, 1}, {1, 1}, {4, 2}, {5, 2}}, -1, 3, 0},
        {"a stray close after lastop", {{1, 1}, {1, 1}, {6, 2}}, -1, 2, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        Journal j = WriteJournal(File(), c.records);
        if (c.lastop >= 0)
            PatchLastop(File(), c.lastop);
        ASSERT_TRUE(Analyse(File(), {0xBA5E, 0, 1}));
        EXPECT_EQ(ctx.entrycount, c.entrycount);
        EXPECT_EQ(ctx.selection, c.entrycount - 1);
        if (c.cutAt != 0) {
            EXPECT_EQ(ctx.cutpos, j.at[c.cutAt]);
            EXPECT_EQ(seen.Alerts(), std::vector<int>{219});
        } else {
            EXPECT_EQ(ctx.cutpos, 0u);
            EXPECT_TRUE(seen.Alerts().empty());
        }
    }
}

TEST_F(AnalyseWalk, LastdoneFollowsTheDatabaseCounter)
{
    struct Case {
        const char *name;
        std::vector<R> records;
        int64_t counter;   // the journal starts after 10
        int32_t lastdone;
        bool integrable;   // selection > lastdone
        bool refused = false;
    };
    const std::vector<R> five = {{1, 1}, {1, 1}, {3, 1}, {2, 1}, {1, 1}};
    const std::vector<R> jump = {{1, 1}, {4, 2}, {1, 2}, {1, 2}, {1, 2}, {5, 2}, {1, 1}};
    const Case cases[] = {
        {"at firstop: none held", five, 10, -1, true},
        {"after three single operations", five, 13, 2, true},
        {"at lastop: all held", five, 15, 4, false},
        {"ahead of the journal", five, 20, 4, false},
        // 11, then the transaction brings 14: 12 is never met, and the journal ends
        // above it. The database holds part of that transaction: no entry is the last
        // one it holds, and starting anywhere would be a guess.
        {"jumped over inside a transaction", jump, 12, -1, false, true},
        {"reached by a transaction", jump, 14, 1, true},
    };
    JournalShape shape;
    shape.firstop = 10;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        WriteJournal(File(), c.records, shape);
        const bool accepted = Analyse(File(), {0xBA5E, c.counter, 1});
        if (c.refused) {
            ASSERT_FALSE(accepted);
            EXPECT_EQ(seen.Alerts(), std::vector<int>{233});
            EXPECT_EQ(seen.Texts(), std::vector<std::string>{"The database's counter, 12, falls inside entry 2 of "
                                                              "the list: the database holds only part of that "
                                                              "transaction."});
            EXPECT_EQ(ctx.opindex, 0u);
            EXPECT_EQ(ctx.entrycount, 0);
            continue;
        }
        ASSERT_TRUE(accepted);
        EXPECT_EQ(ctx.lastdone, c.lastdone);
        EXPECT_EQ(ctx.integfirst, c.lastdone + 1);
        EXPECT_EQ(ctx.selection > ctx.lastdone, c.integrable);
    }
}

TEST_F(AnalyseWalk, RecordsPassedOver)
{
    // Process 0 never enters the index, nor do events and unknown kinds; a close
    // without a transaction is kept with no TransRecord.
    Journal j = WriteJournal(File(), {
                                         {4, 0},      // 1
                                         {1, 0},      // 2
                                         {8, 1},      // 3
                                         {9, 1},      // 4
                                         {10, 1},     // 5
                                         {20, 1},     // 6
                                         {5, 4},      // 7 stray commit
                                         {1, 1, 5},   // 8
                                     });
    ASSERT_TRUE(Analyse(File(), {0xBA5E, 0, 1}));
    EXPECT_EQ(Kinds(), (std::vector<int16_t>{5, 1}));
    EXPECT_EQ(Where(0), 0u);
    EXPECT_EQ(Where(1), j.at[8]);
    EXPECT_TRUE(seen.Has("close a trans. not opened !"));
    EXPECT_TRUE(seen.Alerts().empty());
}

TEST_F(AnalyseWalk, StartWithAnOpenTransactionFailsTheWalk)
{
    // With the option key held the index built so far is kept and shown.
    for (bool option : {false, true}) {
        SCOPED_TRACE(option);
        Reset();
        Journal j = WriteJournal(File(), {{1, 1}, {4, 2}, {1, 2}, {4, 2}, {5, 2}});
        if (option)
            HoldOption(true);
        EXPECT_EQ(Analyse(File(), {0xBA5E, 0, 1}), option);
        EXPECT_TRUE(seen.Has("start trans. with a busy process"));
        // The failure is what the operator is told, with the record it happened at;
        // the transaction it left open is dropped without an alert of its own.
        EXPECT_EQ(seen.Alerts(), (std::vector<int>{202}));
        EXPECT_EQ(seen.Texts(), std::vector<std::string>{"The record at byte " + std::to_string(j.at[4]) +
                                                       " starts a transaction for a process that has one open already."});
        if (option) {
            EXPECT_EQ(Kinds(), (std::vector<int16_t>{1}));
            EXPECT_EQ(Where(0), j.at[1]);
        } else {
            EXPECT_EQ(ctx.opindex, 0u);
            EXPECT_EQ(ctx.entrycount, 0);
        }
    }
}

TEST_F(AnalyseWalk, IndexGrowsBeyondTheHeadersCount)
{
    // opcount 0: the first block is 2 bytes. Growth reserves 10,240 entries more than
    // needed, so 10,241 entries take one growth and the 10,242nd a second.
    struct {
        int32_t entries;
        int32_t blockSize;
    } cases[] = {{10241, 10 + 102400}, {10242, 10242 * 10 + 102400}};
    for (auto c : cases) {
        SCOPED_TRACE(c.entries);
        Reset();
        Journal j = WriteJournal(File(), std::vector<R>((size_t)c.entries, R{2, 1}));
        PatchBE32(File(), 0, 0);
        ASSERT_TRUE(Analyse(File(), {0xBA5E, 0, 1}));
        ASSERT_EQ(ctx.entrycount, c.entries);
        EXPECT_EQ(GetHandleSize(ctx.opindex), c.blockSize);
        bool inOrder = true;
        for (int32_t i = 0; i < c.entries; i++)
            inOrder = inOrder && Entry(i).where == j.at[(size_t)i + 1] && Entry(i).kind == 2;
        EXPECT_TRUE(inOrder);
    }
}

TEST_F(AnalyseWalk, StructureDescriptionsAreReadAndShownFieldsMade)
{
    WriteJournal(File(), {{1, 1}, {1, 1}});
    ASSERT_TRUE(Analyse(File(), {0xBA5E, 0, 1}));
    ASSERT_EQ(ctx.tablecount, 2);
    const unsigned char *names = static_cast<const unsigned char *>(HDeref(ctx.tablenames));
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(names + 1), names[0]), "Clients");
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(names + 33), names[32]), "Orders");
    ASSERT_EQ(GetHandleSize(ctx.shownfields), 20);
    const int16_t *shown = static_cast<const int16_t *>(HDeref(ctx.shownfields));
    const int16_t none[10] = {0, -1, -1, -1, -1, 0, -1, -1, -1, -1};
    EXPECT_EQ(memcmp(shown, none, sizeof none), 0);
    EXPECT_EQ(ctx.entrycount, 2);
}

// The fixture runs each test in its own folder, the default folder of the trace.
TEST_F(AnalyseWalk, OptionKeyWritesTheTrace)
{
    WriteJournal(File(), {{4, 2}, {1, 2, 17}, {5, 2}, {3, 1, 18000005}, {2, -3, -1}, {9, 1}, {20, 1}});
    jt::WriteFile(dir.File("Analyse"), jt::Bytes(5000, 'x'));   // an old, longer trace
    HoldOption(true);
    ASSERT_TRUE(Analyse(File(), {0xBA5E, 0, 1}));

    auto label = [](int16_t index) {
        Str255 s;
        GetIndString(s, kWindowStrings, index);
        return std::string(reinterpret_cast<const char *>(s + 1), s[0]);
    };
    std::string want = "1\tOpenData\t0\t0\r\n"
                       "2\tStartTrans\t0\t1\r\n"
                       "2\t" + label(18) + "\t17\t1\r\n"
                       "2\t" + label(21) + "\t0\t1\r\n"
                       "1\t" + label(20) + "\t***5\t1\r\n"
                       "-3\t" + label(19) + "\t-1\t1\r\n"
                       "1\tStartFlush\t0\t1\r\n"
                       "1\t\t0\t1\r\n";
    jt::Bytes got = jt::ReadFile(dir.File("Analyse"));
    EXPECT_EQ(std::string(got.begin(), got.end()), want);
    unsigned char name[16];
    CToCountedString("Analyse", name, 15);
    OSType type = 0, creator = 0;
    ASSERT_EQ(GetFileTypeCreator(name, 0, &type, &creator), noErr);
    EXPECT_EQ(type, FOURCC('T', 'E', 'X', 'T'));
    EXPECT_EQ(creator, FOURCC('t', 't', 'x', 't'));
}

TEST_F(AnalyseWalk, NoTraceWithoutTheOptionKey)
{
    WriteJournal(File(), {{1, 1}});
    ASSERT_TRUE(Analyse(File(), {0xBA5E, 0, 1}));
    EXPECT_NE(access(dir.File("Analyse").c_str(), F_OK), 0);
}

}  // namespace
