// A journal backup over two archive files, opened with the real module in zyengine,
// headless: restored into the working file, analysed, integrated to the end, and the
// working file given the journal's name in the folder it was restored in; never over
// a file that already has that name.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "integrate_fixture.h"
#include "support/module_lines.h"
#include "zp_files.h"
#include "zp_memory.h"
#include "zp_resources.h"

using zytest::AlertLine;
using zytest::GetFileLine;
using zytest::QuestionLine;

namespace {

using enginetest::JFile;
using enginetest::ReadJournal;
using scenario::Count;
using scenario::Dump;
using scenario::Engine;
using scenario::InFolder;
using scenario::Outcome;
using scenario::RecordedPath;
using scenario::TempDir;

const char kWorkingFile[] = "Kelvarin work file.journal";

TEST(BackupIntegrate, RestoredJournalIntegratedAndNamedBesideTheWorkingFile)
{
    struct Case {
        const char *what;
        bool nameTaken;   // a file named like the journal already lies in the default folder
    } cases[] = {
        {"the name is free", false},
        {"a file already has the name", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string shop = scenario::NewShop(dir);
        ASSERT_FALSE(shop.empty());
        const std::string restored = dir / "restored";
        ASSERT_TRUE(Engine(dir, "run " + shop + " --ops 40 --seed 1"));
        ASSERT_TRUE(Engine(dir, "copy " + shop + " " + restored));
        ASSERT_TRUE(Engine(dir, "run " + shop + " --ops 220 --seed 2 --processes 3 --txn-percent 30 --cancel-percent 20"));
        const std::string journal = shop + "/shop.journal";
        const std::vector<uint8_t> bytes = enginetest::ReadBytes(journal);
        // Two archive files: each holds half of the blocks the journal needs.
        const size_t blocks = (bytes.size() + 20479) / 20480;
        ASSERT_GE(blocks, 2u);
        const size_t perFile = (blocks + 1) / 2;
        std::filesystem::create_directories(dir / "media");
        ASSERT_TRUE(Engine(dir, "backup-journal " + shop + " " + (dir / "media/b.zyib") + " --volume-size " +
                                    std::to_string(512 + 21504 * perFile)));
        ASSERT_TRUE(std::filesystem::exists(dir / "media/b.2.zyib"));
        ASSERT_FALSE(std::filesystem::exists(dir / "media/b.3.zyib"));
        if (c.nameTaken) enginetest::WriteText(dir / "shop.journal", "an older file of that name");

        Outcome r;
        {
            InFolder here(dir.path);
            r = scenario::Open(dir, restored,
                               "click 1\nchoose " + (dir / "media/b.zyib") + "\nchoose " + (dir / "media/b.2.zyib") +
                                   "\nwait\nclick 2\nanswer 1\nanswer 1\nwait\nquit\n",
                               "--launch");
        }
        ASSERT_EQ(r.status, 0) << r.err << r.transcript;
        EXPECT_EQ(Count(r, GetFileLine()), 2) << r.transcript;
        EXPECT_EQ(Count(r, QuestionLine(33)), 1) << r.transcript;
        // The data is in either way: the integration did not depend on the name.
        EXPECT_EQ(Dump(dir, restored), Dump(dir, shop));

        const std::string named = dir / "shop.journal";
        if (!c.nameTaken) {
            EXPECT_EQ(Count(r, "alert "), 0) << r.transcript;
            EXPECT_FALSE(std::filesystem::exists(dir / kWorkingFile));
            EXPECT_NE(r.err.find("current journal is now " + named), std::string::npos) << r.err;
            EXPECT_EQ(RecordedPath(restored + "/restored.structure.ZYR"), named + "\\");
            // The journal's records, as backed up, then what the engine wrote at its close.
            const JFile original = ReadJournal(journal), now = ReadJournal(named);
            ASSERT_TRUE(original.ok && now.ok);
            ASSERT_EQ(now.records.size(), original.records.size() + 1);
            for (size_t i = 0; i < original.records.size(); i++) {
                EXPECT_EQ(now.records[i].pos, original.records[i].pos) << i;
                EXPECT_EQ(now.records[i].data, original.records[i].data) << i;
            }
            EXPECT_EQ(now.records.back().kind, 8);
        } else {
            // The operator is told, nothing is recorded or handed over, the other file
            // is left as it was, and the restored journal stays in the working file.
            EXPECT_EQ(Count(r, AlertLine(7)), 1) << r.transcript;
            EXPECT_EQ(enginetest::ReadText(named), "an older file of that name");
            EXPECT_EQ(enginetest::ReadBytes(dir / kWorkingFile), bytes);
            EXPECT_FALSE(std::filesystem::exists(restored + "/restored.structure.ZYR"));
            EXPECT_EQ(r.err.find("current journal is now"), std::string::npos) << r.err;
            EXPECT_FALSE(scenario::Has(scenario::Selectors(r.err), 142));
        }
    }
}

}  // namespace
