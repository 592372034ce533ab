// Journal backups as the command line and the next-volume dialog present them, with
// the real zyengine and module: each damaged sector named once, where it lies (the
// file as the writer names it and the operator counts it), and one total; a backup
// short of a volume integrated with --allow-incomplete as far as the window's operator
// can take it, with an exit status of its own; and the next-volume dialog opening in
// the first file's folder with the volume asked for selected, so that Open takes it.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "integrate_fixture.h"
#include "support/module_lines.h"

using zytest::AlertLine;
using zytest::GetFileLine;
using zytest::QuestionLine;

namespace {

using scenario::Count;
using scenario::Dump;
using scenario::Engine;
using scenario::InFolder;
using scenario::Outcome;
using scenario::TempDir;

struct Ran {
    int status = -1;
    std::string out, err;
};

Ran Restore(const TempDir &dir, const std::string &args)
{
    const std::string cmd = "cd '" + dir.path + "' && timeout 120 '" + enginetest::Engine() + "' restore " + args +
                            " >.out 2>.err </dev/null";
    const int rc = std::system(cmd.c_str());
    Ran r;
    r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    r.out = enginetest::ReadText(dir / ".out");
    r.err = enginetest::ReadText(dir / ".err");
    return r;
}

std::vector<std::string> LinesStarting(const std::string &text, const std::string &start)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        if (l.rfind(start, 0) == 0) out.push_back(l);
    return out;
}

bool Contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// shop with 40 operations copied into `restored`, then `ops` more in shop; its journal
// backed up into media/b.zyib, b.2.zyib, ..., one block a file.
struct Backup {
    std::string shop, restored;
    std::vector<std::string> files;
    std::string Of() const { return " of " + std::to_string(files.size()) + ")"; }
};

Backup MakeBackup(const TempDir &dir, int ops)
{
    Backup b;
    b.shop = scenario::NewShop(dir);
    b.restored = dir / "restored";
    EXPECT_TRUE(Engine(dir, "run " + b.shop + " --ops 40 --seed 1"));
    EXPECT_TRUE(Engine(dir, "copy " + b.shop + " " + b.restored));
    EXPECT_TRUE(Engine(dir, "run " + b.shop + " --ops " + std::to_string(ops) + " --seed 2 --processes 3 --txn-percent 30"));
    std::filesystem::create_directories(dir / "media");
    const enginetest::RunResult r = scenario::BackUpJournal(dir, b.shop, dir / "media/b.zyib", 512 + 21504, &b.files);
    EXPECT_EQ(r.status, 0) << r.err;
    return b;
}

