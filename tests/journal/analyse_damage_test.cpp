// Damaged journals and failing resources: every one must end the analysis with a
// verdict (alert 202, or the fitting one), never a crash or a hang, and a refused or
// failed analysis leaves no index behind.
#include "analyse_fixture.h"

#include <random>

using namespace an;

namespace {

class AnalyseDamage : public AnalyseTest {
protected:
    void Reset()
    {
        TearDown();
        SetUp();
        seen = Seen();
    }
    bool Saw(int alert) const
    {
        for (int a : seen.Alerts())
            if (a == alert)
                return true;
        return false;
    }
    // What every outcome must leave: an index only with true, and a sane one.
    void ExpectConsistent(bool ok, uint32_t fileSize)
    {
        if (!ok) {
            EXPECT_EQ(ctx.opindex, 0u);
            EXPECT_EQ(ctx.entrycount, 0);
            return;
        }
        ASSERT_NE(ctx.opindex, 0u);
        ASSERT_LE((int64_t)ctx.entrycount * kEntrySize, GetHandleSize(ctx.opindex));
        EXPECT_EQ(ctx.selection, ctx.entrycount - 1);
        EXPECT_GE(ctx.lastdone, -1);
        EXPECT_LT(ctx.lastdone, ctx.entrycount);
        for (int32_t i = 0; i < ctx.entrycount; i++) {
            OperationEntry e = Entry(i);
            if (e.kind >= 1 && e.kind <= 3) {
                EXPECT_GE(uint32_t(e.where), 36u);
                EXPECT_LT(uint32_t(e.where), fileSize);
            } else if (e.where != 0) {
                TransRecord tr;
                ASSERT_TRUE(GetTransRecord(ctx.transactions, e.where, &tr));
                TransPositions c;
                ASSERT_TRUE(TransPositionsBegin(ctx.transactions, e.where, &c));
                uint32_t at = 0, n = 0;
                while (NextTransPosition(&c, &at)) {
                    EXPECT_LT(at, fileSize);
                    n++;
                }
                EXPECT_EQ(n, tr.npos);
                EXPECT_LT(tr.pos, fileSize);
            }
        }
    }
};

const std::vector<R> kSmall = {{4, 1}, {1, 1, 3}, {5, 1}, {1, 2, 4}};

TEST_F(AnalyseDamage, EveryTruncationOfASmallJournal)
{
    Journal j = WriteJournal(File("full.journal"), kSmall);
    jt::Bytes full = ReadBytes(j.path);
    const uint32_t lastpos = j.header.lastpos;
    for (uint32_t len = 0; len < full.size(); len++) {
        SCOPED_TRACE(len);
        Reset();
        WriteBytes(File(), jt::Bytes(full.begin(), full.begin() + len));
        bool ok = Analyse(File(), {0xBA5E, 0, 1});
        if (len < 36) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(seen.Alerts(), std::vector<int>{207});
            continue;
        }
        // lastpos beyond the file becomes the end of file - 10; every record that
        // starts at or before it must lie whole in the file.
        uint32_t limit = lastpos > len ? len - 10 : lastpos;
        bool whole = true;
        for (size_t r = 0; r < j.at.size(); r++) {
            uint32_t end = r + 1 < j.at.size() ? j.at[r + 1] : (uint32_t)full.size();
            if (j.at[r] <= limit && end > len)
                whole = false;
        }
        EXPECT_EQ(ok, whole);
        EXPECT_EQ(Saw(202), !whole);
        ExpectConsistent(ok, len);
    }
}

TEST_F(AnalyseDamage, DataLengthPastTheEndOrWrapping)
{
    // Each runs past the end of the file; the last three would turn into a move
    // backwards, or a next start beyond 2^32 or back onto the record, if taken as
    // signed or wrapped.
    struct {
        uint32_t datalen;
        const char *debug;
    } cases[] = {
        {0x7FFFFFFFu, "avance:-39"},
        {0x80000000u, "avance:-39"},
        {0xFFFFFFF0u, "avance:-39"},
        {0xFFFFFFE8u, "avance:-39"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.datalen);
        Reset();
        Journal j = WriteJournal(File(), kSmall);
        PatchBE32(File(), j.at[2] + 20, c.datalen);
        EXPECT_FALSE(Analyse(File(), {0xBA5E, 0, 1}));
        EXPECT_TRUE(Saw(202));
        EXPECT_TRUE(seen.Has(c.debug));
        ExpectConsistent(false, 0);
    }
}

