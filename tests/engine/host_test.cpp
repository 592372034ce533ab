// The engine's answers to a module: a fake module driven through the run loop, each
// selector called as a module calls it, and a journal replayed module-style through
// EX_PerformAction into copies, which must end up holding the original's data.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "database.h"
#include "engine_fixture.h"
#include "fake_module.h"
#include "engine_host.h"
#include "record_image.h"
#include "script.h"
#include "workload.h"
#include "zp_files.h"
#include "zp_memory.h"

namespace {

using namespace zy;
using enginetest::TempDir;

// ---- a fake module -------------------------------------------------------------

// A run that asks for the engine's time, its information and its users, then ends.
namespace fake {
using namespace fakemodule;
uint32_t versionSeen = 0;
int32_t usersSeen = -1;

void Work(ParamBlock *b) {
    Call(kSelYield, b);
    Call(kSelGetInfos, b);
    versionSeen = static_cast<uint32_t>(b->value276);
    Call(kSelGetUsers, b);
    usersSeen = b->value272 + b->value276;
    DisposeHandle(b->routine);
}

void Reset() {
    ResetModule();
    work = Work;
    versionSeen = 0;
    usersSeen = -1;
}
}  // namespace fake

// User Cy is declared after the groups on purpose for the checks: the users test expects all users
// before all groups, whatever the order in this text. Tables are numbered from 1 in the calls, so
// Items is 1 and Notes is 2, while the schema's own vectors start at 0.
const char kShop[] =
    "table Items\n  field Name alpha\n  field Price real\n  field When date\n"
    "  field Lines subtable L\n"
    "table Notes\n  field Text text\n  field Pic picture\n"
    "subtable L\n  field Qty integer\n"
    "user Ann\nuser Bob\ngroup Staff\ngroup Board\nuser Cy\n";

// An open shop database with a host session on it. Its script creates one Pen record, so each test
// starts at counter 1 with three journal records from that first session, followed by the opening
// record of this one. The destructor's body closes both before the member dir is destroyed.
struct HostFixture {
    TempDir dir;
    std::string db;
    Database *d = nullptr;
    HostSession *s = nullptr;

    // The base id is fixed so that tests can look for it in the journal state. Failures are
    // reported with EXPECT because gtest's ASSERT macros return from the function, which a
    // constructor does not allow.
    HostFixture(uint32_t flags = 0, uint32_t version = kDefaultEngineVersion) {
        enginetest::WriteText(dir / "s.txt", kShop);
        db = dir / "shop";
        std::string error;
        const uint32_t baseid = 0xABCD0001u;
        EXPECT_TRUE(CreateDatabase(db, dir / "s.txt", &baseid, &error)) << error;
        EXPECT_TRUE(ApplyScript(db, "create Items Name=Pen Price=0.5 When=2026-12-20\n", "s", &error)) << error;
        d = OpenDatabase(db, kSessionHost, 0, &error);
        EXPECT_NE(d, nullptr) << error;
        HostOptions o;
        o.flags = flags;
        o.version = version;
        s = HostBegin(d, o, &error);
        EXPECT_NE(s, nullptr) << error;
        fake::Reset();
    }
    ~HostFixture() { Close(); }
    // The session ends before the database it works on is closed. Both pointers are then cleared,
    // so a test can close early to inspect the files and the destructor's second call does
    // nothing.
    void Close() {
        std::string error;
        if (s) {
            EXPECT_TRUE(HostEnd(s, &error)) << error;
        }
        if (d) {
            EXPECT_TRUE(CloseDatabase(d, 0, &error)) << error;
        }
        s = nullptr;
        d = nullptr;
    }
    // The block is taken by value and returned, so a test can preset fields and compare the answer
    // without touching its own copy. Handles in the returned block are still live, and the test
    // has to free those that are its own.
    ParamBlock Call(int32_t selector, ParamBlock b = {}) {
        HostEngineEntry(selector, &b);
        return b;
    }
};

// Reads a counted string: the first byte is the length and the text follows without needing a
// final zero. The bytes 3, 'P', 'e', 'n' give "Pen".
std::string Counted(const uint8_t *p) { return std::string(reinterpret_cast<const char *>(p) + 1, p[0]); }

// ---- the run loop ----------------------------------------------------------------

TEST(HostRun, StartRequestRunsOnceAfterZyPackReturnsAndEndRunIsLast) {
    struct Case { uint32_t flags; bool launch; int runs; } cases[] = {
        {0, false, 1},                                   // area event 16, when -1
        {kInfoLaunchedByEngine, true, 1},               // both initialisations ask: one run
        {kInfoRunRefused, false, 0},
    };
    for (const Case &c : cases) {
        HostFixture f(c.flags);
        std::string error;
        ASSERT_TRUE(HostRunModule(f.s, fake::FakeZyPack, c.launch, &error)) << error;
        EXPECT_EQ(fake::runs, c.runs) << c.flags;
        // The session's own count must agree with the fake's, so a run cannot be counted without
        // taking place, or take place uncounted.
        EXPECT_EQ(f.s->runs, c.runs);
        EXPECT_FALSE(fake::runNested);
        if (c.runs) {
            EXPECT_EQ(f.s->lastCall, kSelEndRun);
            EXPECT_TRUE(f.s->endRunSeen);
            EXPECT_EQ(fake::versionSeen, kDefaultEngineVersion);
            EXPECT_EQ(fake::usersSeen, 5);
        }
    }
}

// ---- the selectors ---------------------------------------------------------------

TEST(HostSelectors, GetInfosDescribesTheOpenDatabase) {
    HostFixture f(0x04000000u, 0xF0020602u);
    const ParamBlock b = f.Call(kSelGetInfos);
    // gtest takes its arguments by reference. The unary plus passes a temporary value in place of
    // the field itself, here and in the similar checks below.
    EXPECT_EQ(+(b.result), 0);
    EXPECT_EQ(static_cast<uint32_t>(b.value272), 0x04000000u);
    // This version has its top bit set and so is negative in the signed field. The cast back to
    // unsigned makes the comparison work on the same 32 bits.
    EXPECT_EQ(static_cast<uint32_t>(b.value276), 0xF0020602u);
    EXPECT_EQ(Counted(b.name), "shop.data");
    EXPECT_EQ(Counted(b.text), "shop.structure");
    const uint8_t *rec = static_cast<const uint8_t *>(HDeref(b.handle));
    ASSERT_NE(rec, nullptr);
    int16_t ref;
    // Follows the chain a module uses to find the database's folder: a 2-byte file reference in
    // the engine record leads to the file's name and volume reference, and that volume reference
    // leads to the folder.
    std::memcpy(&ref, rec + kEngineRecordStructRef, 2);
    FCBInfo info = {};
    ASSERT_EQ(PBGetFCBInfo(ref, &info), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(info.name) + 1, info.name[0]), "shop.structure");
    char folder[1024];
    ASSERT_TRUE(FolderOfVolume(info.vref, folder, sizeof folder));
    // Both sides are made canonical because a temporary folder may be reached through a symbolic
    // link, which would make equal folders differ as text.
    EXPECT_EQ(std::filesystem::canonical(folder), std::filesystem::canonical(f.db));
}