// Every damaged sector once on standard error, in the order the restoration met them,
// with its file as volume N of M, and one total; the module's running count (alert 210
// after every archive file) is not repeated. Sectors parity mends leave the restore a
// success; a block with two spoilt sectors ends it as an incomplete journal (exit 4),
// nothing integrated.
TEST(BackupReport, EachDamagedSectorIsNamedOnceWithOneTotal)
{
    struct Spoil {
        size_t file;
        int block, sector, count;
    };
    struct Case {
        const char *what;
        std::vector<Spoil> spoil;
        int status;
        std::vector<std::string> sectors;   // the lines, after "zyengine restore: "
        std::string total;
    } cases[] = {
        {"one sector in each of two volumes",
         {{1, 0, 7, 1}, {3, 0, 0, 1}},
         0,
         {"warning: sector 7 of block 0 in b.2.zyib (volume 2OF: damaged, repaired from the block's parity",
          "warning: sector 0 of block 0 in b.4.zyib (volume 4OF: damaged, repaired from the block's parity"},
         "warning: 2 damaged sectors in the journal backup, all repaired from parity. The backup's medium may be "
         "wearing out: make a fresh backup of the journal soon"},
        {"two sectors of one block",
         {{1, 0, 3, 2}},
         4,
         {"error: sector 3 of block 0 in b.2.zyib (volume 2OF: damaged beyond what the block's parity repairs",
          "error: sector 4 of block 0 in b.2.zyib (volume 2OF: damaged beyond what the block's parity repairs"},
         "error: 2 damaged sectors in the journal backup, 2 beyond what parity repairs: the journal cannot be "
         "restored from this backup; use another copy of it"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const Backup b = MakeBackup(dir, 600);
        ASSERT_GE(b.files.size(), 4u);
        for (const Spoil &s : c.spoil)
            ASSERT_TRUE(Engine(dir, "damage " + b.files[s.file] + " --block " + std::to_string(s.block) + " --sector " +
                                        std::to_string(s.sector) + " --count " + std::to_string(s.count)));
        const std::string before = Dump(dir, b.restored);
        const Ran r = Restore(dir, b.restored + " --backup media/b.zyib");
        EXPECT_EQ(r.status, c.status) << r.err << r.out;
        std::vector<std::string> expected;
        for (std::string l : c.sectors) expected.push_back("zyengine restore: " + l.replace(l.find("OF"), 2, b.Of()));
        EXPECT_EQ(LinesStarting(r.err, "zyengine restore: " + c.sectors[0].substr(0, c.sectors[0].find(' ')) +
                                           " sector "),
                  expected)
            << r.err;
        EXPECT_EQ(LinesStarting(r.err, "zyengine restore: " + c.total.substr(0, c.total.find(' ')) + " 2 damaged"),
                  std::vector<std::string>{"zyengine restore: " + c.total})
            << r.err;
        EXPECT_FALSE(Contains(r.err, "(alert 210)")) << r.err;
        if (c.status == 0) {
            EXPECT_EQ(Dump(dir, b.restored), Dump(dir, b.shop));
        } else {
            EXPECT_TRUE(Contains(r.err, "(alert 201)")) << r.err;
            EXPECT_EQ(Dump(dir, b.restored), before);
        }
    }
}

// A backup short of its third volume: refused as it is, naming the volume as the
// operator counts it and the name its writer gives it, with the database unchanged;
// with --allow-incomplete the restore does what the window's operator does who answers
// yes to the module's question (its whole transactions integrated, alert 227): the same
// database, and exit status 4, never 0, the summary saying what is missing.
TEST(BackupReport, AllowIncompleteIntegratesWhatTheWindowDoesAndSaysSo)
{
    TempDir dir;
    const Backup b = MakeBackup(dir, 600);
    ASSERT_GE(b.files.size(), 4u);
    std::filesystem::remove(b.files[2]);
    const std::string window = dir / "window", before = Dump(dir, b.restored);
    ASSERT_TRUE(Engine(dir, "copy " + b.restored + " " + window));

    const Ran refused = Restore(dir, b.restored + " --backup media/b.zyib");
    EXPECT_EQ(refused.status, 4) << refused.err;
    EXPECT_TRUE(Contains(refused.err, "volume 3 of the journal backup " + (dir / "media/b.zyib") +
                                          " (b.3.zyib as its writer names it) is missing"))
        << refused.err;
    EXPECT_EQ(Dump(dir, b.restored), before);

    const Ran allowed = Restore(dir, b.restored + " --backup media/b.zyib --allow-incomplete");
    EXPECT_EQ(allowed.status, 4) << allowed.err << allowed.out;
    EXPECT_TRUE(Contains(allowed.err, "the journal backup lacks volume 3 (b.3.zyib as its writer names it): every "
                                      "whole transaction of the part restored is integrated"))
        << allowed.err;
    EXPECT_TRUE(Contains(allowed.out, "; journal not handed over; the journal backup lacks volume 3 (b.3.zyib as its "
                                      "writer names it): integrated as far as the part restored goes\n"))
        << allowed.out;
    EXPECT_FALSE(Contains(allowed.err, "error:")) << allowed.err;

    // The window: the first two volumes given, the third one's dialog cancelled, the
    // question answered yes, everything listed integrated.
    Outcome w;
    {
        InFolder here(dir.path);
        w = scenario::Open(dir, window,
                           "when \"alert\" answer 1\nwhen \"question 10830/33\" answer 2\n"
                           "when \"question 10830/66\" answer 1\nclick 1\nchoose " +
                               b.files[0] + "\nchoose " + b.files[1] + "\nchoose -\nwait\nclick 2\nwait\nquit\n",
                           "--launch");
    }
    ASSERT_EQ(w.status, 0) << w.err << w.transcript;
    EXPECT_EQ(Count(w, QuestionLine(66)), 1) << w.transcript;
    EXPECT_EQ(Count(w, AlertLine(27) + " "), 1) << w.transcript;
    const std::string integrated = Dump(dir, window);
    EXPECT_NE(integrated, before);
    EXPECT_EQ(Dump(dir, b.restored), integrated);

    // Given with a journal, the option is a usage error.
    const Ran usage = Restore(dir, b.restored + " --journal " + b.shop + "/shop.journal --allow-incomplete");
    EXPECT_EQ(usage.status, 2) << usage.err;
}

// The next-volume dialog opens in the folder of the backup's first file (not the
// module's working folder, the database's) with the continuation asked for selected
// when a file of the name its writer gives it is there: Open (answer 1) alone takes
// each volume in turn. A continuation under another name is selected by nothing, so
// Open takes nothing, and the operator chooses it; the journal restores the same.
TEST(BackupReport, TheNextVolumeDialogOpensBesideTheFirstFileWithTheVolumeSelected)
{
    for (bool renamed : {false, true}) {
        SCOPED_TRACE(renamed ? "the second file renamed" : "the writer's names");
        TempDir dir;
        const Backup b = MakeBackup(dir, 300);
        ASSERT_EQ(b.files.size(), 3u);
        const std::string second = dir / "media/second part.zyib";
        if (renamed) std::filesystem::rename(b.files[1], second);
        const std::string steps = "click 1\nchoose " + b.files[0] + "\n" +
                                  (renamed ? "answer 1\nchoose \"" + second + "\"\n" : "answer 1\n") +
                                  "answer 1\nwait\nclick 2\nanswer 1\nwait\nquit\n";
        Outcome r;
        {
            InFolder here(dir.path);
            r = scenario::Open(dir, b.restored, steps, "--launch");
        }
        ASSERT_EQ(r.status, 0) << r.err << r.transcript;
        EXPECT_EQ(Count(r, GetFileLine() + " \"Choose the next file of the journal backup, continuation no. "), 2)
            << r.transcript;
        EXPECT_EQ(Count(r, "alert "), 0) << r.transcript;
        EXPECT_EQ(Count(r, QuestionLine(33)), 1) << r.transcript;
        EXPECT_EQ(Dump(dir, b.restored), Dump(dir, b.shop));
    }
}

}  // namespace
