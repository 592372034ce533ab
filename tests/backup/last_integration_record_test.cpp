// The last-integration record: the record file beside the structure file, made on the
// first complete integration and its string replaced in place on the next ones; the
// path of an open file it holds; the current resource file left as it was.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "zp_files.h"
#include "zp_memory.h"
#include "zp_resources.h"
#include "backup/last_integration.h"
#include "host/context.h"

#include "support/temp_dir.h"

namespace {

const OSType kStr = FOURCC('S', 'T', 'R', ' ');

std::string Text(ConstStringPtr s) { return std::string(reinterpret_cast<const char *>(s) + 1, s[0]); }

struct Counted {
    unsigned char s[256];
    explicit Counted(const std::string &t)
    {
        s[0] = (unsigned char)t.size();
        memcpy(s + 1, t.data(), t.size());
    }
};

std::vector<unsigned char> Bytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class LastIntegration : public ::testing::Test {
protected:
    zytest::TempDir temp{"zy_last_integration"};   // removed after TearDown
    const std::string dir = temp.path;
    int16_t vref = 0;
    RestoreContext ctx;
    std::vector<int16_t> refs;

    void SetUp() override
    {
        std::filesystem::create_directories(dir + "/base");
        std::filesystem::create_directories(dir + "/logs");
        vref = VolumeForFolder((dir + "/base").c_str());
        memset(&ctx, 0, sizeof ctx);
        ctx.recordref = 0;
    }
    void TearDown() override
    {
        for (int16_t r : refs)
            if (r != 0)
                FSClose(r);
    }
    // A file made and opened in folder sub; its reference is closed at the end, or
    // before when the same file is opened again.
    int16_t OpenNew(const std::string &sub, const std::string &name)
    {
        for (int16_t &r : refs) {
            FCBInfo info;
            if (r != 0 && PBGetFCBInfo(r, &info) == noErr && Text(info.name) == name &&
                info.vref == VolumeForFolder((dir + "/" + sub).c_str())) {
                FSClose(r);
                r = 0;
            }
        }
        std::ofstream(dir + "/" + sub + "/" + name) << "x";
        int16_t ref = 0;
        EXPECT_EQ(FSOpen(Counted(name).s, VolumeForFolder((dir + "/" + sub).c_str()), &ref), noErr);
        refs.push_back(ref);
        return ref;
    }
    void UseStructure(const std::string &name)
    {
        ctx.structref = OpenNew("base", name);
        memcpy(ctx.structname, Counted(name).s, name.size() + 1);
    }
    // Every 'STR ' of the record file at path: id, name and text.
    struct Str {
        int16_t id;
        std::string name, text;
    };
    std::vector<Str> Strings(const std::string &path)
    {
        std::vector<Str> out;
        int16_t before = CurResFile();
        int16_t ref = OpenResFilePath(path.c_str(), fsRdPerm);
        if (ref == -1)
            return out;
        for (int16_t i = 1; i <= Count1Resources(kStr); i++) {
            Handle h = Get1IndResource(kStr, i);
            if (h == 0)
                continue;
            Str s;
            OSType type = 0;
            unsigned char name[256] = {0};
            GetResInfo(h, &s.id, &type, name);
            s.name = Text(name);
            int32_t size = GetHandleSize(h);
            if (size > 0) {
                const unsigned char *p = static_cast<const unsigned char *>(HDeref(h));
                s.text = std::string(reinterpret_cast<const char *>(p) + 1, std::min<int32_t>(p[0], size - 1));
            }
            out.push_back(s);
        }
        CloseResFile(ref);
        UseResFile(before);
        return out;
    }
};

TEST_F(LastIntegration, FirstRecordIsMadeThenItsStringIsReplacedInPlace)
{
    UseStructure("X.TST");
    ctx.logref = OpenNew("logs", "first.journal");
    RecordLastIntegration(&ctx);
    EXPECT_NE(ctx.recordref, -1);
    const std::string record = dir + "/base/X.ZYR";
    ASSERT_TRUE(std::filesystem::exists(record));
    std::vector<Str> s = Strings(record);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].id, kRecordStringId);
    EXPECT_EQ(s[0].name, "");
    EXPECT_EQ(s[0].text, dir + "/logs/first.journal\\");

    // The next integration, of another journal, replaces the string: one string still,
    // same number, no name, the new path whole even though it is longer.
    ctx.logref = OpenNew("logs", "the second, longer one.journal");
    RecordLastIntegration(&ctx);
    s = Strings(record);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].id, kRecordStringId);
    EXPECT_EQ(s[0].name, "");
    EXPECT_EQ(s[0].text, dir + "/logs/the second, longer one.journal\\");
}

