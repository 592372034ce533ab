// Whether a journal is taken: the engine's journal state against the header, the
// option-key override, an unreadable header, lastpos beyond the end of the file, and
// an index that cannot be allocated.
#include "analyse_fixture.h"

#include "host/resource_ids.h"
#include "journal/kilobytes.h"

using namespace an;

namespace {

// A journal of journal number 5 for database 0xBA5E holding operations 11 to 13.
Journal ThreeOps(const std::string &path)
{
    JournalShape shape;
    shape.lognum = 5;
    shape.firstop = 10;
    return WriteJournal(path, {{1, 1, 1}, {3, 1, 1}, {2, 1, 1}}, shape);
}

struct AcceptCase {
    const char *name;
    LogInfo record;
    int alert;           // 0: accepted
    int32_t lastdone;    // when accepted
};

class Acceptance : public AnalyseTest {};

TEST_F(Acceptance, DatabaseStateDecides)
{
    const AcceptCase cases[] = {
        {"counter at firstop", {0xBA5E, 10, 5}, 0, -1},
        {"counter inside", {0xBA5E, 12, 5}, 0, 1},
        {"counter at lastop", {0xBA5E, 13, 5}, 0, 2},
        {"inside the journal, other number: the journal's number is taken", {0xBA5E, 11, 9}, 0, 0},
        {"ahead of the journal: holds every entry", {0xBA5E, 20, 5}, 0, 2},
        {"other database", {0x1234, 12, 5}, 203, 0},
        {"other number, starts after the counter", {0xBA5E, 5, 9}, 204, 0},
        {"other number, counter beyond the journal", {0xBA5E, 20, 9}, 205, 0},
        {"same number, starts after the counter", {0xBA5E, 5, 5}, 206, 0},
        {"counter 0 adopts, but the journal starts after it", {0x1234, 0, 9}, 206, 0},
    };
    for (const AcceptCase &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        seen = Seen();
        ThreeOps(File());
        bool ok = Analyse(File(), c.record);
        if (c.alert == 0) {
            EXPECT_TRUE(ok);
            EXPECT_TRUE(seen.Alerts().empty());
            EXPECT_EQ(ctx.entrycount, 3);
            EXPECT_EQ(ctx.selection, 2);
            EXPECT_EQ(ctx.lastdone, c.lastdone);
            EXPECT_EQ(ctx.integfirst, c.lastdone + 1);
            EXPECT_EQ(ctx.integlast, c.lastdone + 1);
        } else {
            EXPECT_FALSE(ok);
            EXPECT_EQ(seen.Alerts(), std::vector<int>{c.alert});
            EXPECT_EQ(ctx.opindex, 0u);
        }
        // The database's counter is copied whatever the verdict.
        FilePos64 want{(int32_t)(c.record.counter >> 32), (uint32_t)c.record.counter};
        EXPECT_TRUE(Pos64Equal(&ctx.dbcounter, &want));
        EXPECT_TRUE(seen.Has("start:1"));
    }
}

TEST_F(Acceptance, CounterZeroAdoptsTheJournal)
{
    JournalShape shape;
    shape.lognum = 7;
    shape.baseid = 0xC0FFEE;
    WriteJournal(File(), {{1, 1, 1}, {1, 1, 2}}, shape);
    ASSERT_TRUE(Analyse(File(), {0x1111, 0, 3}));
    LogInfo after = GetLogInfo(Engine().loginfo);
    EXPECT_EQ(after.lognum, 7u);
    EXPECT_EQ(after.baseid, 0xC0FFEEu);
    EXPECT_EQ(after.counter, 0);
    EXPECT_EQ(ctx.entrycount, 2);
    EXPECT_EQ(ctx.lastdone, -1);
    EXPECT_TRUE(seen.Alerts().empty());
    EXPECT_EQ(Engine().selectors.front(), kSelGetLoginfo);
}

TEST_F(Acceptance, OptionKeyOverridesARefusal)
{
    ThreeOps(File());
    HoldOption(true);
    ASSERT_TRUE(Analyse(File(), {0x1234, 12, 5}));   // another database's journal
    EXPECT_TRUE(seen.Alerts().empty());
    EXPECT_EQ(ctx.entrycount, 3);
    EXPECT_EQ(ctx.lastdone, 1);
}

TEST_F(Acceptance, UnreadableHeaderIsRefusedAndAdoptsNothing)
{
    jt::Bytes b = ReadBytes(ThreeOps(File()).path);
    b.resize(20);
    WriteBytes(File(), b);
    ASSERT_FALSE(Analyse(File(), {0xBA5E, 0, 5}));
    EXPECT_EQ(seen.Alerts(), std::vector<int>{207});
    EXPECT_TRUE(seen.Has("FSRead:-39"));
    // Nothing of a header that was not read reaches the engine's record.
    LogInfo after = GetLogInfo(Engine().loginfo);
    EXPECT_EQ(after.lognum, 5u);
    EXPECT_EQ(after.baseid, 0xBA5Eu);
    EXPECT_EQ(uint32_t(ctx.headerlog.lognum), 0u);
}

TEST_F(Acceptance, EngineRecordMissingOrTooShortIsRefused)
{
    for (int32_t size : {0, 20}) {
        SCOPED_TRACE(size);
        TearDown();
        SetUp();
        seen = Seen();
        ThreeOps(File());
        DisposeHandle(Engine().loginfo);
        Engine().loginfo = size == 0 ? 0 : NewHandleClear(size);   // 20 bytes end before the counter
        unsigned char name[64];
        CToCountedString("test.journal", name, 63);
        ASSERT_EQ(FSOpen(name, VolumeForFolder(dir.path.c_str()), &ctx.logref), noErr);
        ctx.tablenames = NewHandle(32);
        SetDebugCapture(Seen::ObserveDebug, &seen);
        EXPECT_FALSE(AnalyseJournal(&ctx));
        SetDebugCapture(nullptr, nullptr);
        EXPECT_EQ(seen.Alerts(), std::vector<int>{207});
        EXPECT_TRUE(seen.Has("EX_Get_loginfo:-109"));
        EXPECT_EQ(ctx.opindex, 0u);
    }
}

TEST_F(Acceptance, LastposBeyondTheEndIsCorrected)
{
    // A small position and one past 2 GiB: positions compare unsigned.
    for (uint32_t lastpos : {0x00010000u, 0x7FFFFFFFu, 0xFFFFFFF0u}) {
        SCOPED_TRACE(lastpos);
        TearDown();
        SetUp();
        seen = Seen();
        Journal j = ThreeOps(File());
        PatchBE32(File(), 32, lastpos);
        uint32_t eof = (uint32_t)ReadBytes(File()).size();
        ASSERT_TRUE(Analyse(File(), {0xBA5E, 10, 5}));
        EXPECT_TRUE(seen.Has("headerlog.lastpos > eof"));
        EXPECT_EQ(uint32_t(ctx.headerlog.lastpos), eof - 10);
        // The last record (a delete, 24 bytes) starts before eof - 10 and is read.
        EXPECT_EQ(ctx.entrycount, 3);
        EXPECT_EQ(Where(2), j.at.back());
    }
}

TEST_F(Acceptance, RecordAtLastposIsReadAndOneAfterIsNot)
{
    struct {
        int32_t shift;
        int32_t entries;
    } cases[] = {{0, 3}, {-1, 2}};
    for (auto c : cases) {
        SCOPED_TRACE(c.shift);
        TearDown();
        SetUp();
        Journal j = ThreeOps(File());
        ASSERT_EQ(j.header.lastpos, j.at.back());
        PatchBE32(File(), 32, j.at.back() + c.shift);
        ASSERT_TRUE(Analyse(File(), {0xBA5E, 10, 5}));
        EXPECT_EQ(ctx.entrycount, c.entries);
    }
}

std::string Unit(int16_t index)
{
    Str255 s;
    GetIndString(s, kFileStrings, index);
    return std::string(reinterpret_cast<const char *>(s + 1), s[0]);
}

TEST_F(Acceptance, IndexThatCannotBeAllocatedShowsTheNeed)
{
    // 30 + 600,000 bytes = 585 KB: the need of the three entries reserved.
    ThreeOps(File());
    beforeRun = [] { ArmFault(kFaultAlloc, 0, memFullErr, false); };
    bool ok = Analyse(File(), {0xBA5E, 10, 5});
    beforeRun = nullptr;
    EXPECT_FALSE(ok);
    EXPECT_EQ(seen.Alerts(), std::vector<int>{215});
    EXPECT_EQ(seen.Texts(), std::vector<std::string>{"585" + Unit(3)});
    EXPECT_EQ(ctx.opindex, 0u);
}

// opcount is only a hint: the first reservation is at most one entry per 24-byte
// record header that the file could hold after its header, so a forged count costs
// no large block, and a valid journal is never refused for what its header claims.
TEST_F(Acceptance, ForgedOpcountReservesOnlyWhatTheFileHolds)
{
    struct {
        const char *name;
        uint32_t opcount;
    } cases[] = {
        {"opcount below what the file holds", 3},
        {"opcount x 10 reaching a gibibyte", 107374183u},
        {"opcount x 10 past 32 bits", 429496730u},
        {"largest opcount", 0xFFFFFFFFu},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        seen = Seen();
        ThreeOps(File());
        PatchBE32(File(), 0, c.opcount);
        int32_t room = ((int32_t)ReadBytes(File()).size() - 36) / 24;
        ASSERT_GT(room, 3);
        ASSERT_TRUE(Analyse(File(), {0xBA5E, 10, 5}));
        EXPECT_TRUE(seen.Alerts().empty());
        EXPECT_EQ(ctx.entrycount, 3);
        int32_t reserved = c.opcount < (uint32_t)room ? (int32_t)c.opcount : room;
        EXPECT_EQ(GetHandleSize(ctx.opindex), 10 * reserved);
    }
}

TEST_F(Acceptance, ForgedOpcountInAJournalOfNoRecord)
{
    // 38 bytes claiming 107 million operations: no record header fits after the
    // journal header, so the block is the smallest one and the walk fails at once.
    jt::Bytes b;
    jt::Header h;
    h.opcount = 107374183u;
    h.lognum = 5;
    h.firstoplo = 10;
    h.lastoplo = 10;
    AddHeaderlog(b, h);
    jt::AddZeros(b, 2);
    WriteBytes(File(), b);
    HoldOption(true);   // keeps the index of the failed walk to look at
    ASSERT_TRUE(Analyse(File(), {0xBA5E, 10, 5}));
    EXPECT_EQ(seen.Alerts(), std::vector<int>{202});
    EXPECT_EQ(GetHandleSize(ctx.opindex), 2);
    EXPECT_EQ(ctx.entrycount, 0);
}

// A resource file with 'Cach' resources, as the engine's file would hold them.
struct CachFile {
    int16_t ref = -1;
    CachFile(const std::string &path, const std::vector<std::pair<int16_t, std::vector<uint8_t>>> &res)
    {
        std::vector<ResourceImageEntry> entries;
        for (const auto &r : res)
            entries.push_back({FOURCC('C', 'a', 'c', 'h'), r.first, 0, nullptr, r.second.data(), (int32_t)r.second.size()});
        EXPECT_EQ(WriteResourceImage(path.c_str(), entries.data(), (int32_t)entries.size()), noErr);
        ref = OpenResFilePath(path.c_str(), fsRdPerm);
        EXPECT_GT(ref, 0);
    }
    ~CachFile()
    {
        if (ref > 0)
            CloseResFile(ref);
    }
};

std::vector<uint8_t> CachWith(int16_t p)
{
    return {0, 0, 0, 0, 0, 0, (uint8_t)((uint16_t)p >> 8), (uint8_t)p};
}

TEST_F(Acceptance, MemoryEstimateFollowsTheEnginesAllowance)
{
    // 1,000 entries: 10,000 bytes, and p x 100 bytes of allowance.
    struct {
        const char *name;
        std::vector<std::pair<int16_t, std::vector<uint8_t>>> res;
        uint32_t kilobytes;
    } cases[] = {
        {"none: 600,000 bytes", {}, (10000 + 600000) / 1024},
        {"the cache resource", {{kEngineCache, CachWith(50)}}, (10000 + 5000) / 1024},
        {"the fallback when it is missing", {{kEngineCacheFallback, CachWith(200)}}, (10000 + 20000) / 1024},
        {"the cache resource before the fallback",
         {{kEngineCacheFallback, CachWith(200)}, {kEngineCache, CachWith(1000)}},
         (10000 + 100000) / 1024},
        {"negative allowance stops at 0", {{kEngineCache, CachWith(-200)}}, 0},
        {"too short to hold p", {{kEngineCache, {0, 0, 0, 0, 0, 0, 9}}}, (10000 + 600000) / 1024},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CachFile file(dir.File("engine.rsrc"), c.res);
        EXPECT_EQ(EstimateIndexKilobytes(1000), c.kilobytes);
    }
}

TEST_F(Acceptance, KilobytesAsText)
{
    struct {
        uint32_t kilobytes;
        std::string text;
    } cases[] = {
        {0, ""},
        {1, "1" + Unit(3)},
        {1023, "1023" + Unit(3)},
        {1024, "1.0" + Unit(4)},
        {1075, "1.0" + Unit(4)},   // 51 x 10 / 1024 = 0
        {1536, "1.5" + Unit(4)},
        {2047, "1.9" + Unit(4)},   // tenths are rounded down
        {0xFFFFFFFFu, "4194303.9" + Unit(4)},
    };
    ASSERT_FALSE(Unit(3).empty());
    for (const auto &c : cases) {
        Str255 text;
        FormatKilobytes(c.kilobytes, text);
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(text + 1), text[0]), c.text) << c.kilobytes;
    }
}

}  // namespace
