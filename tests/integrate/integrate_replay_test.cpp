// Integration through the real engine: journals written by the engine's scripts and
// workloads, analysed by the module against a copy of the database taken at some
// counter, then integrated into it; the copy must end up as the original.
#include "integrate_fixture.h"

using namespace ig;

namespace {

TEST_F(IntegrateTest, WorkloadJournalIntegratedIntoCopiesGivesTheOriginal)
{
    // Copies taken at counter 0 and in the middle of a busy journal: interleaved
    // transactions of five processes, a third of them cancelled, and at the end two
    // transactions left open by a process-0 cancel (the analysis abandons them).
    std::string error;
    const uint32_t baseid = 0x5EED0002u;
    ASSERT_TRUE(zy::CreateDatabase(db, enginetest::DemoStructure(), &baseid, &error)) << error;
    const std::string early = dir / "early";
    ASSERT_TRUE(zy::CopyDatabase(db, early, &error)) << error;
    zy::WorkloadOptions o;
    o.ops = 700;
    o.seed = 11;
    o.processes = 5;
    o.txnPercent = 30;
    o.cancelPercent = 35;
    o.batch = 250;
    ASSERT_TRUE(zy::RunWorkload(db, o, nullptr, &error)) << error;
    ASSERT_TRUE(zy::CopyDatabase(db, copy, &error)) << error;
    o.seed = 12;
    ASSERT_TRUE(zy::RunWorkload(db, o, nullptr, &error)) << error;
    ASSERT_TRUE(zy::ApplyScript(db,
                                "process 2\nbegin\ncreate Customers Name=two\n"
                                "process 3\nbegin\ncreate Products Title=three\n"
                                "process 1\ncreate Products Title=single\nprocess 0\ncancel\n",
                                "end", &error))
        << error;
    const std::string original = Dump(db);
    const enginetest::JFile j = enginetest::ReadJournal(JournalPath());
    ASSERT_TRUE(j.ok);

    const std::string source = db;
    for (const std::string &target : {early, copy}) {
        SCOPED_TRACE(target);
        TearDown();
        SetUp();
        db = source;
        copy = target;
        ASSERT_NE(Dump(copy), original);
        ASSERT_NO_FATAL_FAILURE(OpenCopy());
        ASSERT_TRUE(Analyse());
        ASSERT_GT(ctx.entrycount, ctx.lastdone + 1);
        EXPECT_EQ(Integrate(ctx.selection), ctx.entrycount - 1);
        EXPECT_EQ(ctx.integlast, ctx.entrycount - 1);
        EXPECT_TRUE(seen.Alerts().empty()) << seen.Alerts()[0];
        const zy::JournalInfo rec = Record();
        EXPECT_EQ(rec.counter, j.lastop);
        EXPECT_EQ(rec.lognum, j.lognum);
        EXPECT_EQ(rec.integrated, 1);
        EXPECT_FALSE(ctx.firstintegration);
        EXPECT_EQ(ctx.dbcounter.lo, (uint32_t)j.lastop);
        CloseCopy();
        EXPECT_EQ(Dump(copy), original);
    }
}

TEST_F(IntegrateTest, UpToAChosenEntryThenTheRest)
{
    ASSERT_NO_FATAL_FAILURE(Make("create Customers Name=first\n",
                                 "create Customers Name=a\ncreate Customers Name=b\n"
                                 "modify Customers 1 City=Lyon\ncreate Products Title=p\n"
                                 "delete Customers 2\n"));
    const std::string original = Dump(db);
    ASSERT_NO_FATAL_FAILURE(OpenCopy());
    // The copy's record names another journal number: it is only taken from the
    // journal once its last entry is integrated.
    zy::JournalInfo rec = Record();
    rec.lognum = 77;
    SetRecord(rec);
    ASSERT_TRUE(Analyse());
    // The journal starts with the create the copy already holds.
    ASSERT_EQ(ctx.entrycount, 6);
    ASSERT_EQ(ctx.lastdone, 0);
    EXPECT_EQ(Integrate(3), 3);
    EXPECT_EQ(Kinds(), (std::vector<int>{1, 1, 3}));
    rec = Record();
    EXPECT_EQ(rec.counter, 4);
    EXPECT_EQ(rec.lognum, 77u);
    EXPECT_EQ(rec.integrated, 1);
    EXPECT_TRUE(seen.Alerts().empty());

    // The second integration of the run clears the flag and leaves it so.
    EXPECT_EQ(Integrate(5), 5);
    EXPECT_EQ(Kinds(), (std::vector<int>{1, 1, 3, 1, 2}));
    rec = Record();
    EXPECT_EQ(rec.counter, 6);
    EXPECT_EQ(rec.lognum, 1u);
    EXPECT_EQ(rec.integrated, 0);
    EXPECT_TRUE(seen.Alerts().empty());
    CloseCopy();
    EXPECT_EQ(Dump(copy), original);
}

TEST_F(IntegrateTest, NothingToDoStillWritesTheCounterBack)
{
    ASSERT_NO_FATAL_FAILURE(Make("create Customers Name=a\ncreate Customers Name=b\n", "create Customers Name=c\n"));
    ASSERT_NO_FATAL_FAILURE(OpenCopy());
    ASSERT_TRUE(Analyse());
    ASSERT_EQ(ctx.lastdone, 1);
    // The engine's record says something else than the context: the context wins.
    zy::JournalInfo rec = Record();
    rec.counter = 99;
    SetRecord(rec);
    EXPECT_EQ(Integrate(1), 1);
    EXPECT_TRUE(TheTap().actions.empty());
    EXPECT_EQ(Record().counter, 2);
    EXPECT_EQ(ctx.integlast, 1);
}

// The actions a transaction becomes, with the start and closing actions made from
// its records: kind, no table, no record, no data, the transaction's own process.
TEST_F(IntegrateTest, TransactionIsSentAsAUnitBracketedByStartAndClose)
{
    struct Case {
        const char *name;
        const char *script;
        std::vector<int> kinds;
        std::vector<bool> bracket;   // made by the module rather than read
    } cases[] = {
        {"committed", "process 2\nbegin\ncreate Customers Name=x\nmodify Customers 0 City=y\ncommit\n",
         {4, 1, 3, 5, 5}, {true, false, false, false, true}},
        {"cancelled in the journal", "process 2\nbegin\ncreate Customers Name=x\ncancel\n",
         {4, 1, 6, 6}, {true, false, false, true}},
        {"left open, closed by process 0", "process 2\nbegin\ncreate Customers Name=x\nprocess 0\ncancel\n",
         {4, 1, 6}, {true, false, true}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        ASSERT_NO_FATAL_FAILURE(Make("", c.script));
        const std::string original = Dump(db);
        ASSERT_NO_FATAL_FAILURE(OpenCopy());
        ASSERT_TRUE(Analyse());
        ASSERT_EQ(ctx.entrycount, 1);
        EXPECT_EQ(Integrate(0), 0);
        EXPECT_EQ(Kinds(), c.kinds);
        const std::vector<Action> &a = TheTap().actions;
        for (size_t k = 0; k < a.size() && k < c.bracket.size(); k++) {
            SCOPED_TRACE(k);
            EXPECT_EQ(a[k].process, 2);
            if (c.bracket[k]) {
                EXPECT_EQ(a[k].recnum, 0);
                EXPECT_EQ(a[k].tablenum, 0);
                EXPECT_EQ(a[k].datalen, 0u);
            }
            EXPECT_EQ(a[k].image != 0, a[k].kind == 1 || a[k].kind == 3);
        }
        EXPECT_TRUE(seen.Alerts().empty());
        CloseCopy();
        EXPECT_EQ(Dump(copy), original);
    }
}

TEST_F(IntegrateTest, ImageBlocksHaveTheRecordsLengthAndAreReleasedAfterTheCall)
{
    ASSERT_NO_FATAL_FAILURE(Make("", "create Customers Name=a City=Paris\nmodify Customers 0 Notes=\"long enough text\"\n"
                                     "delete Customers 0\n"));
    const enginetest::JFile j = enginetest::ReadJournal(JournalPath());
    std::vector<int32_t> lengths;
    for (const enginetest::JRecord &r : j.records)
        if (r.kind == 1 || r.kind == 3)
            lengths.push_back((int32_t)r.data.size());
    ASSERT_EQ(lengths.size(), 2u);
    ASSERT_NO_FATAL_FAILURE(OpenCopy());
    ASSERT_TRUE(Analyse());
    EXPECT_EQ(Integrate(2), 2);
    const std::vector<Action> &a = TheTap().actions;
    ASSERT_EQ(a.size(), 3u);
    EXPECT_EQ(a[0].imageSize, lengths[0]);
    EXPECT_EQ(a[1].imageSize, lengths[1]);
    EXPECT_EQ(a[2].image, 0u);
    for (const Action &x : a)
        EXPECT_FALSE(x.image != 0 && IsValidHandle(x.image)) << "kind " << x.kind;
}

TEST_F(IntegrateTest, EndMarkerEndsTheIntegrationAfterIt)
{
    struct Case {
        const char *name;
        const char *script;
        int32_t expect;
        std::vector<int> kinds;
        size_t marker;   // the action that carried it
    } cases[] = {
        {"single", "create Customers Name=a\nendmark\ncreate Customers Name=b\n", 1, {1, 2}, 1},
        {"inside a transaction", "process 2\nbegin\ncreate Customers Name=a\nendmark\ncommit\nprocess 1\n"
                                 "create Customers Name=b\n",
         0, {4, 1, 2, 5, 5}, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        ASSERT_NO_FATAL_FAILURE(Make("", c.script));
        ASSERT_NO_FATAL_FAILURE(OpenCopy());
        ASSERT_TRUE(Analyse());
        EXPECT_EQ(Integrate(ctx.entrycount - 1), c.expect);
        EXPECT_EQ(Kinds(), c.kinds);
        const std::vector<Action> &a = TheTap().actions;
        ASSERT_GT(a.size(), c.marker);
        EXPECT_EQ(a[c.marker].tablenum, -1);
        EXPECT_EQ(a[c.marker].recnum, -1);
        // Nothing past the marker: only the first create is in the copy.
        zy::RecordValue rec;
        std::string why;
        EXPECT_TRUE(zy::DbReadRecord(d, 1, 0, &rec, &why)) << why;
        EXPECT_FALSE(zy::DbReadRecord(d, 1, 1, &rec, &why));
    }
}

TEST_F(IntegrateTest, JournalOfAnotherDatabaseIntegratesNothing)
{
    ASSERT_NO_FATAL_FAILURE(Make("create Customers Name=a\n", "create Customers Name=b\n"));
    ASSERT_NO_FATAL_FAILURE(OpenCopy());
    ASSERT_TRUE(Analyse());
    const int32_t lastdone = ctx.lastdone;
    // The engine's database changed after the analysis.
    zy::JournalInfo rec = Record();
    rec.baseid ^= 1;
    rec.integrated = 1;
    SetRecord(rec);
    EXPECT_EQ(Integrate(ctx.entrycount - 1), lastdone);
    EXPECT_EQ(seen.Alerts(), std::vector<int>{214});
    EXPECT_TRUE(TheTap().actions.empty());
    EXPECT_EQ(Record().counter, rec.counter);
    EXPECT_EQ(Record().integrated, 1);
    EXPECT_TRUE(ctx.firstintegration);
}

TEST_F(IntegrateTest, CounterThatMissesTheJournalsLastopIsReported)
{
    // A journal whose header vouches for one operation more than it holds.
    ASSERT_NO_FATAL_FAILURE(Make("", "create Customers Name=a\ncreate Customers Name=b\n"));
    ASSERT_NO_FATAL_FAILURE(OpenCopy());
    ASSERT_TRUE(Analyse());
    ctx.headerlog.lastop.lo += 1;
    EXPECT_EQ(Integrate(ctx.entrycount - 1), 1);
    EXPECT_EQ(seen.Alerts(), std::vector<int>{216});
    EXPECT_EQ(Record().lognum, 1u);
    EXPECT_EQ(Record().counter, 2);
}

}  // namespace

namespace {

// Entries as only a damaged or overridden analysis leaves them: an open transaction
// is closed as cancelled (after its records, its commit included), a transaction without its record and a kind that is no
// entry send nothing, and the integration goes on past them.
TEST_F(IntegrateTest, EntriesOfUnusualKindsOrWithoutTheirRecord)
{
    struct Case {
        const char *name;
        int16_t kind;
        bool dropRecord;
        std::vector<int> kinds;
        bool bug;
        std::vector<int> alerts;   // 216: the transaction's operation is missing
    } cases[] = {
        {"still open", 4, false, {4, 1, 5, 6, 1}, false, {}},
        {"no transaction record", 5, true, {1}, false, {216}},
        {"not an entry kind", 9, false, {1}, true, {216}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        ASSERT_NO_FATAL_FAILURE(Make("", "process 2\nbegin\ncreate Customers Name=a\ncommit\n"
                                         "process 1\ncreate Products Title=p\n"));
        ASSERT_NO_FATAL_FAILURE(OpenCopy());
        ASSERT_TRUE(Analyse());
        ASSERT_EQ(ctx.entrycount, 2);
        OperationEntry e = GetOperationEntry(ctx.opindex, 0);
        e.kind = c.kind;
        unsigned char *index = static_cast<unsigned char *>(HDeref(ctx.opindex));
        Handle trans = e.where;
        if (c.dropRecord)
            e.where = 0;
        memcpy(index, &e, sizeof e);
        EXPECT_EQ(Integrate(1), 1);
        EXPECT_EQ(Kinds(), c.kinds);
        EXPECT_EQ(seen.Has("BUG: ActionToDo is false"), c.bug);
        EXPECT_EQ(seen.Alerts(), c.alerts);
        if (c.dropRecord)
            DisposeHandle(trans);
        if (c.kind == 9) {
            // The index no longer knows the record as a transaction's.
            DisposeHandle(trans);
            e.where = 0;
            memcpy(index, &e, sizeof e);
        }
    }
}

}  // namespace