TEST(HostSelectors, UsersComeInTwoGroupsOfCountedSlots) {
    HostFixture f;
    const ParamBlock b = f.Call(kSelGetUsers);
    ASSERT_EQ(+(b.result), 0);
    EXPECT_EQ(+(b.value272), 3);
    EXPECT_EQ(+(b.value276), 2);
    // Each user or group takes a 32-byte slot holding a counted string. Users come first, so with
    // 3 users the first group, Staff, is at slot 3, byte 96.
    ASSERT_EQ(GetHandleSize(b.routine), 5 * 32);
    const uint8_t *slots = static_cast<const uint8_t *>(HDeref(b.routine));
    const char *names[] = {"Ann", "Bob", "Cy", "Staff", "Board"};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Counted(slots + 32 * i), names[i]) << i;
    // The module owns it: a second call hands out a new one.
    const ParamBlock again = f.Call(kSelGetUsers);
    EXPECT_NE(+(again.routine), +b.routine);
    DisposeHandle(b.routine);
    DisposeHandle(again.routine);
}

TEST(HostSelectors, JournalStateRecordIsStableChangedInPlaceAndSaved) {
    HostFixture f;
    // Unlike the user list, this handle is the same on each call, because the module edits the
    // record in place and the save reads those edits.
    const ParamBlock a = f.Call(kSelGetLoginfo), b = f.Call(kSelGetLoginfo);
    ASSERT_EQ(+(a.routine), +b.routine);
    uint8_t *p = static_cast<uint8_t *>(HDeref(a.routine));
    ASSERT_NE(p, nullptr);
    uint32_t baseid, lognum, lo;
    int32_t hi;
    // The counter is stored as two halves, high at 14 and low at 18. These offsets are not
    // multiples of four, so the fields are copied with memcpy.
    std::memcpy(&baseid, p + 8, 4);
    std::memcpy(&hi, p + 14, 4);
    std::memcpy(&lo, p + 18, 4);
    std::memcpy(&lognum, p + 22, 4);
    EXPECT_EQ(baseid, 0xABCD0001u);
    EXPECT_EQ(hi, 0);
    EXPECT_EQ(lo, 1u);
    EXPECT_EQ(lognum, 1u);
    // A counter above 32 bits goes through both halves.
    const int32_t newHi = 2;
    const uint32_t newLo = 5, newLognum = 9;
    std::memcpy(p + 14, &newHi, 4);
    std::memcpy(p + 18, &newLo, 4);
    std::memcpy(p + 22, &newLognum, 4);
    // The two flag bytes come back below as integrated and logflags. Both are set to 1, so this
    // test would not notice if they were swapped.
    p[26] = 1;
    p[27] = 1;
    // With 2 in the high half and 5 in the low half the counter reads 2 * 4294967296 + 5 =
    // 8589934597.
    EXPECT_EQ(ReadLogInfo(a.routine).counter, (2ll << 32) + 5);
    EXPECT_EQ(+(f.Call(kSelSaveLoginfo).result), 0);
    // The journal number and flags are taken over; the counter is the database's own,
    // moved only with the data it counts.
    const JournalInfo j = DbJournalInfo(f.d);
    EXPECT_EQ(j.counter, 1);
    EXPECT_EQ(j.lognum, 9u);
    EXPECT_EQ(j.integrated, 1);
    EXPECT_EQ(j.logflags, 1);
    // Closing first makes the dump read what was stored on disk, which shows that the new journal
    // number outlives the session.
    f.Close();
    std::string dump, error;
    ASSERT_TRUE(DumpDatabase(f.db, &dump, &error));
    EXPECT_NE(dump.find("counter 1\nlognum 9\n"), std::string::npos) << dump;
}

