// Reads through the layer's read windows: interleavings of reads, mark moves, writes and
// changes of length on three references of one file (a writer, a reader, a reader under
// another name) checked step by step against a plain model of the file's bytes; files
// changed outside the layer; injected read failures; reads near 4 GiB; and how many
// system calls a walk of small reads costs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "zp_fault.h"
#include "zp_files.h"

#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// The sizes the cases aim at: the most a window holds and the step its edges fall on.
// Other sizes must pass as well.
constexpr int32_t kWin = 64 * 1024;
constexpr int32_t kStep = 4 * 1024;

struct Name {
    unsigned char s[256];
    explicit Name(const std::string &bytes) {
        s[0] = (unsigned char)bytes.size();
        memcpy(s + 1, bytes.data(), bytes.size());
    }
    operator ConstStringPtr() const { return s; }
};

// Bytes that differ from their neighbours and from the same offset in the next window,
// so a read from the wrong place shows.
std::string Pattern(size_t n, unsigned salt) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; i++) s[i] = (char)((i * 131u + i / 251u + salt * 77u) & 0xFF);
    return s;
}

enum OpKind { kRead, kSeek, kWrite, kCut, kLength };
enum { W = 0, R = 1, L = 2 };   // writer, reader, reader through the other name

struct Op {
    OpKind kind;
    int who;
    int16_t mode;   // kSeek
    int32_t value;  // kRead, kWrite: count; kSeek: offset; kCut: length
};

Op Read(int who, int32_t n) { return {kRead, who, 0, n}; }
Op Seek(int who, int16_t mode, int32_t offset) { return {kSeek, who, mode, offset}; }
Op Write(int32_t n) { return {kWrite, W, 0, n}; }
Op Cut(uint32_t length) { return {kCut, W, 0, (int32_t)length}; }
Op Length(int who) { return {kLength, who, 0, 0}; }

// The file as the layer must show it: its bytes and one mark per reference.
struct Model {
    std::string bytes;
    uint32_t mark[3] = {0, 0, 0};
};

class BufferedFilesTest : public ::testing::Test {
protected:
    zytest::TempDir temp{"zy-filebuf"};   // removed after TearDown
    const std::string dir = temp.path;
    int16_t vref = 0;
    int16_t ref[3] = {0, 0, 0};
    unsigned writes = 0;

