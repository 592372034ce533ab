// A journal backup written by another writer than `zyengine backup-journal`, laid out
// here from the archive format alone (a 512-byte big-endian header per file, blocks of
// 40 data sectors, a parity sector and a sector of word checksums), with its own
// choices for what the restoration does not read: the first file's volume number and
// continuation mark (0, as on the continuations), its segment length, the spare fields
// and the unused checksum words. `zyengine restore --backup` takes it as the module
// does, finds its continuations beside it, and the database ends as the source.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "integrate_fixture.h"

namespace {

using enginetest::RunEngine;
using scenario::Engine;
using scenario::TempDir;

enum { kHeader = 512, kSector = 512, kDataSectors = 40, kBlockData = kDataSectors * kSector };

void Put16(std::string *b, size_t at, uint16_t v)
{
    (*b)[at] = (char)(v >> 8);
    (*b)[at + 1] = (char)v;
}
void Put32(std::string *b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; i++) (*b)[at + (size_t)i] = (char)(v >> (24 - 8 * i));
}

// A word as stored: only exclusive-or is applied to them, so their order does not matter.
uint32_t Word(const std::string &b, size_t at)
{
    uint32_t w;
    std::memcpy(&w, b.data() + at, 4);
    return w;
}
void SetWord(std::string *b, size_t at, uint32_t w) { std::memcpy(&(*b)[at], &w, 4); }

// One block: the data (padded with zeros), its parity sector and its checksum sector,
// whose unused words carry this writer's own filler.
std::string Block(const std::string &data)
{
    std::string b(kBlockData + 2 * kSector, '\0');
    b.replace(0, data.size(), data);
    for (size_t j = 0; j < kSector / 4; j++) {
        uint32_t p = 0;
        for (size_t s = 0; s < kDataSectors; s++) p ^= Word(b, s * kSector + 4 * j);
        SetWord(&b, kBlockData + 4 * j, p);
    }
    for (size_t s = 0; s < kSector / 4; s++) {
        uint32_t sum = 0x5A5A5A5Au;
        if (s < kDataSectors) {
            sum = 0;
            for (size_t j = 0; j < kSector / 4; j++) sum ^= Word(b, s * kSector + 4 * j);
        }
        SetWord(&b, kBlockData + kSector + 4 * s, sum);
    }
    return b;
}

// The journal in files of at most `blocksPerFile` blocks, named name-1.zyib, -2, ...
std::vector<std::string> WriteForeignBackup(const TempDir &dir, const std::string &journal,
                                            const std::string &journalName, size_t blocksPerFile)
{
    std::vector<std::string> blocks;
    for (size_t at = 0; at < journal.size(); at += kBlockData) blocks.push_back(Block(journal.substr(at, kBlockData)));
    std::vector<std::string> files;
    for (size_t first = 0, v = 0; first < blocks.size(); first += blocksPerFile, v++) {
        std::string header(kHeader, '\xA5');   // every field the restoration does not read
        size_t n = std::min(blocksPerFile, blocks.size() - first);
        const uint32_t length = (uint32_t)(kHeader + n * blocks[0].size());
        // The first file: volume 0 and no continuation mark of its own, and a segment
        // length of nothing (its real length is what counts).
        Put16(&header, 10, (uint16_t)(v == 0 ? 0 : v - 1));
        Put32(&header, 12, v == 0 ? 0 : length);
        Put32(&header, 16, 0x00C0FFEEu);
        Put32(&header, 32, (uint32_t)journal.size());
        Put16(&header, 36, 0);
        header[212] = (char)journalName.size();
        header.replace(213, journalName.size(), journalName);
        std::string file = header;
        for (size_t k = 0; k < n; k++) file += blocks[first + k];
        const std::string path = dir / ("foreign-" + std::to_string(v + 1) + ".zyib");
        enginetest::WriteText(path, file);
        files.push_back(path);
    }
    return files;
}

TEST(ForeignBackup, ABackupOfAnotherWriterRestoresAsTheModuleTakesIt)
{
    TempDir dir;
    const std::string shop = scenario::NewShop(dir), restored = dir / "restored";
    ASSERT_FALSE(shop.empty());
    ASSERT_TRUE(Engine(dir, "copy " + shop + " " + restored));
    ASSERT_TRUE(Engine(dir, "run " + shop + " --ops 3000 --processes 3 --txn-percent 30 --cancel-percent 20"));
    const std::string journal = enginetest::ReadText(shop + "/shop.journal");
    ASSERT_GT(journal.size(), (size_t)3 * kBlockData);
    const std::vector<std::string> files = WriteForeignBackup(dir, journal, "shop.journal", 2);
    ASSERT_GE(files.size(), 2u);

    const enginetest::RunResult r = RunEngine("restore " + restored + " --backup " + files[0] + " --all", dir.path);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err.find("error"), std::string::npos) << r.err;
    EXPECT_EQ(scenario::Dump(dir, restored), scenario::Dump(dir, shop));
}

}  // namespace
