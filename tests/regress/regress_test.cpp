// Every input that ever crashed, hung, ran out of memory or tripped a sanitiser in a
// fuzz program, kept with its exact bytes (cases/<case>/<name>) and the outcome its
// case must give now. The cases are those of the fuzz programs (fuzz/harness): a
// check that fails there is reported in the outcome line as "broken: ...".
#include <gtest/gtest.h>

#include <dirent.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "harness/harness.h"

namespace {

typedef std::string (*CaseProc)(const uint8_t *data, size_t size);

struct Kept {
    const char *kind;      // folder of cases/, the fuzz program's case
    const char *name;      // file of the input
    const char *outcome;   // what the case must give
};

// Found by fuzzing, minimised. What each was: see the comment before it.
const Kept kKept[] = {
    // A 38-byte journal claiming 107 million operations reserved a gibibyte before
    // its walk failed (slow, and out of memory under a fuzzer's limit).
    {"analyse", "forged-opcount-no-record", "refused 202"},
    // An engine journal of five operations whose opcount says 107,374,182: a block of
    // just under a gibibyte, two seconds before the walk (a timeout, out of memory).
    {"analyse", "forged-opcount-gibibyte", "accepted entries 5 lastdone -1; integrated to 4, 5 actions"},
    // The same saying one more: past the layer's largest block, refused with alert 215.
    {"analyse", "forged-opcount-beyond-gibibyte", "accepted entries 5 lastdone -1; integrated to 4, 5 actions"},
    // A menu item and a row number near 2^31: the point to click overflowed int
    // (undefined behaviour) and wrapped onto some other place of the screen.
    {"script", "menu-item-beyond-int", "played: 0 keys, 0 presses, 0 menus, items 0"},
    {"script", "row-beyond-int", "played: 0 keys, 0 presses, 0 menus, items 0"},
};

CaseProc ProcOf(const std::string &kind)
{
    if (kind == "analyse")
        return zyfuzz::AnalyseCase;
    if (kind == "structure")
        return zyfuzz::StructureCase;
    if (kind == "resources")
        return zyfuzz::ResourcesCase;
    if (kind == "archive")
        return zyfuzz::ArchiveCase;
    if (kind == "script")
        return zyfuzz::ScriptCase;
    return nullptr;
}

std::string CasesFolder() { return std::string(ZY_SOURCE_DIR) + "/tests/regress/cases"; }

std::vector<uint8_t> Bytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> Entries(const std::string &folder)
{
    std::vector<std::string> names;
    if (DIR *d = opendir(folder.c_str())) {
        while (dirent *e = readdir(d))
            if (e->d_name[0] != '.')
                names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

class Regress : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(zyfuzz::Prepare(ZY_BIN_DIR));
        zyfuzz::SetBrokenIsFatal(false);
    }
};

TEST_F(Regress, KeptInputsGiveTheirOutcome)
{
    for (const Kept &k : kKept) {
        SCOPED_TRACE(std::string(k.kind) + "/" + k.name);
        CaseProc proc = ProcOf(k.kind);
        ASSERT_NE(proc, nullptr);
        std::vector<uint8_t> bytes = Bytes(CasesFolder() + "/" + k.kind + "/" + k.name);
        ASSERT_FALSE(bytes.empty());
        EXPECT_EQ(proc(bytes.data(), bytes.size()), k.outcome);
    }
}

// An input put in cases/ without its line above would never run.
TEST_F(Regress, EveryKeptInputHasItsOutcome)
{
    std::set<std::string> listed;
    for (const Kept &k : kKept)
        listed.insert(std::string(k.kind) + "/" + k.name);
    for (const std::string &kind : Entries(CasesFolder())) {
        EXPECT_NE(ProcOf(kind), nullptr) << kind;
        for (const std::string &name : Entries(CasesFolder() + "/" + kind))
            EXPECT_TRUE(listed.count(kind + "/" + name)) << kind << "/" << name;
    }
}

}  // namespace