struct Action {
    ActionRecordHeader h = {};
    Handle image = 0;
    uint32_t token = 0;
};

// Sends one action the way a module does: a header passed by token and, where there is one, a
// record image passed by handle. HostEngineEntry is given no session, so a fixture has to be alive
// during the call, although its parameter is not used here.
ParamBlock Perform(HostFixture &, uint8_t kind, int16_t table, int32_t recnum,
                   const std::vector<uint8_t> &image = {}, int16_t process = 1) {
    Action a;
    a.h.tag = 0x04049999u;
    a.h.kind = kind;
    a.h.process = process;
    a.h.tablenum = table;
    a.h.recnum = recnum;
    a.h.datalen = static_cast<uint32_t>(image.size());
    a.token = AddressToToken(&a.h);
    // An empty image leaves the handle at 0, which is how the steps express a delete, a
    // transaction mark or a create that lacks its data.
    if (!image.empty()) a.image = NewHandleFrom(image.data(), static_cast<int32_t>(image.size()));
    ParamBlock b = {};
    b.routine = a.image;
    b.value272 = static_cast<int32_t>(a.token);
    HostEngineEntry(kSelPerformAction, &b);
    // The header is a local variable, so its token must be released before the function returns
    // and the address goes stale.
    ReleaseToken(a.token);
    DisposeHandle(a.image);
    return b;
}

std::vector<uint8_t> ItemImage(HostFixture &f, const char *name) {
    const Schema &s = DbSchema(f.d);
    RecordValue r = EmptyRecord(s, s.tables[0]);
    r.fields[0].bytes = name;
    std::vector<uint8_t> image;
    std::string error;
    EXPECT_TRUE(EncodeRecord(s, s.tables[0], r, &image, &error)) << error;
    return image;
}

TEST(HostSelectors, PerformActionAppliesMovesTheCounterAndRefusesWithRealCodes) {
    HostFixture f;
    const std::vector<uint8_t> img = ItemImage(f, "Cup");
    std::vector<uint8_t> cut = img;
    cut.pop_back();
    struct Step { const char *what; uint8_t kind; int16_t table; int32_t recnum; std::vector<uint8_t> image; int16_t result; int64_t counter; } steps[] = {
        {"create", 1, 1, 5, img, 0, 2},
        {"create again", 1, 1, 5, img, -48, 2},
        {"modify missing", 3, 1, 6, img, -43, 2},
        {"delete missing", 2, 2, 0, {}, -43, 2},
        {"unknown table", 1, 9, 0, img, -50, 2},
        {"no image", 1, 1, 7, {}, -50, 2},
        {"truncated image", 3, 1, 5, cut, -50, 2},
        {"modify", 3, 1, 5, img, 0, 3},
        {"end marker", 2, -1, -1, {}, 0, 4},
        {"delete", 2, 1, 5, {}, 0, 5},
        {"start", 4, 0, 0, {}, 0, 5},
        {"create in the transaction", 1, 1, 9, img, 0, 6},
        // A start while the module's transaction is open: that one was given up, and
        // is cancelled with the counter put back before the new one begins.
        {"start while open", 4, 0, 0, {}, 0, 5},
        {"create in transaction", 1, 1, 8, img, 0, 6},
        {"close as read", 6, 0, 0, {}, 0, 6},
        {"final close finds nothing open", 6, 0, 0, {}, 0, 6},
        {"unknown kind", 9, 0, 0, {}, -50, 6},
    };
    for (const Step &s : steps) {
        const ParamBlock b = Perform(f, s.kind, s.table, s.recnum, s.image);
        EXPECT_EQ(+(b.result), s.result) << s.what;
        EXPECT_EQ(DbJournalInfo(f.d).counter, s.counter) << s.what;
        EXPECT_EQ(ReadLogInfo(f.s->loginfo).counter, s.counter) << s.what;
    }
    // The cancelled create is gone; nothing of this reached the journal.
    RecordValue gone;
    std::string why;
    for (int32_t r : {8, 9, 5}) EXPECT_FALSE(DbReadRecord(f.d, 1, r, &gone, &why)) << "record " << r;
    EXPECT_FALSE(DbJournalInStep(f.d));
}