    void SetUp() override {
        vref = VolumeForFolder(dir.c_str());
        ASSERT_NE(vref, INT16_MIN);
    }
    void TearDown() override {
        CloseAll();
        DisarmFaults();
    }
    void CloseAll() {
        for (int16_t &r : ref)
            if (r > 0) {
                EXPECT_EQ(FSClose(r), noErr);
                r = 0;
            }
    }
    std::string ReadFile(const std::string &name) {
        std::ifstream in(dir + "/" + name, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    void OpenAll(const std::string &content) {
        std::ofstream(dir + "/f", std::ios::binary) << content;
        ASSERT_EQ(link((dir + "/f").c_str(), (dir + "/alias").c_str()), 0);
        ASSERT_EQ(HOpen(vref, 0, Name("f"), fsRdWrPerm, &ref[W]), noErr);
        ASSERT_EQ(HOpen(vref, 0, Name("f"), fsRdPerm, &ref[R]), noErr);
        ASSERT_EQ(HOpen(vref, 0, Name("alias"), fsRdPerm, &ref[L]), noErr);
    }

    // One step on the layer and on the model; false when they differ (the failure is
    // already reported with the step's description).
    bool Step(Model &m, const Op &op, const std::string &where) {
        SCOPED_TRACE(where);
        int16_t r = ref[op.who];
        uint32_t &mark = m.mark[op.who];
        const uint32_t len = (uint32_t)m.bytes.size();
        switch (op.kind) {
            case kRead: {
                uint32_t avail = mark >= len ? 0 : len - mark;
                uint32_t expect = std::min<uint32_t>((uint32_t)op.value, avail);
                std::string got((size_t)op.value + 1, '\x5A');
                int32_t n = op.value;
                OSErr status = FSRead(r, &n, &got[0]);
                OSErr want = expect < (uint32_t)op.value ? eofErr : noErr;
                EXPECT_EQ(status, want);
                EXPECT_EQ(n, (int32_t)expect);
                if (status != want || n != (int32_t)expect) return false;
                bool same = expect == 0 || got.compare(0, expect, m.bytes, mark, expect) == 0;
                EXPECT_TRUE(same) << "bytes read differ";
                EXPECT_EQ(got[expect], '\x5A') << "written past the count";
                if (!same) return false;
                mark += expect;
                break;
            }
            case kSeek: {
                int64_t base = op.mode == fsFromStart ? 0 : op.mode == fsFromLEOF ? len : mark;
                int64_t target = base + op.value;
                OSErr expect = noErr;
                if (target < 0)
                    expect = posErr;
                else if (target > (int64_t)len) {
                    expect = eofErr;
                    mark = len;
                } else
                    mark = (uint32_t)target;
                OSErr status = SetFPos(r, op.mode, op.value);
                EXPECT_EQ(status, expect);
                if (status != expect) return false;
                break;
            }
            case kWrite: {
                std::string data = Pattern((size_t)op.value, 100 + ++writes);
                int32_t n = op.value;
                OSErr status = FSWrite(r, &n, data.data());
                EXPECT_EQ(status, noErr);
                EXPECT_EQ(n, op.value);
                if (status != noErr || n != op.value) return false;
                if (mark > len) m.bytes.resize(mark, '\0');
                m.bytes.replace(mark, std::min<size_t>(data.size(), m.bytes.size() - mark), data);
                mark += (uint32_t)op.value;
                break;
            }
            case kCut: {
                OSErr status = SetEOF(r, (uint32_t)op.value);
                EXPECT_EQ(status, noErr);
                if (status != noErr) return false;
                m.bytes.resize((size_t)(uint32_t)op.value, '\0');
                if (mark > (uint32_t)op.value) mark = (uint32_t)op.value;
                break;
            }
            case kLength: {
                uint32_t eof = 0;
                EXPECT_EQ(GetEOF(r, &eof), noErr);
                EXPECT_EQ(eof, len);
                if (eof != len) return false;
                break;
            }
        }
        for (int i = 0; i < 3; i++) {
            uint32_t pos = 0;
            EXPECT_EQ(GetFPos(ref[i], &pos), noErr);
            EXPECT_EQ(pos, m.mark[i]) << "mark of reference " << i;
            if (pos != m.mark[i]) return false;
        }
        return true;
    }

    void Run(const std::string &content, const std::vector<Op> &ops, const std::string &name) {
        OpenAll(content);
        Model m;
        m.bytes = content;
        for (size_t i = 0; i < ops.size(); i++)
            if (!Step(m, ops[i], name + ", step " + std::to_string(i))) break;
        CloseAll();
        EXPECT_TRUE(ReadFile("f") == m.bytes) << name << ": the file on disk differs";
    }
};

TEST_F(BufferedFilesTest, InterleavingsMatchAPlainModel) {
    struct Case {
        const char *name;
        size_t size;
        std::vector<Op> ops;
    };
    const Case cases[] = {
        {"the walk: header reads and moves past data, across windows", 3 * kWin + 100,
         {Seek(R, fsFromStart, kWin - 30), Read(R, 24), Seek(R, fsFromMark, 5), Read(R, 24),
          Seek(R, fsFromMark, 13), Read(R, 24), Seek(R, fsFromStart, 2 * kWin - 1), Read(R, 2),
          Seek(R, fsFromMark, -3), Read(R, 24), Seek(R, fsFromStart, 10), Read(R, 24)}},
        {"reads straddling the edges of a growing window", 3 * kWin,
         {Read(R, 24), Seek(R, fsFromStart, kStep - 3), Read(R, 24), Seek(R, fsFromStart, 3 * kStep - 1),
          Read(R, 2), Seek(R, fsFromMark, kStep), Read(R, 24), Seek(R, fsFromStart, 7 * kStep + 5), Read(R, 2 * kStep),
          Seek(R, fsFromStart, 15 * kStep - 12), Read(R, 24), Seek(R, fsFromStart, 2 * kStep), Read(R, 24)}},
        {"reads straddling a window edge and larger than a window", 3 * kWin + 100,
         {Seek(R, fsFromStart, kWin - 1), Read(R, 2), Read(R, kWin), Read(R, kWin + 7),
          Seek(R, fsFromStart, 5), Read(R, 3 * kWin), Read(R, 1000), Seek(R, fsFromStart, 0),
          Read(R, 3 * kWin + 100)}},
        {"reads past the end of the file", kWin + 50,
         {Seek(R, fsFromLEOF, -10), Read(R, 24), Read(R, 24), Read(R, 0), Seek(R, fsFromStart, kWin + 51),
          Read(R, 1), Seek(R, fsFromMark, -60), Read(R, 2 * kWin)}},
        {"SetEOF shrinking under a buffered window", 2 * kWin,
         {Seek(R, fsFromStart, 1000), Read(R, 24), Seek(L, fsFromStart, 1500), Read(L, 10), Cut(1200),
          Seek(R, fsFromStart, 1100), Read(R, 200), Seek(R, fsFromStart, 1201), Read(L, 5),
          Seek(L, fsFromMark, 0), Length(R)}},
        {"SetEOF shrinking below a reference's mark, then growing with zeros", 2 * kWin,
         {Seek(R, fsFromStart, kWin + 500), Read(R, 24), Cut(kWin + 100), Read(R, 4), Seek(R, fsFromMark, 0),
          Seek(R, fsFromStart, kWin + 50), Read(R, 24), Cut(kWin + 9000), Seek(R, fsFromStart, kWin + 90),
          Read(R, 100), Length(L)}},
        {"a write through the writer seen by both readers inside their windows", 4000,
         {Seek(R, fsFromStart, 100), Read(R, 24), Read(L, 500), Seek(W, fsFromStart, 110), Write(7),
          Seek(R, fsFromStart, 105), Read(R, 20), Seek(L, fsFromStart, 100), Read(L, 30), Seek(W, fsFromStart, 90),
          Read(W, 40)}},
        {"writes that cross a window's edge and grow the file", kWin + 10,
         {Read(R, 8), Seek(R, fsFromStart, kWin), Read(R, 4), Seek(W, fsFromStart, kWin - 5), Write(40),
          Seek(R, fsFromStart, kWin - 8), Read(R, 30), Seek(R, fsFromStart, kWin + 40), Seek(L, fsFromLEOF, -1),
          Read(L, 1), Seek(W, fsFromStart, 3), Write(2), Seek(R, fsFromStart, 0), Read(R, 10)}},
        {"appending behind a short window, then moving and reading into the new bytes", 1000,
         {Read(R, 24), Seek(R, fsFromMark, 900), Seek(W, fsFromLEOF, 0), Write(500), Seek(R, fsFromStart, 1200),
          Read(R, 24), Seek(R, fsFromStart, 990), Read(R, 20), Seek(L, fsFromStart, 1499), Read(L, 4)}},
        {"the writer reading back its own writes", 300,
         {Read(W, 100), Seek(W, fsFromStart, 50), Write(20), Seek(W, fsFromMark, -25), Read(W, 30),
          Seek(W, fsFromLEOF, 0), Write(kWin), Seek(W, fsFromStart, 290), Read(W, 100)}},
        {"a write that leaves a hole past the end", 100,
         {Read(R, 50), Read(L, 100), Seek(W, fsFromLEOF, 0), Write(1), Seek(W, fsFromStart, 101), Cut(300),
          Seek(W, fsFromStart, 250), Write(10), Seek(R, fsFromStart, 90), Read(R, 200), Read(L, 1)}},
        {"an empty file", 0,
         {Read(R, 24), Seek(R, fsFromStart, 1), Seek(W, fsFromStart, 0), Write(30), Seek(R, fsFromStart, 10),
          Read(R, 24), Cut(0), Seek(L, fsFromLEOF, 0), Read(L, 1), Read(R, 1)}},
    };
    for (const Case &c : cases) {
        Run(Pattern(c.size, 1), c.ops, c.name);
        fs::remove(dir + "/f");
        fs::remove(dir + "/alias");
    }
}

// Long random interleavings, biased towards window edges, the end of the file and
// sizes around a window; the seed is fixed so a failure repeats.
TEST_F(BufferedFilesTest, RandomInterleavingsMatchAPlainModel) {
    std::mt19937 rng(20240611);
    auto pick = [&](std::initializer_list<int32_t> v) { return *(v.begin() + rng() % v.size()); };
    auto near = [&](int64_t base) { return (int32_t)std::max<int64_t>(0, base + (int64_t)(rng() % 61) - 30); };
    const size_t size = 3 * kWin + 12345;
    std::vector<Op> ops;
    for (int i = 0; i < 4000; i++) {
        int who = (int)(rng() % 3);
        switch (rng() % 10) {
            case 0: case 1: case 2: case 3:
                ops.push_back(Read(who, pick({0, 1, 24, 24, 24, 100, 4096, kWin - 1, kWin, kWin + 1, 2 * kWin + 3})));
                break;
            case 4:
                ops.push_back(Seek(who, fsFromStart, near((int64_t)kWin * (rng() % 5))));
                break;
            case 5:
                ops.push_back(Seek(who, fsFromStart, near((int64_t)kStep * (rng() % 60))));
                break;
            case 6:
                ops.push_back(Seek(who, fsFromMark, pick({-100, -24, 0, 1, 7, 15, 300, kWin})));
                break;
            case 7:
                ops.push_back(Seek(who, fsFromLEOF, -(int32_t)(rng() % 200) + 20));
                break;
            case 8:
                ops.push_back(Write(pick({1, 24, 5000, kWin + 9})));
                break;
            case 9:
                ops.push_back(rng() % 4 == 0 ? Cut((uint32_t)near((int64_t)kWin * (rng() % 5))) : Length(who));
                break;
        }
    }
    Run(Pattern(size, 2), ops, "random");
}

// Another writer (the engine's own journal writer, or another process) appends behind
// the layer's back: the appended bytes are found as soon as a read or a move passes
// what the reference had seen.
TEST_F(BufferedFilesTest, BytesAppendedOutsideTheLayerAreSeenPastTheWindow) {
    std::string content = Pattern(1000, 3);
    OpenAll(content);
    char buf[64];
    int32_t n = 24;
    ASSERT_EQ(FSRead(ref[R], &n, buf), noErr);
    ASSERT_EQ(SetFPos(ref[R], fsFromStart, 990), noErr);

    std::string more = Pattern(500, 4);
    int fd = open((dir + "/f").c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, more.data(), more.size()), (ssize_t)more.size());
    close(fd);

    n = 20;
    EXPECT_EQ(FSRead(ref[R], &n, buf), noErr) << "a read across the old end";
    EXPECT_EQ(std::string(buf, 20), content.substr(990) + more.substr(0, 10));
    EXPECT_EQ(SetFPos(ref[L], fsFromStart, 1450), noErr) << "a move past the length known at open";
    n = 64;
    EXPECT_EQ(FSRead(ref[L], &n, buf), eofErr);
    ASSERT_EQ(n, 50);
    EXPECT_EQ(std::string(buf, 50), more.substr(450));
    uint32_t eof = 0;
    EXPECT_EQ(GetEOF(ref[W], &eof), noErr);
    EXPECT_EQ(eof, 1500u);
    EXPECT_EQ(SetFPos(ref[W], fsFromStart, 1501), eofErr);
}

// Every FSRead is one read for fault injection, also when the window serves it, so a
// test that fails the Nth read of a walk still fails that read.
TEST_F(BufferedFilesTest, InjectedFailuresCountReadsServedFromTheWindow) {
    std::string content = Pattern(5000, 5);
    OpenAll(content);
    char buf[24];
    int32_t n = 24;
    ASSERT_EQ(FSRead(ref[R], &n, buf), noErr);   // fills the window
    ArmFault(kFaultRead, 3, ioErr, false);
    for (int i = 0; i < 3; i++) {
        n = 24;
        ASSERT_EQ(FSRead(ref[R], &n, buf), noErr) << i;
    }
    n = 24;
    EXPECT_EQ(FSRead(ref[R], &n, buf), ioErr);
    EXPECT_EQ(n, 0);
    uint32_t mark = 0;
    GetFPos(ref[R], &mark);
    EXPECT_EQ(mark, 96u) << "the failed read moved nothing";
    n = 24;
    EXPECT_EQ(FSRead(ref[R], &n, buf), noErr);
    EXPECT_EQ(std::string(buf, 24), content.substr(96, 24));

    ArmFault(kFaultRead, 0, ioErr, true);
    for (int i = 0; i < 4; i++) {
        n = 1;
        EXPECT_EQ(FSRead(i % 2 ? ref[R] : ref[L], &n, buf), ioErr);
    }
    EXPECT_EQ(FaultHits(kFaultRead), 4);
    DisarmFaults();
    n = 24;
    EXPECT_EQ(FSRead(ref[L], &n, buf), noErr);
    EXPECT_EQ(std::string(buf, 24), content.substr(0, 24));
}

// The last window below 4 GiB ends exactly at 2^32: reads, writes through another
// reference and the cap on positions all hold there.
TEST_F(BufferedFilesTest, WindowAtTheTopOfTheAddressableRange) {
    const off_t size = (off_t)5 << 30;
    int fd = open((dir + "/f").c_str(), O_CREAT | O_RDWR, 0644);
    ASSERT_GE(fd, 0);
    bool sparse = ftruncate(fd, size) == 0;
    const off_t top = (off_t)0xFFFFFFF0u;
    if (sparse) sparse = pwrite(fd, "0123456789abcdefXYZ", 19, top) == 19;
    close(fd);
    if (!sparse) GTEST_SKIP() << "no sparse files here";
    ASSERT_EQ(link((dir + "/f").c_str(), (dir + "/alias").c_str()), 0);
    ASSERT_EQ(HOpen(vref, 0, Name("f"), fsRdWrPerm, &ref[W]), noErr);
    ASSERT_EQ(HOpen(vref, 0, Name("alias"), fsRdPerm, &ref[R]), noErr);

    ASSERT_EQ(SetFPos(ref[R], fsFromLEOF, -15), noErr);   // the length reads as 2^32 - 1
    char buf[32];
    int32_t n = 8;
    ASSERT_EQ(FSRead(ref[R], &n, buf), noErr);
    EXPECT_EQ(std::string(buf, 8), "01234567");
    n = 32;
    EXPECT_EQ(FSRead(ref[R], &n, buf), eofErr) << "nothing past 2^32 - 1";
    EXPECT_EQ(std::string(buf, (size_t)n), "89abcde");

    ASSERT_EQ(SetFPos(ref[W], fsFromLEOF, -12), noErr);
    n = 4;
    ASSERT_EQ(FSWrite(ref[W], &n, "WXYZ"), noErr);
    ASSERT_EQ(SetFPos(ref[R], fsFromLEOF, -15), noErr);
    n = 15;
    EXPECT_EQ(FSRead(ref[R], &n, buf), noErr);
    EXPECT_EQ(std::string(buf, 15), "012WXYZ789abcde") << "the write is seen in the other's window";
}

// The point of the window: a walk of small reads and moves inside one window goes to
// the file once per window, not once per read. Counted from the kernel's own tally of
// read calls, not from time.
long ReadCallsSoFar() {
    std::ifstream in("/proc/self/io");
    std::string key;
    long value = -1;
    while (in >> key) {
        if (key == "syscr:") {
            in >> value;
            return value;
        }
        in.ignore(1 << 10, '\n');
    }
    return -1;
}

TEST_F(BufferedFilesTest, AWalkOfSmallReadsGoesToTheFileOncePerWindow) {
    if (ReadCallsSoFar() < 0) GTEST_SKIP() << "no read-call tally here";
    std::string content = Pattern(8 * kWin, 6);
    OpenAll(content);
    long before = ReadCallsSoFar();
    char buf[24];
    uint32_t pos = 0;
    int records = 0;
    for (; pos + 24 + 15 <= (uint32_t)content.size(); records++) {
        ASSERT_EQ(SetFPos(ref[R], fsFromStart, (int32_t)pos), noErr);
        int32_t n = 24;
        ASSERT_EQ(FSRead(ref[R], &n, buf), noErr);
        ASSERT_EQ(memcmp(buf, content.data() + pos, 24), 0) << pos;
        ASSERT_EQ(SetFPos(ref[R], fsFromMark, records % 16), noErr);
        GetFPos(ref[R], &pos);
    }
    long calls = ReadCallsSoFar() - before;
    ASSERT_GT(records, 15000);
    // Windows growing to 64 KiB (4, 8, 16 and 32 KiB, then 64 KiB at a time: 12 fills
    // for 512 KiB), plus the reads of the tally itself; some room for a window policy
    // that differs a little, none for a read call per record.
    EXPECT_LE(calls, 24) << records << " records";
}

// An integration's reads: a walk forward, and every few records a jump back a few KiB
// to read a transaction's records again from its start, then on with the walk. The
// stretch the walk reads stays while the jumps read another, so neither moves the
// other: the file is read about once per stretch filled, not twice per jump.
TEST_F(BufferedFilesTest, AWalkThatJumpsBackAndReturnsKeepsItsWindow) {
    if (ReadCallsSoFar() < 0) GTEST_SKIP() << "no read-call tally here";
    std::string content = Pattern(8 * kWin, 7);
    OpenAll(content);
    long before = ReadCallsSoFar();
    char buf[24];
    auto readAt = [&](uint32_t pos) {
        ASSERT_EQ(SetFPos(ref[R], fsFromStart, (int32_t)pos), noErr);
        int32_t n = 24;
        ASSERT_EQ(FSRead(ref[R], &n, buf), noErr);
        ASSERT_EQ(memcmp(buf, content.data() + pos, 24), 0) << pos;
    };
    int jumps = 0;
    for (uint32_t pos = 0; pos + 24 <= (uint32_t)content.size(); pos += 40) {
        readAt(pos);
        if (pos / 40 % 12 == 11 && pos >= 3000) {
            for (uint32_t back = pos - 3000; back < pos; back += 600) readAt(back);
            jumps++;
        }
    }
    long calls = ReadCallsSoFar() - before;
    ASSERT_GT(jumps, 1000);
    // The walk's fills (about a dozen for 512 KiB) and, for the jumps, a fill each time
    // the walk's stretch moved on past their start and a few as they follow it: some
    // room, none for a read call per jump.
    EXPECT_LE(calls, 72) << jumps << " jumps";
}

}  // namespace
