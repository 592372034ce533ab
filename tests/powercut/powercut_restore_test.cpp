// Power cuts under the module's restore, at random changing operations of the file
// system the database, its journals and the backup files live on:
// - the finish (the rename of a restored journal, EX_OpenLog, the record file, the
//   history), after a journal or a backup was integrated whole: the next run completes
//   the finish or offers it again; the journal the database names is the whole
//   journal; no record file names a hand-over that did not happen; no working journal
//   stays beside the one handed over; and what a restore reported done stays done;
// - `backup-journal` and the restoration of a journal from a backup: no file the cut
//   leaves passes for a whole backup or a whole journal unless it is one, a backup
//   reported made restores whole, and the restore run again reaches the source.
//
// The suite runs 3 cuts of each; the long run is in powercut_engine_test.cpp's header.
#include <gtest/gtest.h>
#include <dirent.h>

#include "database.h"
#include "powercut_scenario.h"
#include "scenario/integrate_fixture.h"
#include "zp_files.h"
#include "zp_memory.h"
#include "zp_resources.h"

namespace {

using namespace powercuttest;
using scenario::RecordedPath;

const char kWorkingFile[] = "Kelvarin work file.journal";
const char kHistory[] = "Integration history.txt";

struct Source {
    zytest::TempDir dir{"zy-powercut-work"};
    zytest::Env env;
    std::string db = dir / "src/shop", empty = dir / "empty/shop", backup = dir / "bk";
    std::string dump;   // the source's dump
    int64_t total = 0;
    std::vector<Unit> units;