// What another reader of the data file sees (the records and counter committed).
std::string Committed(const HostFixture &f) {
    std::string dump, error;
    EXPECT_TRUE(DumpDatabase(f.db, &dump, &error)) << error;
    return dump;
}

// A transaction the module replays is never committed in part: commits that come due
// while it is open wait for its close, a refusal inside it leaves it to be given up
// whole, and a commit the host asks for while it is still open (EX_Save_loginfo) gives
// it up first, counter and all, however many actions it had.
TEST(HostSelectors, TheModulesTransactionIsCommittedWholeOrNotAtAll) {
    HostFixture f;
    DbSetBatchBound(f.d, 2);
    const std::vector<uint8_t> img = ItemImage(f, "Cup");
    const std::vector<uint8_t> other = ItemImage(f, "Mug");
    ASSERT_EQ(+Perform(f, 1, 1, 5, img).result, 0);
    ASSERT_EQ(+Perform(f, 1, 1, 6, img).result, 0);
    const std::string before = Committed(f);
    EXPECT_NE(before.find("counter 3\n"), std::string::npos) << before;

    struct Step { const char *what; uint8_t kind; int16_t table; int32_t recnum; const std::vector<uint8_t> *image; int16_t result; };
    const std::vector<uint8_t> none;
    const Step inside[] = {
        {"start", 4, 0, 0, &none, 0},
        {"create", 1, 1, 7, &img, 0},
        {"modify", 3, 1, 5, &other, 0},
        {"delete", 2, 1, 6, &none, 0},
        {"create again", 1, 1, 8, &img, 0},
        {"refused: exists already", 1, 1, 7, &img, -48},
    };
    for (const Step &st : inside) {
        EXPECT_EQ(+Perform(f, st.kind, st.table, st.recnum, *st.image, 2).result, st.result) << st.what;
        // Far past the bound, and nothing of the transaction reached the file.
        EXPECT_EQ(Committed(f), before) << st.what;
    }
    // The session sees the transaction's own changes while it is open.
    RecordValue rec;
    std::string why;
    EXPECT_TRUE(DbReadRecord(f.d, 1, 7, &rec, &why)) << why;
    EXPECT_FALSE(DbReadRecord(f.d, 1, 6, &rec, &why));
    EXPECT_EQ(DbJournalInfo(f.d).counter, 7);

    // The module sends nothing more of it and hands the record back: it is given up.
    EXPECT_EQ(+f.Call(kSelSaveLoginfo).result, 0);
    EXPECT_EQ(Committed(f), before);
    EXPECT_EQ(DbJournalInfo(f.d).counter, 3);
    EXPECT_FALSE(DbReadRecord(f.d, 1, 7, &rec, &why));
    EXPECT_TRUE(DbReadRecord(f.d, 1, 6, &rec, &why)) << why;

    // A transaction that closes is committed with the first commit due after its close.
    ASSERT_EQ(+Perform(f, 4, 0, 0, none, 3).result, 0);
    ASSERT_EQ(+Perform(f, 1, 1, 9, img, 3).result, 0);
    ASSERT_EQ(+Perform(f, 3, 1, 5, other, 3).result, 0);
    EXPECT_EQ(Committed(f), before);
    ASSERT_EQ(+Perform(f, 5, 0, 0, none, 3).result, 0);
    const std::string after = Committed(f);
    EXPECT_NE(after.find("counter 5\n"), std::string::npos) << after;
    EXPECT_NE(after.find("record 9 "), std::string::npos) << after;
    EXPECT_NE(after.find("record 5 Name=\"Mug\""), std::string::npos) << after;
}

