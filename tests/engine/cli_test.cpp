// zyengine's command-line contract: help, version, the one style of usage error that
// names the option, exit statuses and the stream each answer goes to; the progress
// line of long work on a terminal; and files of the user's left alone without --force.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include "engine_fixture.h"
#include "cli_args.h"
#include "progress_line.h"

namespace {

using enginetest::RunEngine;
using enginetest::TempDir;

// An empty part is found in any text, so a row or check that passes one would prove nothing.
bool Contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// Each row is one run of the engine, judged on exit status, a fragment of the expected stream and
// the silence of the other stream. The rows build their arguments from dir and db when the table
// is initialised, so both must be set up above it.
TEST(CommandLine, AnswersGoToTheRightStreamWithTheirExitStatus) {
    TempDir dir;
    const std::string db = dir / "shop";
    // An ASSERT, since most rows name this database: without it they would fail for a reason other
    // than the one they test.
    ASSERT_EQ(RunEngine("new " + db + " --structure " + enginetest::DemoStructure(), dir.path).status, 0);
    // A plain file outside any database folder. Its refusal has to end right after "not a file",
    // whereas the one for shop.data goes on to name the folder to give instead.
    enginetest::WriteText(dir / "notes.txt", "not a database\n");
    enum Stream { kOut, kErr };
    struct Case {
        std::string args;
        // The rows expect 2 for a command line that cannot be accepted and 1 for a well-formed
        // command that then fails, such as a dump of a missing path.
        int status;
        Stream stream;      // where `says` is written; the other stream stays empty
        // Searched for as a fragment, so a row pins only the words it cares about. A closing
        // newline pins the end of the message too: "--bogus\n" fails if a suggestion follows the
        // option's name.
        std::string says;
    } cases[] = {
        {"--help", 0, kOut, "usage: zyengine COMMAND"},
        {"-h", 0, kOut, "usage: zyengine COMMAND"},
        {"help", 0, kOut, "usage: zyengine COMMAND"},
        // The top-level usage lists every option of every command.
        {"--help", 0, kOut, "[--journal PATH]"},
        {"--help", 0, kOut, "--cancel-percent C"},
        {"--help", 0, kOut, "Exit status: 0 success, 1 failure"},
        {"help run", 0, kOut, "--txn-percent T"},
        {"help run", 0, kOut, "chance in percent that a process opens a transaction"},
        {"run --help", 0, kOut, "usage: zyengine run DB --ops N"},
        {"open -h", 0, kOut, "--transcript FILE"},
        {"backup-journal --help", 0, kOut, "--volume-size BYTES"},
        {"--version", 0, kOut, "zyengine 1."},
        {"", 2, kErr, "usage: zyengine COMMAND"},
        {"frobnicate", 2, kErr, "zyengine: error: unknown command \"frobnicate\""},
        {"help frobnicate", 2, kErr, "unknown command \"frobnicate\""},
        {"--bogus", 2, kErr, "zyengine: error: unknown option --bogus"},
        {"run " + db + " --ops 3 --bogus", 2, kErr, "zyengine run: error: unknown option --bogus"},
        {"run " + db + " --ops 3 --bogus=1", 2, kErr, "zyengine run: error: unknown option --bogus"},
        // A mistyped option: the closest one is suggested, none when nothing is close.
        {"run " + db + " --ops 3 --bogus", 2, kErr, "zyengine run: error: unknown option --bogus\n"},
        {"run " + db + " --ops 3 --seeds 2", 2, kErr, "unknown option --seeds (did you mean --seed?)"},
        {"restore " + db + " --journal j --untill x", 2, kErr, "unknown option --untill (did you mean --until?)"},
        {"restore " + db + " --journal j --dryrun", 2, kErr, "unknown option --dryrun (did you mean --dry-run?)"},
        {"restore " + db + " --jorunal j", 2, kErr, "unknown option --jorunal (did you mean --journal?)"},
        {"open " + db + " --headlss", 2, kErr, "unknown option --headlss (did you mean --headless?)"},
        // A database is its folder: one of its files is refused, naming the folder.
        {"dump " + db + "/shop.data", 1, kErr,
         "zyengine dump: error: " + db + "/shop.data: a database is a folder, not a file; this is one of its files: "
         "give " + db + " instead"},
        {"dump " + (dir / "notes.txt"), 1, kErr, (dir / "notes.txt") + ": a database is a folder, not a file\n"},
        {"run " + db + " --ops", 2, kErr, "zyengine run: error: option --ops needs a value"},
        {"run " + db, 2, kErr, "zyengine run: error: missing option --ops N"},
        {"run --ops 3", 2, kErr, "zyengine run: error: missing DB"},
        {"run " + db + " --ops x", 2, kErr, "zyengine run: error: --ops wants a whole number, not \"x\""},
        {"run " + db + " --ops 1 --processes 0", 2, kErr, "--processes wants a whole number from 1 to 32767"},
        {"run " + db + " --ops 1 --txn-percent=101", 2, kErr, "--txn-percent wants a whole number from 0 to 100"},
        {"open " + db + " --launch=yes", 2, kErr, "zyengine open: error: option --launch takes no value"},
        {"open " + db + " --s x", 2, kErr, "zyengine open: error: ambiguous option --s (--script, --screen)"},
        {"help restore", 0, kOut, "--until-entry N"},
        {"help restore", 0, kOut, "--progress"},
        {"help run", 0, kOut, "--progress"},
        {"restore " + db, 2, kErr, "zyengine restore: error: give one of --journal FILE and --backup FIRST"},
        {"restore " + db + " --journal j --backup b", 2, kErr, "give one of --journal FILE and --backup FIRST"},
        // A moment is a date and a time, with a blank or a T between them, or a date
        // alone; anything else is refused before anything runs.
        {"restore " + db + " --journal j --until '2026-01-05 10:00'", 2, kErr,
         "--until wants a moment as \"YYYY-MM-DD HH:MM:SS\" (or with a T between date and time) or a date alone, "
         "1904 to 2040, not \"2026-01-05 10:00\""},
        {"restore " + db + " --journal j --until 2026-1-5", 2, kErr, "--until wants a moment"},
        {"restore " + db + " --journal j --until 2026-01-05t10:00:00", 2, kErr, "--until wants a moment"},
        {"restore " + db + " --journal j --until 2026-02-30", 2, kErr, "--until wants a moment"},
        {"restore " + db + " --journal j --until '2026-02-29 10:00:00'", 2, kErr, "--until wants a moment"},
        {"restore " + db + " --journal j --until '2026-01-05 24:00:00'", 2, kErr, "--until wants a moment"},
        {"restore " + db + " --journal j --all --until-entry 3", 2, kErr,
         "give at most one of --until, --until-entry and --all"},
        {"restore " + db + " --journal j --finish --no-finish", 2, kErr, "give --finish or --no-finish, not both"},
        {"restore " + db + " --journal j --until-entry 0", 2, kErr,
         "--until-entry wants a whole number from 1 to 2147483647"},
        {"restore " + db + " --journal j --dry-run --finish", 2, kErr, "--dry-run integrates nothing"},
        // The module's working folder must be one.
        {"open " + db + " --work-dir " + (dir / "missing"), 1, kErr,
         "zyengine open: error: --work-dir " + (dir / "missing") + ": not a folder"},
        {"restore " + db + " --journal j --work-dir " + (dir / "missing"), 1, kErr,
         "zyengine restore: error: --work-dir " + (dir / "missing") + ": not a folder"},
        {"copy " + db, 2, kErr, "zyengine copy: error: missing DEST"},
        {"dump " + db + " " + db, 2, kErr, "zyengine dump: error: unexpected argument"},
        {"dump " + (dir / "missing"), 1, kErr, "zyengine dump: error: "},
        // --opt=value and --opt value are one thing; options may come before operands.
        {"run --ops=2 " + db + " --seed=3", 0, kOut, "2 operations in "},
        {"run " + db + " --ops 2 --seed 3", 0, kOut, "2 operations in "},
    };
    for (const Case &c : cases) {
        // Names the failing row by its arguments, as every row goes through the same checks.
        SCOPED_TRACE(c.args);
        const enginetest::RunResult r = RunEngine(c.args, dir.path);
        EXPECT_EQ(r.status, c.status) << r.err;
        const std::string &said = c.stream == kOut ? r.out : r.err;
        const std::string &other = c.stream == kOut ? r.err : r.out;
        EXPECT_TRUE(Contains(said, c.says)) << "stdout: " << r.out << "\nstderr: " << r.err;
        // Compared whole, not searched: a correct answer still fails the row if a stray warning
        // reaches the other stream.
        EXPECT_EQ(other, "");
        // Every usage error shows the command's synopsis and where its help is.
        if (c.status == 2 && c.args.find(' ') != std::string::npos && !Contains(c.args, "help")) {
            // The blank in the arguments stands for a command followed by something. Empty
            // arguments, a lone "frobnicate" and a lone "--bogus" are left out because they have
            // no known command whose help could be named, and "help frobnicate" is left out by the
            // word help.
            EXPECT_TRUE(Contains(r.err, "Try 'zyengine help ")) << r.err;
        }
    }
}

// Walks the same command table the program's sources declare, so a command or option added there
// is checked here without a new row.
TEST(CommandLine, EveryCommandHasHelpThatExplainsEachOfItsOptions) {
    TempDir dir;
    for (const zy::CommandSpec &c : zy::Commands()) {
        SCOPED_TRACE(c.name);
        const enginetest::RunResult byHelp = RunEngine(std::string("help ") + c.name, dir.path);
        const enginetest::RunResult byFlag = RunEngine(std::string(c.name) + " --help", dir.path);
        EXPECT_EQ(byHelp.status, 0);
        EXPECT_EQ(byFlag.status, 0);
        // Both spellings must print the same bytes, which is why the option checks below need to
        // look at only one of the two.
        EXPECT_EQ(byHelp.out, byFlag.out);
        for (const zy::OptionSpec &o : c.options) {
            EXPECT_TRUE(Contains(byHelp.out, std::string("--") + o.name)) << byHelp.out;
            // The help text is looked for as one unbroken piece, so output that wrapped it over
            // two lines or shortened it would fail.
            EXPECT_TRUE(Contains(byHelp.out, o.help)) << byHelp.out;
        }
    }
}

// Three runs work on the same database, one after another, and records pile up in it. The checks
// therefore look at the number of operations asked for, not at what the database holds.
TEST(CommandLine, RunShowsProgressOnATerminalAndASummaryAtTheEnd) {
    TempDir dir;
    const std::string db = dir / "shop";
    ASSERT_EQ(RunEngine("new " + db + " --structure " + enginetest::DemoStructure(), dir.path).status, 0);
    // Not a terminal: the summary alone.
    const enginetest::RunResult plain = RunEngine("run " + db + " --ops 600", dir.path);
    ASSERT_EQ(plain.status, 0) << plain.err;
    // Progress belongs on stderr, so an empty stderr shows that none was written.
    EXPECT_EQ(plain.err, "");
    EXPECT_TRUE(Contains(plain.out, "600 operations in ")) << plain.out;
    EXPECT_TRUE(Contains(plain.out, " creates, ")) << plain.out;
    // Asked for without a terminal: lines a log keeps, each whole, none rewritten.
    const enginetest::RunResult logged = RunEngine("run " + db + " --ops 600 --progress", dir.path);
    ASSERT_EQ(logged.status, 0) << logged.err;
    // With a start position of 0, rfind can match only at the very beginning, so this asks whether
    // the log starts with the prefix.
    EXPECT_EQ(logged.err.rfind("run: ", 0), 0u) << logged.err;
    EXPECT_TRUE(Contains(logged.err, " of 600 operations (")) << logged.err;
    EXPECT_EQ(logged.err.back(), '\n') << logged.err;
    // A carriage return is how a terminal line is drawn over; in a log it would leave overwritten
    // fragments.
    EXPECT_FALSE(Contains(logged.err, "\r")) << logged.err;
    EXPECT_TRUE(Contains(logged.out, "600 operations in ")) << logged.out;
    // A terminal (script(1) gives the command one): the progress line as well.
    if (std::system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "script(1) is not installed";
    // Reached only where script(1) exists; the skip above comes after the two runs without a
    // terminal, so those are checked everywhere.
    const std::string typescript = dir / "tty.txt";
    // Option -c runs the command on a terminal of its own, -e hands back its exit status so that
    // the ASSERT below judges the engine, and -q drops script's own messages. The session is read
    // from the typescript, so the copy on stdout is thrown away.
    const std::string cmd = "script -qec \"'" + enginetest::Engine() + "' run " + db + " --ops 3000\" '" +
                            typescript + "' >/dev/null 2>&1 </dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const std::string seen = enginetest::ReadText(typescript);
    // 256 of 3,000 is 8.53 percent and is shown as 8: the fraction is cut off, not rounded. The
    // total is above 999 so that the thousands comma shows as well.
    EXPECT_TRUE(Contains(seen, "run: 256 of 3,000 operations (8%)")) << seen;
    // The typescript records everything the terminal received, so the summary from stdout is found
    // beside the progress from stderr.
    EXPECT_TRUE(Contains(seen, "3,000 operations in ")) << seen;
}

TEST(CommandLine, AnExistingTranscriptIsReplacedOnlyWithForce) {
    TempDir dir;
    const std::string db = dir / "shop";
    ASSERT_EQ(RunEngine("new " + db + " --structure " + enginetest::DemoStructure(), dir.path).status, 0);
    enginetest::WriteText(dir / "s.txt", "quit\n");
    enginetest::WriteText(dir / "notes.txt", "the user's own notes\n");
    // Kept in a variable because both runs must be the same command, differing in --force alone.
    const std::string open = "open " + db + " --launch --headless --script " + (dir / "s.txt") + " --transcript " +
                             (dir / "notes.txt");
    const enginetest::RunResult refused = RunEngine(open, dir.path);
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(Contains(refused.err, "already exists; give --force to replace it")) << refused.err;
    // The whole text must survive: a refusal that came after the file was opened for writing would
    // already have emptied it.
    EXPECT_EQ(enginetest::ReadText(dir / "notes.txt"), "the user's own notes\n");
    const enginetest::RunResult forced = RunEngine(open + " --force", dir.path);
    EXPECT_EQ(forced.status, 0) << forced.err;
    // The user's notes hold no "end" line, so finding one shows that the forced session wrote its
    // transcript here.
    EXPECT_TRUE(Contains(enginetest::ReadText(dir / "notes.txt"), "end\n"));
}

// Without a terminal, asked for: a line when a phase begins, then one every few
// seconds of the caller's clock; off, nothing.
TEST(ProgressLine, ALogGetsALineAtEachPhaseAndEveryFewSeconds) {
    TempDir dir;
    for (zy::ProgressWriter::Mode mode : {zy::ProgressWriter::kLog, zy::ProgressWriter::kOff}) {
        const std::string path = dir / "err.txt";
        // Empties what is already buffered for the real stderr, which would otherwise land in the
        // file.
        fflush(stderr);
        // Keeps a second descriptor for the real stderr, the only way back once descriptor 2
        // points at the file.
        const int saved = dup(2);
        // Mode "w" truncates, so the pass with kOff does not find the lines the kLog pass left.
        FILE *f = fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        dup2(fileno(f), 2);
        zy::ProgressWriter w;
        w.mode = mode;
        w.prefix = "job: ";
        // Times are derived from the constant and passed in, so the test waits for nothing and
        // still holds if the interval changes.
        const double every = zy::kProgressLogSeconds;
        w.Show("a 1", "a", 0);
        w.Show("a 2", "a", every / 3);
        // Measured from the line written at 0, this is still 0.1 s short of the interval, so
        // nothing is written.
        w.Show("a 3", "a", every - 0.1);
        w.Show("a 4", "a", every + 0.1);
        // Only 0.1 s after the last line, but a new phase does not wait for the interval. The next
        // call, in the same phase, does.
        w.Show("b 1", "b", every + 0.2);
        w.Show("b 2", "b", every + 0.3);
        w.Clear();
        // Must come before descriptor 2 is put back, or lines still buffered would go to the real
        // stderr and be missing from the file.
        fflush(stderr);
        dup2(saved, 2);
        close(saved);
        fclose(f);
        EXPECT_EQ(enginetest::ReadText(path), mode == zy::ProgressWriter::kLog ? "job: a 1\njob: a 4\njob: b 1\n" : "");
    }
}

// In the second row 120,000 in 4 s is 30,000 a second; the 1,880,000 still to do take 62.7 s,
// shown as 1 min 03 s. A start at zero seconds gives no rate, a finished job no time left, and a
// total of 0 neither percentage nor time left, which also avoids dividing by zero.
TEST(ProgressLine, TellsDoneRateAndTimeLeft) {
    struct Case {
        uint64_t done, total;
        double seconds;
        const char *line;
    } cases[] = {
        {0, 2000000, 0, "0 of 2,000,000 operations (0%)"},
        {120000, 2000000, 4, "120,000 of 2,000,000 operations (6%), 30,000 a second, about 1 min 03 s left"},
        {1000, 2000, 1, "1,000 of 2,000 operations (50%), 1,000 a second, about 1 s left"},
        {2000, 2000, 2, "2,000 of 2,000 operations (100%), 1,000 a second"},
        {10, 0, 1, "10 of 0 operations, 10 a second"},
        {1, 10000000, 1, "1 of 10,000,000 operations (0%), 1 a second, about 2777 h 46 min left"},
    };
    for (const Case &c : cases) EXPECT_EQ(zy::ProgressLine(c.done, c.total, c.seconds), c.line);
    // The rate comes from the unrounded time: 2,000,000 / 57.14 is 35,001.75, cut to 35,001, while
    // the printed 57.1 would give 35,026.
    EXPECT_EQ(zy::DoneLine(2000000, 57.14), "2,000,000 operations in 57.1 s (35,001 a second)");
    // No elapsed time means no rate to tell, and a single operation takes the singular.
    EXPECT_EQ(zy::DoneLine(1, 0), "1 operation in 0.0 s");
}

}  // namespace