    // A source of `ops` operations, a copy of it at counter 0 and a backup of its
    // journal over archive files of one block each.
    explicit Source(int ops) {
        std::filesystem::create_directories(dir / "tmp");
        env.Set("TMPDIR", (dir / "tmp").c_str());
        std::filesystem::create_directories(dir / "src");
        std::filesystem::create_directories(dir / "empty");
        std::filesystem::create_directories(backup);
        EXPECT_EQ(Zy("new " + db + " --structure " + enginetest::DemoStructure(), dir.path).status, 0);
        EXPECT_EQ(Zy("copy " + db + " " + empty, dir.path).status, 0);
        units = MakeUnits(31, ops);
        std::string all;
        for (const Unit &u : units) all += u.text;
        enginetest::WriteText(dir / "source.txt", all);
        EXPECT_EQ(Zy("apply " + db + " " + (dir / "source.txt"), dir.path).status, 0);
        EXPECT_EQ(Zy("backup-journal " + db + " " + backup + "/b.zyib --volume-size 22016", dir.path).status, 0);
        dump = Zy("dump " + db, dir.path).out;
        total = Counter(dump);
    }
    std::string operator/(const std::string &name) const { return dir / name; }
};

// "whole" when the journal at `path` reads whole (its header vouches only for records it
// holds) and begins with the first `keep` records of the source's journal (all of them
// when `keep` is negative), else what is wrong.
std::string JournalVerdict(const std::string &path, const std::string &sourcePath, long keep = -1) {
    const enginetest::JFile j = enginetest::ReadJournal(path), src = enginetest::ReadJournal(sourcePath);
    const size_t n = keep < 0 ? src.records.size() : (size_t)keep;
    if (!j.ok) return "its header vouches for records it does not hold";
    if (j.records.size() < n)
        return "it holds " + std::to_string(j.records.size()) + " records of the source's " + std::to_string(n);
    for (size_t i = 0; i < n; i++) {
        const enginetest::JRecord &a = j.records[i], &b = src.records[i];
        if (a.pos != b.pos || a.kind != b.kind || a.process != b.process || a.recnum != b.recnum ||
            a.tablenum != b.tablenum || a.stamp != b.stamp || a.data != b.data)
            return "its record " + std::to_string(i) + " is not the source's";
    }
    return "whole";
}

// The journal with its header's last operation put back to `lastop`: its records go on
// past what the header confirms, as when a writer died between its records and its
// header. Finishing it cuts it back.
void ConfirmOnlyUpTo(const std::string &path, int64_t lastop) {
    std::string bytes = Slurp(path);
    for (int i = 0; i < 8; i++) bytes[8 + (size_t)i] = (char)(uint8_t)((uint64_t)lastop >> (56 - 8 * i));
    enginetest::WriteText(path, bytes);
}

// How many of the journal's records a cut back to `lastop` keeps: those up to the record
// operation that brings the count there.
long RecordsUpTo(const std::string &path, int64_t lastop) {
    const enginetest::JFile j = enginetest::ReadJournal(path);
    int64_t ops = j.firstop;
    for (size_t i = 0; i < j.records.size(); i++) {
        if (j.records[i].kind >= 1 && j.records[i].kind <= 3) ops++;
        if (ops == lastop) return (long)i + 1;
    }
    return -1;
}

// Whether the data file names `journal` as handed over (read in a child: see InChild).
bool HandedOver(const std::string &db, const std::string &journal) {
    return InChild([&] {
               zy::JournalInfo state;
               std::string named, error;
               const bool ok = zy::ReadJournalState(db, &state, &named, &error);
               return std::string(ok && named == journal && (state.logflags & 1) != 0 ? "yes" : "no");
           }) == "yes";
}

std::string RestoreArgs(const std::string &db, bool backup, const std::string &from, const char *finish) {
    return "restore " + Quoted(db) + (backup ? " --backup " : " --journal ") + Quoted(from) + " --all" + finish;
}

TEST(PowerCut, TheFinishIsCompletedOrOfferedAgainAfterACut)
{
    Source s(120);
    // The rounds take turns: a journal in the database's folder; a backup, whose
    // restored journal is renamed to its own name first; and a journal whose header
    // confirms all but its last entry, cut back to there by the finish.
    enum { kJournal, kBackup, kCutBack };
    const int64_t confirmed = s.total - s.units.back().ops;
    const long kept = RecordsUpTo(s.db + "/shop.journal", confirmed);
    ASSERT_GT(kept, 0);
    std::string script;
    ASSERT_TRUE(ScriptUpTo(s.units, confirmed, &script));
    std::filesystem::create_directories(s / "confirmed");
    ASSERT_EQ(Zy("copy " + s.empty + " " + (s / "confirmed/shop"), s.dir.path).status, 0);
    enginetest::WriteText(s / "confirmed.txt", script);
    ASSERT_EQ(Zy("apply " + (s / "confirmed/shop") + " " + (s / "confirmed.txt"), s.dir.path).status, 0);
    const std::string confirmedDump = Zy("dump " + (s / "confirmed/shop"), s.dir.path).out;

    Tally tally;
    std::string why;
    const bool mounted = RunRounds(
        "the finish", 3, s.dir.path,
        [&](const std::string &backing, const Round &r) {
            ASSERT_EQ(Zy("copy " + s.empty + " " + backing + "/restored", s.dir.path).status, 0);
            // The operator switched the history on.
            enginetest::WriteText(backing + "/restored/" + kHistory, "");
            if (r.variant == kBackup) {
                CopyTree(s.backup, backing + "/bk");
                return;
            }
            std::filesystem::copy_file(s.db + "/shop.journal", backing + "/restored/shop.journal");
            if (r.variant == kCutBack) ConfirmOnlyUpTo(backing + "/restored/shop.journal", confirmed);
        },
        [&](const std::string &mount, const Round &r) {
            return Quoted(enginetest::Engine()) + " " +
                   RestoreArgs(mount + "/restored", r.variant == kBackup,
                               r.variant == kBackup ? mount + "/bk/b.zyib" : mount + "/restored/shop.journal",
                               r.variant == kCutBack ? " --finish" : "");
        },
        [&](Tree &t, const CutRun &run, const Round &r) {
            const std::string db = t / "restored", journal = db + "/shop.journal", record = db + "/restored.structure.ZYR";
            const std::string source = s.db + "/shop.journal";
            const long keep = r.variant == kCutBack ? kept : -1;
            const bool handed = HandedOver(db, journal);
            if (run.finished && run.status == 0) {
                EXPECT_TRUE(handed) << "a restore reported the hand-over done, and the cut undid it";
                EXPECT_NE(Slurp(db + "/" + kHistory).find("Last operation integrated"), std::string::npos)
                    << "a restore reported done, and the cut took its history away";
            }
            if (Exists(record)) {
                // Made by the finish after the hand-over, and perhaps cut before it was
                // written: then it names nothing, and the next finish writes it.
                EXPECT_TRUE(handed) << "a record file for a hand-over that did not happen";
                const std::string named = RecordedPath(record);
                EXPECT_TRUE(named == "<none>" || named.find("shop.journal") != std::string::npos) << named;
            }
            if (handed) {
                EXPECT_EQ(JournalVerdict(journal, source, keep), "whole") << "the journal handed over";
            }
            // The next run: the same restore, or, once the restored journal has its own
            // name in the folder, that journal.
            const bool fromBackup = r.variant == kBackup && !Exists(journal);
            const enginetest::RunResult next =
                Zy(RestoreArgs(db, fromBackup, fromBackup ? t / "bk/b.zyib" : journal,
                               r.variant == kCutBack ? " --finish" : ""),
                   s.dir.path);
            EXPECT_EQ(next.status, 0) << next.out << next.err;
            EXPECT_NE(next.out.find("handed over to the engine"), std::string::npos) << next.out << next.err;
            EXPECT_TRUE(HandedOver(db, journal));
            const std::string dump = Zy("dump " + Quoted(db), s.dir.path).out;
            EXPECT_EQ(Records(dump), Records(r.variant == kCutBack ? confirmedDump : s.dump));
            EXPECT_EQ(Counter(dump), r.variant == kCutBack ? confirmed : s.total);
            EXPECT_EQ(JournalVerdict(journal, source, keep), "whole") << "the journal handed over";
            EXPECT_NE(RecordedPath(record).find("shop.journal"), std::string::npos) << RecordedPath(record);
            EXPECT_FALSE(Exists(db + "/" + kWorkingFile)) << "a working journal stays beside the one handed over";
            // The engine goes on with it.
            const enginetest::RunResult more = Zy("run " + Quoted(db) + " --ops 50 --seed 4", s.dir.path);
            EXPECT_EQ(more.status, 0) << more.err;
        },
        &tally, &why);
    if (!mounted) GTEST_SKIP() << "no FUSE here: " << why;
}

// The files of a folder, by name.
std::vector<std::string> FilesIn(const std::string &folder) {
    std::vector<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(folder))
        if (e.is_regular_file()) names.push_back(e.path().filename().string());
    return names;
}