// Each action of a transaction the module replays is checked when it comes against
// what the transaction did so far, what the session itself made of the record, or what
// the data file held before the session: the refusals are those of an action outside a
// transaction, and the refused transaction, given up, leaves nothing behind. Record 0
// was there before the session opened; 5 and 6 were made by it, 6 deleted again; 9000
// and 2,000,000,000 lie far past the table's numbers when the session opened, the
// second so far that the session asks the data file about records beyond it.
TEST(HostSelectors, TheModulesTransactionIsCheckedAgainstWhatItAndTheSessionDid) {
    struct Op { uint8_t kind; int32_t recnum; };
    struct Case { const char *what; std::vector<Op> inside; int16_t last; };
    const Case cases[] = {
        {"modify, delete, then modify a record from before the session", {{3, 0}, {2, 0}, {3, 0}}, -43},
        {"create a record from before the session", {{3, 5}, {1, 0}}, -48},
        {"create a record the session made", {{1, 5}}, -48},
        {"delete a record the session made and deleted", {{2, 6}}, -43},
        {"create one the session made and deleted, twice", {{1, 6}, {1, 6}}, -48},
        {"create, delete and create a far one again, then create it once more", {{1, 9000}, {2, 9000}, {1, 9000}, {1, 9000}}, -48},
        {"delete past the sparse one", {{2, 2000000001}}, -43},
        {"modify the sparse one, then create it", {{3, 2000000000}, {1, 2000000000}}, -48},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        HostFixture f;
        const std::vector<uint8_t> img = ItemImage(f, "Cup");
        for (const Op &o : std::vector<Op>{{1, 5}, {1, 6}, {2, 6}, {1, 2000000000}})
            ASSERT_EQ(+Perform(f, o.kind, 1, o.recnum, o.kind == 2 ? std::vector<uint8_t>{} : img).result, 0);
        ASSERT_EQ(+f.Call(kSelSaveLoginfo).result, 0);
        const std::string before = Committed(f);
        const int64_t counter = DbJournalInfo(f.d).counter;
        ASSERT_EQ(+Perform(f, 4, 0, 0).result, 0);
        for (size_t i = 0; i < c.inside.size(); ++i) {
            const Op &o = c.inside[i];
            const int16_t want = i + 1 == c.inside.size() ? c.last : 0;
            EXPECT_EQ(+Perform(f, o.kind, 1, o.recnum, o.kind == 2 ? std::vector<uint8_t>{} : img).result, want)
                << "operation " << i;
        }
        // The module sends nothing more of it: given up, counter and all.
        EXPECT_EQ(+f.Call(kSelSaveLoginfo).result, 0);
        EXPECT_EQ(DbJournalInfo(f.d).counter, counter);
        EXPECT_EQ(Committed(f), before);
    }
}

// A long transaction (past the few operations looked through one by one) sees its own
// operations by record, and its commit writes them in order: the data file then holds
// what the same operations outside a transaction give.
TEST(HostSelectors, ALongTransactionOfTheModulesIsWrittenInOrderAtItsCommit) {
    struct Op { uint8_t kind; int32_t recnum; const char *name; int16_t result; };
    std::vector<Op> ops;
    for (int32_t r = 100; r < 140; ++r) ops.push_back({1, r, "Cup", 0});
    ops.push_back({3, 105, "Mug", 0});
    ops.push_back({2, 120, nullptr, 0});
    ops.push_back({3, 120, "Mug", -43});   // refused, and the module would stop: here it goes on
    ops.push_back({1, 120, "Jug", 0});
    ops.push_back({1, 130, "Jug", -48});
    ops.push_back({2, 0, nullptr, 0});
    ops.push_back({3, 139, "Jug", 0});
    auto image = [](HostFixture &f, const Op &o) { return o.name ? ItemImage(f, o.name) : std::vector<uint8_t>{}; };
    std::string a, b;
    {
        HostFixture inside;
        ASSERT_EQ(+Perform(inside, 4, 0, 0).result, 0);
        for (const Op &o : ops)
            EXPECT_EQ(+Perform(inside, o.kind, 1, o.recnum, image(inside, o)).result, o.result) << o.recnum;
        // The session reads the transaction's own state while it is open.
        RecordValue rec;
        std::string why;
        ASSERT_TRUE(DbReadRecord(inside.d, 1, 120, &rec, &why)) << why;
        EXPECT_EQ(rec.fields[0].bytes, "Jug");
        EXPECT_FALSE(DbReadRecord(inside.d, 1, 0, &rec, &why));
        ASSERT_EQ(+Perform(inside, 5, 0, 0).result, 0);
        EXPECT_EQ(+inside.Call(kSelSaveLoginfo).result, 0);
        a = Committed(inside);
    }
    {
        // One session at a time: the engine's entry serves the session begun last.
        HostFixture outside;
        for (const Op &o : ops)
            EXPECT_EQ(+Perform(outside, o.kind, 1, o.recnum, image(outside, o)).result, o.result) << o.recnum;
        EXPECT_EQ(+outside.Call(kSelSaveLoginfo).result, 0);
        b = Committed(outside);
    }
    EXPECT_NE(a.find("record 105 Name=\"Mug\""), std::string::npos) << a;
    EXPECT_EQ(a.find("record 0 "), std::string::npos) << a;
    // Same records and counter (the identity of each fixture's database differs).
    EXPECT_EQ(a.substr(a.find("counter")), b.substr(b.find("counter")));
}

