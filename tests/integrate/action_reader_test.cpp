// The integration's reading of actions through its own buffer: every header and image
// as the file holds it whatever the buffer's size and the order of the reads (a walk
// forward, a transaction's records read again from its start), images larger than the
// buffer, a file cut under the run, and a failed read.
#include <gtest/gtest.h>

#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "zp_fault.h"
#include "zp_files.h"
#include "zp_memory.h"
#include "base/strings.h"
#include "integrate/integrate.h"

#include "support/recorder.h"
#include "support/temp_dir.h"

namespace {

struct Written {
    uint32_t pos;
    headerrec h;
    std::vector<unsigned char> image;   // kinds 1 and 3
};

void Put32(std::vector<unsigned char> &b, uint32_t v)
{
    for (int i = 3; i >= 0; i--)
        b.push_back((unsigned char)(v >> (8 * i)));
}
void Put16(std::vector<unsigned char> &b, uint16_t v)
{
    b.push_back((unsigned char)(v >> 8));
    b.push_back((unsigned char)v);
}

class ActionReading : public ::testing::Test {
protected:
    zytest::TempDir temp{"zy_action_reader"};
    std::string path = temp.path + "/j.journal";
    std::vector<Written> records;
    uint32_t length = 0;
    int16_t ref = 0;

    // A journal header, then records of every kind the integration reads, with images
    // of lengths around the buffers' sizes below (one far larger than most), each
    // image's bytes telling its record and place apart.
    void SetUp() override
    {
        records.clear();
        std::vector<unsigned char> bytes(kJournalHeaderSize, 0);
        const uint32_t lengths[] = {0, 1, 23, 40, 47, 48, 49, 75, 200, 5000, 333, 3, 4096, 60};
        const uint8_t kinds[] = {RecordOp1, RecordOp2, StartTrans, RecordOp3, CommitTrans};
        for (int i = 0; i < 60; i++) {
            Written w;
            w.pos = (uint32_t)bytes.size();
            w.h = headerrec{};
            w.h.tag = i % 7 == 0 ? kTagWide : kTagNarrow;
            w.h.stamp = 0x12340000u + (uint32_t)i;
            w.h.kind = kinds[i % 5];
            w.h.process = (int16_t)(i % 3 + 1);
            w.h.user = (int16_t)(i * 7);
            w.h.recnum = i * 1000 - 5;
            w.h.tablenum = (int16_t)(i % 4 + 1);
            const bool imaged = w.h.kind == RecordOp1 || w.h.kind == RecordOp3;
            w.h.datalen = imaged ? lengths[i % 14] : 0;
            Put32(bytes, w.h.tag);
            Put32(bytes, w.h.stamp);
            bytes.push_back(w.h.kind);
            bytes.push_back(0);
            Put16(bytes, (uint16_t)w.h.process);
            Put16(bytes, (uint16_t)w.h.user);
            Put32(bytes, (uint32_t)w.h.recnum);
            Put16(bytes, (uint16_t)w.h.tablenum);
            Put32(bytes, w.h.datalen);
            for (uint32_t k = 0; k < w.h.datalen; k++)
                w.image.push_back((unsigned char)(i * 31 + k * 7 + k / 256));
            bytes.insert(bytes.end(), w.image.begin(), w.image.end());
            records.push_back(w);
        }
        length = (uint32_t)bytes.size();
        FILE *f = fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
        fclose(f);
        unsigned char name[64];
        CToCountedString("j.journal", name, 63);
        ASSERT_EQ(FSOpen(name, VolumeForFolder(temp.path.c_str()), &ref), noErr);
    }
    void TearDown() override
    {
        DisarmFaults();
        if (ref != 0)
            FSClose(ref);
    }

