// Integration that meets a failure: actions refused by the engine, a header that
// cannot be read, an image that cannot be allocated or that would run past the end
// of the journal. A failed entry is not counted as held, so integrating again resumes
// with it; that holds for a transaction whose record was refused, as a whole. The
// alert tells the engine's refusals (with the entry, the record and the code as the
// engine gave it) from a journal that could not be read.
#include "host/resource_ids.h"
#include "integrate_fixture.h"

using namespace ig;

namespace {

const char kThreeCreates[] = "create Customers Name=a\ncreate Customers Name=b\ncreate Customers Name=c\n";

TEST_F(IntegrateTest, RefusedSingleOperationStopsBeforeItAndIntegratingAgainResumes)
{
    const std::string record = "1 - table 1, record 1 - engine code ";
    struct Case {
        int16_t code;
        int alert;
        std::string text;   // items 35, 37 and 38 of kWindowStrings are checked below
    } cases[] = {
        {-34, 220, record + "-34"},
        {-108, 220, record + "-108"},
        {9999, 220, record + "9999"},
        {-9995, 220, record + "-9995"},
        {8001, 224, record + "8001"},
        {-50, 224, record + "-50"},
        {-48, 224, record + "-48"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        TearDown();
        SetUp();
        ASSERT_EQ(ModuleString(kWindowStrings, 35), " - engine code ");
        ASSERT_EQ(ModuleString(kWindowStrings, 37), " - table ");
        ASSERT_EQ(ModuleString(kWindowStrings, 38), ", record ");
        ASSERT_NO_FATAL_FAILURE(Make("", kThreeCreates));
        const std::string original = Dump(db);
        ASSERT_NO_FATAL_FAILURE(OpenCopy());
        ASSERT_TRUE(Analyse());
        TheTap().refuseAt = 1;
        TheTap().refuseWith = c.code;
        EXPECT_EQ(Integrate(2), 0);
        EXPECT_EQ(Kinds(), (std::vector<int>{1, 1}));
        EXPECT_EQ(seen.Alerts(), std::vector<int>{c.alert});
        EXPECT_EQ(seen.Texts(), std::vector<std::string>{c.text});
        EXPECT_EQ(Record().counter, 1);
        EXPECT_EQ(ctx.integlast, 0);
        EXPECT_TRUE(seen.Has("MyPerformZyAction:" + std::to_string(c.code)));

        TheTap().refuseAt = -1;
        EXPECT_EQ(Integrate(2), 2);
        EXPECT_EQ(Record().counter, 3);
        CloseCopy();
        EXPECT_EQ(Dump(copy), original);
    }
}

// An engine that gathers actions before writing them may find, when the integration
// hands its record back, that it cannot write them (its disk is full): it answers with
// the status and gives back the counter its data file holds. The entries held are the
// ones that counter covers, and the operator is told once, of the entry the database
// stops before: the one integrating again starts with.
TEST_F(IntegrateTest, EngineThatCannotKeepWhatItWasHandedIsToldWhereTheDatabaseStops)
{
    struct Case {
        int64_t counter;   // the data file's, given back
        int32_t held;
        std::string text;
    } cases[] = {{0, -1, "0 - engine code -34"}, {1, 0, "1 - engine code -34"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.counter);
        TearDown();
        SetUp();
        ASSERT_NO_FATAL_FAILURE(Make("", kThreeCreates));
        ASSERT_NO_FATAL_FAILURE(OpenCopy());
        ASSERT_TRUE(Analyse());
        TheTap().refuseSaveWith = -34;
        TheTap().onRefusedSave = [&] {
            zy::JournalInfo j = Record();
            j.counter = c.counter;
            SetRecord(j);
        };
        EXPECT_EQ(Integrate(2), c.held);
        EXPECT_EQ(Kinds(), (std::vector<int>{1, 1, 1}));
        EXPECT_EQ(seen.Alerts(), std::vector<int>{220});
        EXPECT_EQ(seen.Texts(), std::vector<std::string>{c.text});
        EXPECT_EQ(ctx.integlast, c.held);
        EXPECT_EQ((int64_t)ctx.dbcounter.lo, c.counter);
    }

    // An entry refused at the entry the database stops before: that alert is the one,
    // with its record.
    TearDown();
    SetUp();
    ASSERT_NO_FATAL_FAILURE(Make("", kThreeCreates));
    ASSERT_NO_FATAL_FAILURE(OpenCopy());
    ASSERT_TRUE(Analyse());
    TheTap().refuseAt = 2;
    TheTap().refuseWith = -34;
    TheTap().refuseSaveWith = -34;
    EXPECT_EQ(Integrate(2), 1);
    EXPECT_EQ(seen.Alerts(), std::vector<int>{220});
    EXPECT_EQ(seen.Texts(), std::vector<std::string>{"2 - table 1, record 2 - engine code -34"});

    // Refused there, while the data file lost more before it: the alert names where
    // the database stops, without the record of another entry.
    TearDown();
    SetUp();
    ASSERT_NO_FATAL_FAILURE(Make("", kThreeCreates));
    ASSERT_NO_FATAL_FAILURE(OpenCopy());
    ASSERT_TRUE(Analyse());
    TheTap().refuseAt = 2;
    TheTap().refuseWith = -34;
    TheTap().refuseSaveWith = -34;
    TheTap().onRefusedSave = [&] {
        zy::JournalInfo j = Record();
        j.counter = 0;
        SetRecord(j);
    };
    EXPECT_EQ(Integrate(2), -1);
    EXPECT_EQ(seen.Alerts(), std::vector<int>{220});
    EXPECT_EQ(seen.Texts(), std::vector<std::string>{"0 - engine code -34"});

    // Nothing integrated, nothing handed back.
    TearDown();
    SetUp();
    ASSERT_NO_FATAL_FAILURE(Make("", kThreeCreates));
    ASSERT_NO_FATAL_FAILURE(OpenCopy());
    ASSERT_TRUE(Analyse());
    TheTap().refuseAt = 0;
    TheTap().refuseWith = -50;
    TheTap().refuseSaveWith = -34;
    EXPECT_EQ(Integrate(2), -1);
    EXPECT_EQ(seen.Alerts(), std::vector<int>{224});
    EXPECT_EQ(std::count(TheTap().selectors.begin(), TheTap().selectors.end(), kSelSaveLoginfo), 0);
}

TEST_F(IntegrateTest, RecordRefusedInsideATransactionStopsBeforeItWithNothingOfItHeld)
{
    ASSERT_NO_FATAL_FAILURE(Make("create Products Title=first\n",
                                 "process 2\nbegin\ncreate Customers Name=a\ncreate Customers Name=b\n"
                                 "create Customers Name=c\ncommit\nprocess 1\ncreate Products Title=p\n"));
    const std::string original = Dump(db);
    ASSERT_NO_FATAL_FAILURE(OpenCopy());
    ASSERT_TRUE(Analyse());
    ASSERT_EQ(ctx.entrycount, 3);
    ASSERT_EQ(ctx.lastdone, 0);
    TheTap().refuseAt = 2;   // the second create
    TheTap().refuseWith = -48;
    EXPECT_EQ(Integrate(2), 0);
    // Nothing more of the transaction is sent, not even a close that would count it.
    EXPECT_EQ(Kinds(), (std::vector<int>{4, 1, 1}));
    EXPECT_EQ(seen.Alerts(), std::vector<int>{224});
    EXPECT_EQ(seen.Texts(), std::vector<std::string>{"1 - table 1, record 1 - engine code -48"});
    EXPECT_EQ(ctx.integlast, 0);
    EXPECT_EQ(ctx.dbcounter.lo, 1u);
    // The engine gives the transaction up when the next action comes: a second try
    // starts with it, and the first create it holds so far is undone first.
    TheTap() = Tap();
    EXPECT_EQ(Integrate(2), 2);
    EXPECT_EQ(Kinds(), (std::vector<int>{4, 1, 1, 1, 5, 5, 1}));
    EXPECT_EQ(seen.Alerts().size(), 1u);
    CloseCopy();
    EXPECT_EQ(Dump(copy), original);
}

TEST_F(IntegrateTest, TransactionLeftOpenByARefusalIsGivenUpWhenTheDatabaseCloses)
{
    ASSERT_NO_FATAL_FAILURE(Make("create Products Title=first\n",
                                 "process 2\nbegin\ncreate Customers Name=a\ncreate Customers Name=b\ncommit\n"));
    ASSERT_NO_FATAL_FAILURE(OpenCopy());
    ASSERT_TRUE(Analyse());
    TheTap().refuseAt = 2;
    TheTap().refuseWith = -34;
    EXPECT_EQ(Integrate(1), 0);
    EXPECT_EQ(seen.Alerts(), std::vector<int>{220});
    // The module counts the entry out; the engine holds the first create until the
    // close, which cancels it and puts the counter back to where the transaction
    // began, so both agree.
    EXPECT_EQ(Record().counter, 1);
    CloseCopy();
    const std::string dump = Dump(copy);
    EXPECT_NE(dump.find("counter 1\n"), std::string::npos) << dump;
    EXPECT_EQ(dump.find("Name=\"a\""), std::string::npos) << dump;
}

TEST_F(IntegrateTest, RefusedStartOrCloseOfATransaction)
{
    struct Case {
        const char *name;
        const char *script;
        int refuseAt;
        std::vector<int> kinds;
        int32_t result;
        int64_t counter;
    } cases[] = {
        // Nothing of it reached the database.
        {"start refused", "process 2\nbegin\ncreate Customers Name=a\ncommit\n", 0, {4}, -1, 0},
        // The engine closed it at the journal's commit: it is held.
        {"closing after the commit", "process 2\nbegin\ncreate Customers Name=a\ncommit\n", 3, {4, 1, 5, 5}, 0, 1},
        // Left open in the engine, which cancels it at the close of the database.
        {"only closing of an abandoned one", "process 2\nbegin\ncreate Customers Name=a\nprocess 0\ncancel\n", 2,
         {4, 1, 6}, -1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        ASSERT_NO_FATAL_FAILURE(Make("", c.script));
        const std::string original = Dump(db);
        ASSERT_NO_FATAL_FAILURE(OpenCopy());
        ASSERT_TRUE(Analyse());
        TheTap().refuseAt = c.refuseAt;
        TheTap().refuseWith = -34;
        EXPECT_EQ(Integrate(0), c.result);
        EXPECT_EQ(Kinds(), c.kinds);
        EXPECT_EQ(seen.Alerts(), std::vector<int>{220});
        EXPECT_EQ(Record().counter, c.counter);
        CloseCopy();
        // What the engine keeps agrees with what the module counted.
        const std::string dump = Dump(copy);
        EXPECT_NE(dump.find("counter " + std::to_string(c.counter) + "\n"), std::string::npos) << dump;
        EXPECT_EQ(dump.find("Name=\"a\"") != std::string::npos, c.counter == 1) << dump;
        if (c.result == -1) {
            // And integrating again in a later run gives the original.
            TheTap() = Tap();
            ReleaseRun();
            ASSERT_NO_FATAL_FAILURE(OpenCopy());
            ASSERT_TRUE(Analyse());
            EXPECT_EQ(Integrate(0), 0);
            CloseCopy();
            EXPECT_EQ(Dump(copy), original);
        }
    }
}

TEST_F(IntegrateTest, HeaderReadOrImageAllocationFailingIsReportedAndNotCounted)
{
    struct Case {
        const char *name;
        FaultKind fault;
        OSErr status;
        int alert;
        std::string text;
    } cases[] = {
        {"header read", kFaultRead, ioErr, 225, "0 - journal status -36"},
        {"image block", kFaultAlloc, memFullErr, 220, "0 - engine code -108"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        ASSERT_NO_FATAL_FAILURE(Make("", kThreeCreates));
        ASSERT_NO_FATAL_FAILURE(OpenCopy());
        ASSERT_TRUE(Analyse());
        ArmFault(c.fault, 0, c.status, false);
        EXPECT_EQ(Integrate(2), -1);
        EXPECT_EQ(FaultHits(c.fault), 1);
        DisarmFaults();
        EXPECT_TRUE(TheTap().actions.empty());
        EXPECT_EQ(seen.Alerts(), std::vector<int>{c.alert});
        EXPECT_EQ(seen.Texts(), std::vector<std::string>{c.text});
        EXPECT_EQ(Record().counter, 0);
    }
}

// A record length that cannot lie within the journal is refused before any block is
// asked for: the operator is told of a damaged entry (eofErr), not of a lack of memory.
// The analysis skipped every record's data, so only a journal changed since (cut back
// or overwritten by another program) can bring one.
TEST_F(IntegrateTest, ImageLengthPastTheEndOfTheJournalIsNotAllocated)
{
    struct Case {
        const char *name;
        bool cut;            // the file is cut inside the image; else datalen is set
        uint32_t datalen;
    } cases[] = {
        {"file cut inside the image", true, 0},
        {"two gigabytes", false, 0x7FFFFFF0u},
        {"just under the largest block", false, 0x3FFFFFF0u},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        ASSERT_NO_FATAL_FAILURE(Make("", "create Customers Name=a\ncreate Customers Name=b\n"));
        const std::string path = JournalPath();
        const enginetest::JFile j = enginetest::ReadJournal(path);
        std::vector<uint8_t> bytes = enginetest::ReadBytes(path);
        uint32_t second = 0;
        int creates = 0;
        for (const enginetest::JRecord &r : j.records)
            if (r.kind == 1 && ++creates == 2)
                second = r.pos;
        ASSERT_NE(second, 0u);

        ASSERT_NO_FATAL_FAILURE(OpenCopy());
        ASSERT_TRUE(Analyse());
        ASSERT_EQ(ctx.entrycount, 2);
        if (c.cut) {
            bytes.resize(second + 24 + 2);
        } else {
            for (int b = 0; b < 4; b++)
                bytes[second + 20 + b] = (uint8_t)(c.datalen >> (24 - 8 * b));
        }
        enginetest::WriteText(path, std::string(bytes.begin(), bytes.end()));
        // Opened again, so that nothing read before the change is used.
        const std::string base = path.substr(path.rfind('/') + 1);
        unsigned char name[64];
        CToCountedString(base.c_str(), name, 63);
        ASSERT_EQ(FSClose(ctx.logref), noErr);
        ctx.logref = 0;
        ASSERT_EQ(FSOpen(name, VolumeForFolder(path.substr(0, path.rfind('/')).c_str()), &ctx.logref), noErr);

        EXPECT_EQ(Integrate(1), 0);
        EXPECT_EQ(Kinds(), std::vector<int>{1});
        EXPECT_EQ(seen.Alerts(), std::vector<int>{225});
        EXPECT_EQ(seen.Texts(), std::vector<std::string>{"1 - journal status -39"});
        EXPECT_EQ(Record().counter, 1);
    }
}

// A journal overwritten in place after its analysis: each record replayed must still
// be the one the analysis listed, or nothing more of that entry is sent.
TEST_F(IntegrateTest, RecordThatNoLongerMatchesItsEntryStopsTheIntegrationBeforeIt)
{
    struct Case {
        const char *name;
        int record;              // the record of the transaction changed: 0 its start
        int offset;              // byte of the header changed
        uint8_t value;
        std::vector<int> kinds;  // actions sent
    } cases[] = {
        {"start's stamp", 0, 7, 0x55, {1}},
        {"an operation's process", 2, 11, 9, {1, 4, 1}},
        {"an operation's kind", 2, 8, 3, {1, 4, 1}},
        {"the closing record's kind", 3, 8, 6, {1, 4, 1, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        ASSERT_NO_FATAL_FAILURE(Make("", "create Products Title=p\nprocess 2\nbegin\ncreate Customers Name=a\n"
                                         "create Customers Name=b\ncommit\n"));
        const std::string path = JournalPath();
        const enginetest::JFile j = enginetest::ReadJournal(path);
        std::vector<uint32_t> txn;   // start, two creates, commit
        for (const enginetest::JRecord &r : j.records)
            if (r.process == 2) txn.push_back(r.pos);
        ASSERT_EQ(txn.size(), 4u);
        ASSERT_NO_FATAL_FAILURE(OpenCopy());
        ASSERT_TRUE(Analyse());
        std::vector<uint8_t> bytes = enginetest::ReadBytes(path);
        bytes[txn[(size_t)c.record] + (uint32_t)c.offset] = c.value;
        enginetest::WriteText(path, std::string(bytes.begin(), bytes.end()));
        const std::string base = path.substr(path.rfind('/') + 1);
        unsigned char name[64];
        CToCountedString(base.c_str(), name, 63);
        ASSERT_EQ(FSClose(ctx.logref), noErr);
        ctx.logref = 0;
        ASSERT_EQ(FSOpen(name, VolumeForFolder(path.substr(0, path.rfind('/')).c_str()), &ctx.logref), noErr);

        EXPECT_EQ(Integrate(1), 0);
        EXPECT_EQ(Kinds(), c.kinds);
        EXPECT_EQ(seen.Alerts(), std::vector<int>{226});
        EXPECT_EQ(seen.Texts(), std::vector<std::string>{"1 - position " + std::to_string(txn[(size_t)c.record]) });
        CloseCopy();
        const std::string dump = Dump(copy);
        EXPECT_NE(dump.find("counter 1\n"), std::string::npos) << dump;
        EXPECT_EQ(dump.find("Name=\"a\""), std::string::npos) << dump;
    }
}

}  // namespace