TEST(HostSelectors, FieldTextDecodesOneFieldOfAnImage) {
    HostFixture f;
    const Schema &s = DbSchema(f.d);
    RecordValue r = EmptyRecord(s, s.tables[0]);
    r.fields[0].bytes = "Pen";
    r.fields[1].real = 2.5;
    r.fields[2].integer = 44914;  // 2026-12-20
    r.fields[3].rows.resize(2, EmptyRecord(s, s.subtables[0]));
    std::vector<uint8_t> image;
    std::string error;
    ASSERT_TRUE(EncodeRecord(s, s.tables[0], r, &image, &error)) << error;
    const Handle h = NewHandleFrom(image.data(), static_cast<int32_t>(image.size()));
    ActionRecordHeader hdr = {};
    hdr.kind = 1;
    hdr.tablenum = 1;
    hdr.datalen = static_cast<uint32_t>(image.size());
    const uint32_t token = AddressToToken(&hdr);
    struct Case { int16_t table; int32_t field; int16_t result; const char *text; } cases[] = {
        {1, 1, 0, "Pen"}, {1, 2, 0, "2.5"}, {1, 3, 0, "2026-12-20"}, {1, 4, 0, "<2 rows>"},
        {1, 0, -50, ""}, {1, 5, -50, ""}, {2, 1, -50, ""}, {0, 1, -50, ""},
    };
    for (const Case &c : cases) {
        // The token refers to the header's address, so changing the header in place is enough to
        // send the same Items image under another table number.
        hdr.tablenum = c.table;
        ParamBlock b = {};
        b.routine = h;
        b.value272 = static_cast<int32_t>(token);
        b.value276 = c.field;
        // A stale length is planted in the answer, so the failing cases pass only if the engine
        // itself empties the text.
        b.text[0] = 9;
        HostEngineEntry(kSelFieldText, &b);
        EXPECT_EQ(+(b.result), c.result) << c.table << "/" << c.field;
        EXPECT_EQ(Counted(b.text), c.text) << c.table << "/" << c.field;
    }
    ReleaseToken(token);
    DisposeHandle(h);
}

TEST(HostSelectors, OpenLogTakesOnlyAJournalOfThisDatabaseAtItsCounter) {
    HostFixture f;
    TempDir other;
    std::string error;
    // A journal of another database.
    const uint32_t otherId = 0x0BADu;
    enginetest::WriteText(other / "s.txt", kShop);
    ASSERT_TRUE(CreateDatabase(other / "x", other / "s.txt", &otherId, &error)) << error;
    auto openLog = [&](const std::string &folder, const char *name) {
        ParamBlock b = {};
        CToCountedString(name, b.name, 255);
        b.value272 = VolumeForFolder(folder.c_str());
        // The result starts at 1, so a 0 can only have been written by the engine.
        b.result = 1;
        HostEngineEntry(kSelOpenLog, &b);
        return b.result;
    };
    EXPECT_EQ(openLog(other / "x", "x.journal"), -50);
    EXPECT_EQ(openLog(f.db, "missing.journal"), -43);
    const std::string before = DbJournalPath(f.d);
    // Its own journal, still in step (nothing performed since it was opened).
    std::filesystem::copy_file(before, f.dir / "moved.journal");
    EXPECT_EQ(openLog(f.dir.path, "moved.journal"), 0);
    EXPECT_EQ(std::filesystem::canonical(DbJournalPath(f.d)), std::filesystem::canonical(f.dir / "moved.journal"));
    // Not in step any more once an action moved the counter.
    ASSERT_EQ(+(Perform(f, 2, -1, -1).result), 0);
    EXPECT_EQ(openLog(f.db, "shop.journal"), -50);
    f.Close();
    std::string path;
    ASSERT_TRUE(CurrentJournalPath(f.db, &path, &error));
    EXPECT_EQ(std::filesystem::canonical(path), std::filesystem::canonical(f.dir / "moved.journal"));
}

TEST(HostSelectors, JournalCutBackDuringTheRunIsAppendedToAsItStands) {
    // The fixture's script left kinds 7, 1, 8; this session opened it with a 7.
    HostFixture f;
    const std::string path = DbJournalPath(f.d);
    const enginetest::JFile opened = enginetest::ReadJournal(path);
    ASSERT_EQ(opened.records.back().kind, 7);
    // The module cuts the journal back to just past the create while the run goes on.
    std::vector<uint8_t> bytes = enginetest::ReadBytes(path);
    // The records are 7, 1, 8, 7 at this point. Cutting where the 8 begins keeps the first two and
    // also drops the opening record of the running session.
    const uint32_t cut = opened.records[2].pos;   // where the first session's kind 8 stood
    bytes.resize(cut);
    const uint32_t lastpos = opened.records[1].pos;
    // The header holds the position of the last record at byte 32, high byte first: the shifts are
    // 24, 16, 8 and 0. It has to name the create, now the last record in the file.
    for (int i = 0; i < 4; ++i) bytes[32 + i] = static_cast<uint8_t>(lastpos >> (24 - 8 * i));
    enginetest::WriteText(path, std::string(bytes.begin(), bytes.end()));
    f.Close();
    const enginetest::JFile after = enginetest::ReadJournal(path);
    ASSERT_TRUE(after.ok);
    std::vector<int> kinds;
    for (const auto &r : after.records) kinds.push_back(r.kind);
    EXPECT_EQ(kinds, (std::vector<int>{7, 1, 8}));
    EXPECT_EQ(after.records.back().pos, cut);
    EXPECT_EQ(after.lastpos, cut);
    // The closing record is a bare 24-byte header placed exactly at the cut. An engine that relied
    // on the end it remembered would leave a gap or a different size.
    EXPECT_EQ(enginetest::ReadBytes(path).size(), cut + 24u);
}