    // The action read at record i must be the record as written.
    void ExpectRecord(ActionReader *r, size_t i)
    {
        const Written &w = records[i];
        SCOPED_TRACE("record " + std::to_string(i));
        JournalAction a;
        ASSERT_EQ(ReadJournalAction(r, w.pos, &a), noErr);
        EXPECT_EQ(memcmp(&a.header, &w.h, sizeof w.h), 0);
        if (w.h.kind != RecordOp1 && w.h.kind != RecordOp3) {
            EXPECT_EQ(a.image, 0u);
            return;
        }
        ASSERT_NE(a.image, 0u);
        ASSERT_EQ(GetHandleSize(a.image), (int32_t)w.h.datalen);
        if (!w.image.empty()) {
            EXPECT_EQ(memcmp(HDeref(a.image), w.image.data(), w.image.size()), 0);
        }
    }
};

TEST_F(ActionReading, EveryRecordReadsAsWrittenWhateverTheBufferAndTheOrder)
{
    // No buffer, buffers smaller than a header and an image, than many images, and the
    // integration's own; and the orders an integration reads in.
    const uint32_t sizes[] = {0, 64, 100, 333, 4096, kActionBufferSize};
    std::vector<size_t> forward, backward, transactions;
    for (size_t i = 0; i < records.size(); i++) {
        forward.push_back(i);
        backward.push_back(records.size() - 1 - i);
        // Every fifth record closes a transaction that is read again from its start,
        // up to twenty records back.
        transactions.push_back(i);
        if (i % 5 == 4)
            for (size_t k = i >= 20 ? i - 20 : 0; k <= i; k++)
                transactions.push_back(k);
    }
    for (uint32_t size : sizes) {
        for (const std::vector<size_t> *order : {&forward, &backward, &transactions}) {
            SCOPED_TRACE("buffer " + std::to_string(size) + ", order " + std::to_string(order - &forward));
            ActionReader r;
            OpenActionReader(&r, ref, length, size);
            EXPECT_EQ(r.bytes != nullptr, size != 0);
            for (size_t i : *order)
                ASSERT_NO_FATAL_FAILURE(ExpectRecord(&r, i));
            CloseActionReader(&r);
            EXPECT_EQ(r.image, 0u);
            EXPECT_EQ(r.bytes, nullptr);
        }
    }
}

// Another program cuts the journal while the run reads it: a record the buffer does not
// hold reads as ended where the file now ends, header and image alike, and nothing of
// a cut record is handed on.
TEST_F(ActionReading, AJournalCutUnderTheRunReadsAsEndedPastWhatTheBufferHolds)
{
    // The record whose image the cut goes through, well past the first buffer's reach.
    size_t cut = 0;
    for (size_t i = 30; i < records.size() && cut == 0; i++)
        if (records[i].h.datalen > 10)
            cut = i;
    ASSERT_NE(cut, 0u);
    const uint32_t at = records[cut].pos + kRecordHeaderSize + records[cut].h.datalen / 2;
    for (uint32_t size : {0u, 256u, 4096u}) {
        SCOPED_TRACE("buffer " + std::to_string(size));
        ActionReader r;
        OpenActionReader(&r, ref, length, size);
        ASSERT_NO_FATAL_FAILURE(ExpectRecord(&r, 0));
        ASSERT_EQ(truncate(path.c_str(), at), 0);
        zytest::DebugCapture debug;
        JournalAction a;
        EXPECT_EQ(ReadJournalAction(&r, records[cut].pos, &a), eofErr);
        EXPECT_EQ(a.image, 0u);
        EXPECT_TRUE(debug.Has("FileRead:-39")) << debug.DebugText();
        // A header past the new end is cleared: nobody can take it for a record.
        EXPECT_EQ(ReadJournalAction(&r, records[cut + 1].pos, &a), eofErr);
        EXPECT_EQ(a.header.tag, 0u);
        EXPECT_EQ(a.image, 0u);
        // What lies before the cut still reads as written.
        ASSERT_NO_FATAL_FAILURE(ExpectRecord(&r, cut - 1));
        CloseActionReader(&r);
        // The journal written again whole for the next buffer.
        TearDown();
        SetUp();
    }
}

// A read that fails gives its status and a cleared header; the buffer keeps nothing of
// it, so the next read of the same place goes to the file again and succeeds.
TEST_F(ActionReading, AFailedReadIsToldAndTheNextReadGoesToTheFileAgain)
{
    for (uint32_t size : {0u, 256u, (uint32_t)kActionBufferSize}) {
        SCOPED_TRACE("buffer " + std::to_string(size));
        ActionReader r;
        OpenActionReader(&r, ref, length, size);
        ArmFault(kFaultRead, 0, ioErr, false);
        zytest::DebugCapture debug;
        JournalAction a;
        EXPECT_EQ(ReadJournalAction(&r, records[3].pos, &a), ioErr);
        EXPECT_EQ(FaultHits(kFaultRead), 1);
        EXPECT_EQ(a.header.tag, 0u);
        EXPECT_EQ(a.image, 0u);
        EXPECT_TRUE(debug.Has("FileRead:-36")) << debug.DebugText();
        DisarmFaults();
        ASSERT_NO_FATAL_FAILURE(ExpectRecord(&r, 3));
        ASSERT_NO_FATAL_FAILURE(ExpectRecord(&r, 4));
        CloseActionReader(&r);
    }
}

}  // namespace