TEST(PowerCut, NoFileACutLeavesPassesForAWholeBackupOrJournal)
{
    Source s(300);
    ASSERT_GE(FilesIn(s.backup).size(), 2u) << "the backup should span several archive files";
    Tally tally;
    std::string why;
    int checked = 0;
    // Half the rounds make the backup, half restore the journal from it.
    auto restoring = [](const Round &r) { return r.variant == 1; };
    // Whatever restores or integrates whole from `args` into a fresh copy gives the
    // source; true when it did.
    auto wholeOnlyIfSource = [&](const std::string &args, const std::string &what, int k) {
        const std::string chk = s / ("chk" + std::to_string(k));
        std::filesystem::remove_all(chk);
        std::filesystem::create_directories(chk);
        EXPECT_EQ(Zy("copy " + s.empty + " " + chk + "/restored", s.dir.path).status, 0);
        const enginetest::RunResult r = Zy("restore " + chk + "/restored " + args + " --all --no-finish", s.dir.path);
        checked++;
        if (r.status == 0) {
            const std::string dump = Zy("dump " + chk + "/restored", s.dir.path).out;
            EXPECT_EQ(Records(dump), Records(s.dump)) << what << " passed for whole\n" << r.out << r.err;
            EXPECT_EQ(Counter(dump), s.total) << what << " passed for whole\n" << r.out << r.err;
        }
        std::filesystem::remove_all(chk);
        return r.status == 0;
    };
    const bool mounted = RunRounds(
        "backups", 2, s.dir.path,
        [&](const std::string &backing, const Round &r) {
            if (restoring(r)) {
                ASSERT_EQ(Zy("copy " + s.empty + " " + backing + "/restored", s.dir.path).status, 0);
                CopyTree(s.backup, backing + "/bk");
            } else {
                CopyTree(s.dir / "src", backing + "/src");
                std::filesystem::create_directories(backing + "/bk");
            }
        },
        [&](const std::string &mount, const Round &r) {
            if (restoring(r))
                return Quoted(enginetest::Engine()) + " " +
                       RestoreArgs(mount + "/restored", true, mount + "/bk/b.zyib", " --no-finish");
            return Quoted(enginetest::Engine()) + " backup-journal " + Quoted(mount + "/src/shop") + " " +
                   Quoted(mount + "/bk/b.zyib") + " --volume-size 22016";
        },
        [&](Tree &t, const CutRun &run, const Round &r) {
            const bool reported = run.finished && run.status == 0;
            if (!restoring(r)) {
                const bool whole = Exists(t / "bk/b.zyib") &&
                                   wholeOnlyIfSource("--backup " + Quoted(t / "bk/b.zyib"), "the backup", r.index);
                if (reported) {
                    EXPECT_TRUE(whole) << "backup-journal reported the backup made, and the cut took part of it";
                }
                EXPECT_EQ(Zy("dump " + Quoted(t / "src/shop"), s.dir.path).out, s.dump);
                return;
            }
            // Every file the restoration may have left beside the database.
            const std::string db = t / "restored";
            for (const std::string &name : FilesIn(db)) {
                if (name.rfind("restored.", 0) == 0 || name == kHistory) continue;
                wholeOnlyIfSource("--journal " + Quoted(db + "/" + name), name, r.index);
            }
            const enginetest::RunResult again = Zy(RestoreArgs(db, true, t / "bk/b.zyib", " --no-finish"), s.dir.path);
            EXPECT_EQ(again.status, 0) << again.out << again.err;
            EXPECT_EQ(Records(Zy("dump " + Quoted(db), s.dir.path).out), Records(s.dump));
        },
        &tally, &why);
    if (!mounted) GTEST_SKIP() << "no FUSE here: " << why;
    EXPECT_GT(checked, 0);
}

}  // namespace