TEST(HostSelectors, UnknownSelectorIsRefused) {
    HostFixture f;
    for (int32_t sel : {0, 1, 57, 9999, -1}) EXPECT_NE(+(f.Call(sel).result), 0) << sel;
    // Presetting 7 shows that these calls really store a 0, since the blocks otherwise start
    // zeroed.
    for (int32_t sel : {kSelYield, kSelNewWindow, kSelGetTask})
        EXPECT_EQ(+(f.Call(sel, [] { ParamBlock b = {}; b.result = 7; return b; }()).result), 0) << sel;
}

// ---- replaying a journal module-style ----------------------------------------------

struct Entry {
    int kind;                          // 1..3 single, 5/6 transaction
    std::vector<uint32_t> positions;   // records of the entry, in file order
    int64_t count = 0;                 // record operations it holds
};

// The replay order of the restore module: single operations where they stand, each
// transaction where it closes; transactions left open are cancelled when a process-0
// close was seen, dropped otherwise; records of process 0 are never replayed.
std::vector<Entry> ReplayOrder(const enginetest::JFile &j) {
    std::vector<Entry> out;
    // Open transactions by process number. The map is sorted, so those still open at the end come
    // out in ascending process order.
    std::map<int16_t, Entry> open;
    std::vector<int16_t> openOrder;
    bool globalClose = false;
    for (size_t i = 0; i < j.records.size(); ++i) {
        const enginetest::JRecord &r = j.records[i];
        if ((r.kind == 5 || r.kind == 6) && r.process == 0) globalClose = true;
        if (r.kind < 1 || r.kind > 6 || r.process == 0) {
            // A record outside kinds 1 to 6 still belongs to the span of its process's open
            // transaction. It is not counted, and Replay passes over kinds above 6. Process 0
            // never gets an entry in open.
            if (open.count(r.process)) open[r.process].positions.push_back(static_cast<uint32_t>(i));
            continue;
        }
        auto it = open.find(r.process);
        if (it != open.end()) {
            it->second.positions.push_back(static_cast<uint32_t>(i));
            // Only creates, deletes and modifies count, to match the database's counter. Starts
            // and closes do not move it.
            if (r.kind <= 3) it->second.count++;
            if (r.kind == 5 || r.kind == 6) {
                it->second.kind = r.kind;
                // The entry is placed here, at its close. If process 2 starts, process 1 does a
                // single create and process 2 then closes, the create comes first.
                out.push_back(it->second);
                open.erase(it);
            }
        } else if (r.kind == 4) {
            Entry e;
            e.positions.push_back(static_cast<uint32_t>(i));
            open[r.process] = e;
        } else if (r.kind <= 3) {
            Entry e;
            e.kind = r.kind;
            e.positions.push_back(static_cast<uint32_t>(i));
            e.count = 1;
            out.push_back(e);
        }
    }
    if (globalClose)
        for (auto &kv : open) {
            kv.second.kind = 6;
            out.push_back(kv.second);
        }
    return out;
}

// Sends a journal record as an action of the given kind. When the kind differs from the record's
// own, the record only lends its process, user, stamp and tag to a start or close, and the table,
// record number and length are zero.
ParamBlock Send(const enginetest::JRecord &r, uint8_t kind) {
    ActionRecordHeader h = {};
    h.tag = r.tag;
    h.stamp = r.stamp;
    h.kind = kind;
    h.process = r.process;
    h.user = r.user;
    const bool plain = kind == r.kind;
    h.recnum = plain ? r.recnum : 0;
    h.tablenum = plain ? r.tablenum : 0;
    h.datalen = plain ? static_cast<uint32_t>(r.data.size()) : 0;
    // Only creates and modifies pass an image; a delete is identified by its table and record
    // number.
    const bool withImage = plain && (kind == 1 || kind == 3);
    const Handle image = withImage ? NewHandleFrom(r.data.data(), static_cast<int32_t>(r.data.size())) : 0;
    const uint32_t token = AddressToToken(&h);
    ParamBlock b = {};
    b.routine = image;
    b.value272 = static_cast<int32_t>(token);
    HostEngineEntry(kSelPerformAction, &b);
    ReleaseToken(token);
    DisposeHandle(image);
    return b;
}