TEST_F(LastIntegration, RecordFileNameFollowsTheStructureName)
{
    struct Case {
        const char *structure, *record;
    } cases[] = {
        {"X.TST", "X.ZYR"},
        {"LONGNAME", "LONGNAME.ZYR"},
        {"shop.structure", "shop.structure.ZYR"},   // only three-letter extensions are replaced
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.structure);
        UseStructure(c.structure);
        ctx.logref = OpenNew("logs", "j.journal");
        RecordLastIntegration(&ctx);
        EXPECT_TRUE(std::filesystem::exists(dir + "/base/" + c.record));
        EXPECT_EQ(Strings(dir + "/base/" + c.record).size(), 1u);
    }
}

TEST_F(LastIntegration, CurrentResourceFileStaysCurrent)
{
    // Some other resource file is current before the call, as the module's own is.
    std::string other = dir + "/other.rsrc";
    CreateResFilePath(other.c_str());
    int16_t current = OpenResFilePath(other.c_str(), fsRdPerm);
    ASSERT_NE(current, -1);

    struct Case {
        const char *what;
        bool damagedRecord;   // a file of the record's name that is no resource file
        bool noStructure;     // structref names no open file
    } cases[] = {
        {"record made", false, false},
        {"record file cannot be opened", true, false},
        {"structure file unknown", false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(dir + "/base/X.ZYR");
        UseStructure("X.TST");
        if (c.damagedRecord)
            std::ofstream(dir + "/base/X.ZYR") << "not a resource file at all";
        if (c.noStructure)
            ctx.structref = 0;
        std::vector<unsigned char> before = Bytes(dir + "/base/X.ZYR");
        ctx.logref = OpenNew("logs", "j.journal");
        RecordLastIntegration(&ctx);
        EXPECT_EQ(CurResFile(), current);
        if (c.damagedRecord) {
            EXPECT_EQ(ctx.recordref, -1);
            EXPECT_EQ(Bytes(dir + "/base/X.ZYR"), before);   // left exactly as it was
        }
        if (c.noStructure) {
            EXPECT_EQ(ctx.recordref, -1);
            EXPECT_FALSE(std::filesystem::exists(dir + "/base/X.ZYR"));
            EXPECT_FALSE(std::filesystem::exists("X.ZYR"));   // not in the default folder either
        }
        if (!c.damagedRecord && !c.noStructure) {
            EXPECT_EQ(Strings(dir + "/base/X.ZYR").size(), 1u);
        }
    }
    CloseResFile(current);
}

TEST_F(LastIntegration, PathOfOpenFile)
{
    unsigned char path[256];
    int16_t ref = OpenNew("logs", "j.journal");
    PathOfOpenFile(ref, path);
    EXPECT_EQ(Text(path), dir + "/logs/j.journal\\");

    // A reference that names no open file: the empty string.
    memset(path, 'x', sizeof path);
    PathOfOpenFile(0, path);
    EXPECT_EQ(path[0], 0);

    // A path that a counted string cannot hold whole with its final character gives the
    // empty string rather than the start of some other path.
    std::string deep = "logs";
    while (dir.size() + deep.size() < 260)
        deep += "/a-folder-with-a-long-name";
    std::filesystem::create_directories(dir + "/" + deep);
    ref = OpenNew(deep, "j.journal");
    memset(path, 'x', sizeof path);
    PathOfOpenFile(ref, path);
    EXPECT_EQ(path[0], 0);

    // One that just fits: 254 characters and the final "\".
    std::string fits = "logs/";
    const std::string base = dir + "/" + fits;
    fits += std::string(254 - base.size() - std::string("/j.journal").size(), 'b');
    std::filesystem::create_directories(dir + "/" + fits);
    ref = OpenNew(fits, "j.journal");
    PathOfOpenFile(ref, path);
    ASSERT_EQ(path[0], 255);
    EXPECT_EQ(Text(path), dir + "/" + fits + "/j.journal\\");
}

}  // namespace
