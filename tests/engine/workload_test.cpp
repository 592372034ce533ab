// The random workload: reproducible to the byte, journalled with true counters, and
// covering transactions across processes, cancels included.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "database.h"
#include "engine_fixture.h"
#include "workload.h"

namespace {

using namespace zy;
using enginetest::TempDir;

// What one workload run leaves behind: the database as a text dump, the raw bytes of its journal,
// and the counts the workload reports. Tests compare whole outcomes for equality, or read the
// journal back and check it against the counts.
struct Outcome {
    std::string dump;
    std::vector<uint8_t> journal;
    WorkloadCounts counts;
};

// Creates a database in a folder of its own, runs the workload on it and gathers the outcome. The
// folder, not the database, carries `name`, so two runs in one TempDir stay apart. Failures are
// recorded with EXPECT, so the function still returns an outcome, which may then be partly empty.
Outcome RunOnFreshDatabase(const TempDir &dir, const std::string &name, const WorkloadOptions &o) {
    Outcome out;
    // Same base id and same database name: nothing but the workload may differ.
    const std::string folder = dir / name;
    std::filesystem::create_directory(folder);
    const std::string db = folder + "/shop";
    const uint32_t baseid = 0x5EED0001u;
    std::string error, path;
    EXPECT_TRUE(CreateDatabase(db, enginetest::DemoStructure(), &baseid, &error)) << error;
    EXPECT_TRUE(RunWorkload(db, o, &out.counts, &error)) << error;
    EXPECT_TRUE(DumpDatabase(db, &out.dump, &error)) << error;
    // The path is asked of the database after the run instead of being put together here, so the
    // test does not depend on how journals are named.
    EXPECT_TRUE(CurrentJournalPath(db, &path, &error)) << error;
    out.journal = enginetest::ReadBytes(path);
    return out;
}

// A mix with enough transactions and cancels for 3000 operations to meet each case the tests
// count.
WorkloadOptions Options(uint64_t seed) {
    WorkloadOptions o;
    o.ops = 3000;
    o.seed = seed;
    o.processes = 4;
    o.txnPercent = 25;
    o.cancelPercent = 30;
    return o;
}

TEST(Workload, SameSeedSameDataAndSameJournalBytes) {
    TempDir dir;
    const Outcome a = RunOnFreshDatabase(dir, "a", Options(42));
    const Outcome b = RunOnFreshDatabase(dir, "b", Options(42));
    // The different seed is the counter-check: without it, a workload that ignored its seed would
    // pass the two equalities.
    const Outcome c = RunOnFreshDatabase(dir, "c", Options(43));
    EXPECT_EQ(a.dump, b.dump);
    EXPECT_EQ(a.journal, b.journal);
    EXPECT_NE(a.dump, c.dump);
    EXPECT_NE(a.journal, c.journal);
}

// FNV-1a over bytes: a short fingerprint for a golden value.
uint64_t Fingerprint(const void *data, size_t size) {
    const unsigned char *p = static_cast<const unsigned char *>(data);
    uint64_t h = 0xcbf29ce484222325ull;
    // The byte is mixed in before the multiplication, and the product wraps at 64 bits; the golden
    // values below hold for this order only.
    for (size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
    return h;
}

// The journal and the data a seed gives, as the engine wrote them before its writes were
// batched differently: however the writer goes about its SQLite work, the same seed must
// still give these very bytes.
TEST(Workload, SeedGivesTheJournalBytesItAlwaysGave) {
    TempDir dir;
    // Every option that Options() sets is given its own value here, so changing the common mix
    // does not move the golden values.
    WorkloadOptions o = Options(1);
    o.processes = 3;
    o.txnPercent = 30;
    o.cancelPercent = 20;
    o.ops = 5000;
    const Outcome a = RunOnFreshDatabase(dir, "a", o);
    // The size is checked beside the fingerprint because it tells a journal that grew or shrank
    // from one whose bytes merely changed.
    EXPECT_EQ(a.journal.size(), 534965u);
    EXPECT_EQ(Fingerprint(a.journal.data(), a.journal.size()), 0x4efc386a40278622ull);
    EXPECT_EQ(a.dump.size(), 193604u);
    EXPECT_EQ(Fingerprint(a.dump.data(), a.dump.size()), 0x52cde3bd031915c1ull);
}

TEST(Workload, JournalCountsEveryRecordOperationAndEveryTransactionCloses) {
    TempDir dir;
    const Outcome a = RunOnFreshDatabase(dir, "a", Options(5));
    // `ops` counts record operations alone; begins, commits and cancels come on top of the 3000.
    EXPECT_EQ(a.counts.creates + a.counts.modifies + a.counts.deletes, 3000u);
    EXPECT_GT(a.counts.modifies, 0u);
    EXPECT_GT(a.counts.deletes, 0u);
    EXPECT_GT(a.counts.cancels, 0u);
    EXPECT_GT(a.counts.commits, 0u);
    EXPECT_EQ(a.counts.begins, a.counts.commits + a.counts.cancels);

    const std::string path = dir / "a.journal";
    // ReadJournal takes a path, so the bytes kept in the outcome are written to a file again.
    enginetest::WriteText(path, std::string(a.journal.begin(), a.journal.end()));
    const enginetest::JFile j = enginetest::ReadJournal(path);
    ASSERT_TRUE(j.ok);
    int64_t recordOps = 0;
    // Open transactions for each process. Transactions of different processes may overlap in the
    // journal, so one common counter would report nesting where there is none.
    std::map<int16_t, int> open;
    std::set<int16_t> processes;
    int flushes = 0;
    for (const auto &r : j.records) {
        // Kinds 1 to 3 are the record operations, 4 opens a transaction, and 5 and 6 close one.
        if (r.kind >= 1 && r.kind <= 3) recordOps++;
        if (r.kind >= 1 && r.kind <= 6) processes.insert(r.process);
        if (r.kind == 4) {
            // The comparison sees the value before the increment: 0 means that this process had
            // nothing open. A process met for the first time starts at 0 in the map.
            EXPECT_EQ(open[r.process]++, 0) << "nested begin at " << r.pos;
        }
        if (r.kind == 5 || r.kind == 6) {
            // Again the value before the change: it must be 1, so a close has exactly one begin to
            // answer.
            EXPECT_EQ(open[r.process]--, 1) << "close without begin at " << r.pos;
        }
        flushes += r.kind == 9;
    }
    for (const auto &kv : open) EXPECT_EQ(kv.second, 0) << "process " << kv.first << " left open";
    EXPECT_EQ(recordOps, 3000);
    // The header's counters must cover the same 3000 operations as the records do; neither is
    // derived from the other in this test.
    EXPECT_EQ(j.lastop - j.firstop, 3000);
    EXPECT_EQ(j.opcount, 3000u);
    EXPECT_EQ(processes.size(), 4u);
    EXPECT_EQ(flushes, 3);   // every 1,000 operations
    // The header points to the last record, which is of kind 8 once the run has closed the
    // journal.
    EXPECT_EQ(j.lastpos, j.records.back().pos);
    EXPECT_EQ(j.records.back().kind, 8);
    EXPECT_NE(a.dump.find("counter 3000\n"), std::string::npos);
    // Stamps follow the simulated clock: never backwards.
    for (size_t i = 1; i < j.records.size(); ++i)
        EXPECT_GE(j.records[i].stamp, j.records[i - 1].stamp) << i;
}

TEST(Workload, SecondRunContinuesTheSameJournal) {
    TempDir dir;
    const std::string db = dir / "shop";
    std::string error, path;
    // No fixed base id is needed here, because no bytes are compared between databases.
    ASSERT_TRUE(CreateDatabase(db, enginetest::DemoStructure(), nullptr, &error)) << error;
    WorkloadOptions o = Options(1);
    o.ops = 500;
    ASSERT_TRUE(RunWorkload(db, o, nullptr, &error)) << error;
    ASSERT_TRUE(RunWorkload(db, o, nullptr, &error)) << error;
    ASSERT_TRUE(CurrentJournalPath(db, &path, &error));
    const enginetest::JFile j = enginetest::ReadJournal(path);
    // The second run goes on counting where the first stopped: 500 + 500 = 1000.
    EXPECT_EQ(j.lastop, 1000);
    int opens = 0;
    // Each run adds one record of kind 7, so two of them in one file show that the second run
    // appended to the journal and did not start another.
    for (const auto &r : j.records) opens += r.kind == 7;
    EXPECT_EQ(opens, 2);
    std::string dump;
    ASSERT_TRUE(DumpDatabase(db, &dump, &error));
    EXPECT_NE(dump.find("counter 1000\n"), std::string::npos);
}

}  // namespace