// Replays, into the database of `db`, the entries that complete after its counter.
void Replay(const std::string &db, const enginetest::JFile &j) {
    std::string error;
    Database *d = OpenDatabase(db, kSessionHost, 0, &error);
    ASSERT_NE(d, nullptr) << error;
    HostSession *s = HostBegin(d, HostOptions(), &error);
    ASSERT_NE(s, nullptr) << error;
    int64_t running = j.firstop;
    const int64_t held = DbJournalInfo(d).counter;
    for (const Entry &e : ReplayOrder(j)) {
        running += e.count;
        // An entry is skipped or replayed whole, judged by the count at its end. With firstop 0
        // and a held counter of 2, two single operations followed by a transaction of three give
        // 1, 2 and 5: the singles are skipped and the transaction is replayed. Cancelled
        // operations count as well, because the counter keeps them.
        if (running <= held) continue;
        if (e.kind <= 3) {
            ASSERT_EQ(+(Send(j.records[e.positions[0]], static_cast<uint8_t>(e.kind)).result), 0);
            continue;
        }
        ASSERT_EQ(+(Send(j.records[e.positions[0]], 4).result), 0);
        for (uint32_t p : e.positions) {
            const enginetest::JRecord &r = j.records[p];
            // The start has already been sent. Sending another while the transaction is open would
            // cancel it and put the counter back.
            if (r.kind == 4 || r.kind > 6) continue;
            ASSERT_EQ(+(Send(r, static_cast<uint8_t>(r.kind)).result), 0) << "kind " << r.kind;
        }
        // A transaction with its own close was closed in the loop, so this call finds nothing open
        // and must still answer 0. For one left open at the end of the journal this is the cancel
        // itself, built from its last record.
        ASSERT_EQ(+(Send(j.records[e.positions.back()], static_cast<uint8_t>(e.kind)).result), 0);
    }
    EXPECT_TRUE(HostEnd(s, &error)) << error;
    EXPECT_TRUE(CloseDatabase(d, 0, &error)) << error;
}

std::string DumpOf(const std::string &db) {
    std::string text, error;
    EXPECT_TRUE(DumpDatabase(db, &text, &error)) << error;
    return text;
}

TEST(HostReplay, JournalReplayedIntoCopiesGivesTheOriginalsDataAndCounter) {
    TempDir dir;
    const std::string db = dir / "orig";
    std::string error;
    ASSERT_TRUE(CreateDatabase(db, enginetest::DemoStructure(), nullptr, &error)) << error;
    // This copy holds nothing of the workload and needs the whole journal. The copy named middle
    // is taken between the two runs, so its replay must skip what it already holds.
    ASSERT_TRUE(CopyDatabase(db, dir / "empty", &error)) << error;
    WorkloadOptions o;
    o.ops = 1500;
    o.seed = 7;
    o.processes = 5;
    o.txnPercent = 30;
    o.cancelPercent = 35;
    o.batch = 400;
    ASSERT_TRUE(RunWorkload(db, o, nullptr, &error)) << error;
    ASSERT_TRUE(CopyDatabase(db, dir / "middle", &error)) << error;
    o.seed = 8;
    ASSERT_TRUE(RunWorkload(db, o, nullptr, &error)) << error;
    // Then, at the end, what only scripts write: a start of process 0 (never indexed)
    // and a process-0 cancel with two transactions open, which the module finds
    // still open at the end of the journal and cancels.
    ASSERT_TRUE(ApplyScript(db,
                            "raw 4 process=0\nprocess 2\nbegin\ncreate Customers Name=two\n"
                            "process 3\nbegin\ncreate Products Title=three\nprocess 1\n"
                            "create Products Title=single\nprocess 0\ncancel\n",
                            "s", &error))
        << error;
    const std::string original = DumpOf(db);

    std::string journal;
    ASSERT_TRUE(CurrentJournalPath(db, &journal, &error));
    const enginetest::JFile j = enginetest::ReadJournal(journal);
    ASSERT_TRUE(j.ok);
    int cancels = 0;
    for (const Entry &e : ReplayOrder(j)) cancels += e.kind == 6;
    // Guards the test's own worth: without a fair number of cancelled transactions, equal dumps
    // would say little about how cancels are replayed.
    EXPECT_GT(cancels, 10);

    for (const char *copy : {"empty", "middle"}) {
        SCOPED_TRACE(copy);
        // The copy must differ beforehand, or the equality after the replay would prove nothing.
        EXPECT_NE(DumpOf(dir / copy), original);
        Replay(dir / copy, j);
        EXPECT_EQ(DumpOf(dir / copy), original);
    }
}

}  // namespace