TEST_F(AnalyseDamage, BadTags)
{
    struct {
        const char *name;
        bool ok;
        bool tagIncorrect;   // "Tag incorrect !" written
    } cases[] = {
        {"first record moved to 72", true, false},
        {"nothing valid at 36 or 72", false, false},
        {"a later record", false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        Journal j = WriteJournal(File(), {{1, 1}, {2, 1}});
        jt::Bytes b = ReadBytes(File());
        uint32_t shift = 0;
        if (c.ok) {
            // 36 bytes that carry no tag, before the records.
            b.insert(b.begin() + 36, 36, 0);
            shift = 36;
            jt::PutBE32(b, 32, j.header.lastpos + shift);
        } else if (!c.tagIncorrect) {
            jt::PutBE32(b, 36, 0);
        } else {
            jt::PutBE32(b, j.at[2], 0x04049989u);
        }
        WriteBytes(File(), b);
        bool ok = Analyse(File(), {0xBA5E, 0, 1});
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(seen.Has("Tag incorrect !"), c.tagIncorrect);
        if (c.ok) {
            EXPECT_EQ(Kinds(), (std::vector<int16_t>{1, 2}));
            EXPECT_EQ(Where(0), j.at[1] + shift);
            EXPECT_EQ(Where(1), j.at[2] + shift);
        } else {
            EXPECT_EQ(seen.Alerts(), std::vector<int>{202});
        }
        ExpectConsistent(ok, (uint32_t)b.size());
    }
}

TEST_F(AnalyseDamage, StructureDescriptionWithAbsurdCounts)
{
    // Wide layout: table count at 24 of the record, the first table's field count
    // after its 32-byte name.
    for (uint32_t at : {24u, 24u + 2 + 32}) {
        SCOPED_TRACE(at);
        Reset();
        Journal j = WriteJournal(File(), kSmall);
        jt::Bytes b = ReadBytes(File());
        jt::PutBE16(b, j.at[0] + at, 0xFFFF);
        WriteBytes(File(), b);
        EXPECT_FALSE(Analyse(File(), {0xBA5E, 0, 1}));
        EXPECT_TRUE(seen.Has("structure description bad"));
        EXPECT_EQ(seen.Alerts(), std::vector<int>{202});
        ExpectConsistent(false, 0);
    }
}

TEST_F(AnalyseDamage, AlertTwoHundredTwoNamesWhatFailedAndWhere)
{
    // Each damage stops the walk at one record; the alert's text says what and at
    // which byte, and the transaction the walk left open is not reported on top. A
    // length past the end is a cut when the file ends before the last record its
    // header names, and damage when the file holds the records that follow.
    const std::vector<R> records = {{4, 1}, {1, 1, 3}, {1, 2, 4}, {5, 1}};
    const std::string cut = "The journal ends inside the record at byte ";
    const std::string record = "The record at byte ";
    struct Case {
        const char *name;
        size_t record;       // the record the walk stops at (index in j.at)
        std::string lead;    // the text before the byte
        const char *says;    // the text after "... byte N"
    } cases[] = {
        {"cut inside a record", 3, cut, ": it was cut short."},
        {"data running past the end of a cut journal", 2, cut, ": it was cut short."},
        {"data running past the end, records after it", 2, record,
         " gives a length that runs past the end of the journal, though records follow it: the journal is damaged "
         "there."},
        {"a bad tag", 3, record, " has a bad tag: the journal is damaged there."},
        {"a damaged structure description", 0, "The structure description at byte ", " is damaged."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        Journal j = WriteJournal(File(), records);
        jt::Bytes b = ReadBytes(File());
        const std::string name = c.name;
        if (name == "cut inside a record") {
            b.resize(j.at[3] + 10);
        } else if (name == "data running past the end of a cut journal") {
            jt::PutBE32(b, j.at[2] + 20, 0x7FFFFFFFu);
            b.resize(j.at[3] + 10);
        } else if (name == "data running past the end, records after it") {
            jt::PutBE32(b, j.at[2] + 20, 0x7FFFFFFFu);
        } else if (name == "a bad tag") {
            jt::PutBE32(b, j.at[3], 0x04049989u);
        } else {
            jt::PutBE16(b, j.at[0] + 24, 0xFFFF);
        }
        WriteBytes(File(), b);
        EXPECT_FALSE(Analyse(File(), {0xBA5E, 0, 1}));
        ASSERT_EQ(seen.Alerts(), std::vector<int>{202});
        EXPECT_EQ(seen.Texts()[0], c.lead + std::to_string(j.at[c.record]) + c.says);
        ExpectConsistent(false, 0);
    }
}

TEST_F(AnalyseDamage, RandomBytesAfterAValidHeader)
{
    Journal j = WriteJournal(File("full.journal"), kSmall);
    jt::Bytes header = ReadBytes(j.path);
    header.resize(36);
    for (uint32_t seed = 1; seed <= 150; seed++) {
        SCOPED_TRACE(seed);
        Reset();
        std::mt19937 rng(seed);
        jt::Bytes b = header;
        if (seed % 2) {
            // Plain noise.
            for (int i = 0; i < 1500; i++)
                b.push_back((uint8_t)rng());
        } else {
            // Records with valid tags and random contents: kinds, processes, lengths
            // and structure descriptions of noise.
            for (int r = 0; r < 40; r++) {
                jt::Rec rec;
                rec.tag = rng() % 2 ? kTagWide : kTagNarrow;
                rec.kind = (uint8_t)(rng() % 15);
                rec.process = (int16_t)(rng() % 4);
                rec.datalen = rng() % 8 == 0 ? (uint32_t)rng() : (uint32_t)(rng() % 48);   // mt19937 draws 32 bits
                uint32_t keep = rec.datalen;
                rec.datalen = rec.datalen > 48 ? 0 : rec.datalen;
                uint32_t at = jt::AddRecord(b, rec);
                jt::PutBE32(b, at + 20, keep);
                for (int i = 0; i < 8; i++)
                    b.push_back((uint8_t)rng());
            }
        }
        jt::PutBE32(b, 32, (uint32_t)b.size() - 1 - rng() % 64);
        WriteBytes(File(), b);
        bool ok = Analyse(File(), {0xBA5E, 0, 1});
        ExpectConsistent(ok, (uint32_t)b.size());
        EXPECT_EQ(Saw(202), !ok);
    }
}

TEST_F(AnalyseDamage, FailingAllocationsAndReads)
{
    // A journal that makes every kind of block: the index, open-transaction rows,
    // TransRecords and their positions, table names, shown fields.
    const std::vector<R> busy = {{4, 1}, {1, 1}, {4, 2}, {3, 2}, {1, 3}, {3, 1}, {5, 1}, {2, 2}, {6, 2}, {4, 3}};
    for (FaultKind kind : {kFaultAlloc, kFaultRead}) {
        bool reachedEnd = false;
        for (int32_t after = 0; after < 400 && !reachedEnd; after++) {
            SCOPED_TRACE(testing::Message() << "kind " << kind << " after " << after);
            Reset();
            WriteJournal(File(), busy);
            beforeRun = [kind, after] { ArmFault(kind, after, kind == kFaultAlloc ? memFullErr : ioErr, false); };
            bool ok = Analyse(File(), {0xBA5E, 0, 1});
            beforeRun = nullptr;
            reachedEnd = faultHits[kind] == 0;
            if (reachedEnd) {
                EXPECT_TRUE(ok);
                EXPECT_EQ(ctx.entrycount, 3);   // T1, then T2; T3 is dropped
            } else if (!ok) {
                EXPECT_TRUE(Saw(202) || Saw(207) || Saw(215));
                // What alert 202 names follows the fault: memory, or a read (the layer
                // reports a read whose buffer it cannot allocate as a failed read).
                for (size_t a = 0; a < seen.Alerts().size(); a++) {
                    const std::string &t = seen.shown[a].text;
                    if (seen.Alerts()[a] != 202 || t.empty())
                        continue;
                    const bool memory = t.rfind("Memory ran out at the record at byte ", 0) == 0;
                    const bool read = t.rfind("The record at byte ", 0) == 0 &&
                                      t.find(" could not be read.") != std::string::npos;
                    EXPECT_TRUE(kind == kFaultAlloc ? memory || read : read) << t;
                }
            }
            ExpectConsistent(ok, 100000);
        }
        EXPECT_TRUE(reachedEnd);
    }
}

}  // namespace
