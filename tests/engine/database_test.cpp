// Databases through scripts: apply then dump, transactions and their undo, locks
// between processes, copies, crash recovery, and the refusals that keep a database
// and its journal telling the same story.
#include <gtest/gtest.h>

#include "database.h"
#include "engine_fixture.h"
#include "journal_writer.h"
#include "record_text.h"
#include "script.h"

namespace {

using namespace zy;
using enginetest::TempDir;

// Numbers follow the order of the lines: Items is table 1 and Notes table 2, which scripts may use
// in place of the names. Ann and Bob are users 1 and 2, and the group Staff shows in the journal
// as -11. Changing the order here changes numbers expected in the tests below.
const char kShop[] =
    "table Items\n"
    "  field Name alpha\n"
    "  field Price real\n"
    "  field Lines subtable L\n"
    "table Notes\n"
    "  field Text text\n"
    "subtable L\n"
    "  field Qty integer\n"
    "user Ann\n"
    "user Bob\n"
    "group Staff\n";

// A new database in a folder of its own for each instance. The id is fixed by default, so a dump
// can be compared as complete text. Apply, Dump and JournalPath work by path and keep no open
// handle between calls, which lets a test change files or open the database itself in between.
struct Shop {
    TempDir dir;
    std::string db;
    explicit Shop(uint32_t baseid = 0x11223344u) {
        enginetest::WriteText(dir / "shop.structure.txt", kShop);
        db = dir / "shop";
        std::string error;
        EXPECT_TRUE(CreateDatabase(db, dir / "shop.structure.txt", &baseid, &error)) << error;
    }
    bool Apply(const std::string &script, std::string *error) {
        // The name "script" is what error messages begin with, followed by the line number; the
        // tests below compare it. Each call opens the database, runs the text and closes it again,
        // also when a statement fails.
        return ApplyScript(db, script, "script", error);
    }
    std::string Dump(const std::string &which = "") {
        // With no argument it dumps the shop's own database; a path selects another one, such as a
        // copy.
        std::string text, error;
        EXPECT_TRUE(DumpDatabase(which.empty() ? db : which, &text, &error)) << error;
        return text;
    }
    std::string JournalPath() {
        std::string path, error;
        EXPECT_TRUE(CurrentJournalPath(db, &path, &error)) << error;
        return path;
    }
};

TEST(Database, ScriptThenDumpGivesTheCanonicalText) {
    Shop s;
    std::string error;
    // Seven record operations give counter 7, although three records remain in Items and one in
    // Notes. A field that was not given comes out as its empty value, such as Price=0 or Lines=[].
    // After record 10 the next free number is 11 and the gap from 1 to 9 stays unfilled. The last
    // line names its table by number.
    ASSERT_TRUE(s.Apply("create Items Name=Pen Price=1.5\n"
                        "create Items 10 Name=\"Big box\" Lines=[ {Qty=2} {Qty=-1} ]\n"
                        "create Notes Text=\"a \\\"b\\\"\"\n"
                        "modify Items 0 Price=2.25\n"      // Name stays
                        "create Items Name=Cup\n"          // next number after 10
                        "delete Notes 0\n"
                        "create 2 5 Text=kept\n",
                        &error))
        << error;
    EXPECT_EQ(s.Dump(),
              "baseid 0x11223344\n"
              "counter 7\n"
              "lognum 1\n"
              "table 1 Items\n"
              "record 0 Name=\"Pen\" Price=2.25 Lines=[]\n"
              "record 10 Name=\"Big box\" Price=0 Lines=[ {Qty=2} {Qty=-1} ]\n"
              "record 11 Name=\"Cup\" Price=0 Lines=[]\n"
              "table 2 Notes\n"
              "record 5 Text=\"kept\"\n");
}

TEST(Database, CancelPutsRecordsBackAndTheCounterKeepsCounting) {
    Shop s;
    std::string error;
    ASSERT_TRUE(s.Apply("create Items Name=A\ncreate Items Name=B\n", &error)) << error;
    // Taken as the state to which the cancel has to return.
    const std::string before = s.Dump();
    // Record 0 is changed twice, so the cancel has to go back to its value before the transaction
    // and not to the first change. Record 1 is deleted and made again under the same number, and
    // must come back as B and not as "reborn".
    ASSERT_TRUE(s.Apply("begin\n"
                        "modify Items 0 Name=changed\n"
                        "modify Items 0 Name=twice\n"
                        "delete Items 1\n"
                        "create Items 1 Name=reborn\n"
                        "create Items Name=new\n"
                        "cancel\n",
                        &error))
        << error;
    std::string after = s.Dump();
    // Same records, counter 2 + 5.
    EXPECT_EQ(after.substr(after.find("lognum")), before.substr(before.find("lognum")));
    EXPECT_NE(after.find("counter 7\n"), std::string::npos) << after;

    // A new transaction on a record from the cancelled one has to work, which shows that the
    // cancel ended the old transaction and left no lock on the record.
    ASSERT_TRUE(s.Apply("begin\nmodify Items 0 Name=kept\ncommit\n", &error)) << error;
    EXPECT_NE(s.Dump().find("record 0 Name=\"kept\""), std::string::npos);
}

TEST(Database, OpenTransactionLocksItsRecordsAgainstOtherProcesses) {
    Shop s;
    std::string error;
    ASSERT_TRUE(s.Apply("create Items Name=A\ncreate Items Name=B\n", &error)) << error;
    // The first three rows leave process 1's transaction open while process 2 touches the same
    // record. A deleted record stays locked too: its number is not free for others until the
    // transaction ends, since a cancel would have to put the record back.
    struct Case { const char *what; const char *script; const char *message; } cases[] = {
        {"modify of a touched record", "process 1\nbegin\nmodify Items 0 Name=x\nprocess 2\nmodify Items 0 Name=y\n", "locked"},
        {"delete of a touched record", "process 1\nbegin\nmodify Items 0 Name=x\nprocess 2\ndelete Items 0\n", "locked"},
        {"create over a deleted one", "process 1\nbegin\ndelete Items 0\nprocess 2\ncreate Items 0 Name=z\n", "locked"},
        {"second begin", "begin\nbegin\n", "already"},
        {"commit without begin", "commit\n", "no open transaction"},
        {"record operation of process 0", "process 0\ncreate Items Name=q\n", "process 0"},
        {"create over an existing record", "create Items 1 Name=q\n", "exists"},
        {"modify of a missing record", "modify Items 9 Name=q\n", "does not exist"},
        {"unknown table", "create Things Name=q\n", "no table"},
        {"unknown statement", "select *\n", "unknown statement"},
    };
    // One snapshot is enough for all rows, because a failed script must leave the records as they
    // were.
    const std::string before = s.Dump();
    for (const Case &c : cases) {
        EXPECT_FALSE(s.Apply(c.script, &error)) << c.what;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
        // The message must begin with the script's name; rfind with position 0 matches there or
        // nowhere.
        EXPECT_EQ(error.rfind("script:", 0), 0u) << c.what << ": " << error;
        // A failed script still closes the database: its transactions are cancelled.
        std::string dump = s.Dump();
        // The comparison starts at "lognum" and so leaves out the counter, which goes up for
        // operations that were later cancelled.
        EXPECT_EQ(dump.substr(dump.find("lognum")), before.substr(before.find("lognum"))) << c.what;
    }
    // Other records stay free for other processes.
    EXPECT_TRUE(s.Apply("process 1\nbegin\nmodify Items 0 Name=x\nprocess 2\nmodify Items 1 Name=y\n"
                        "process 1\ncommit\n",
                        &error))
        << error;
}

// Each statement refuses, by line and with its own words, what it cannot run; the
// lines before it have run, and nothing after it does.
TEST(Database, ScriptStatementsSayWhyTheyCannotRun) {
    Shop s;
    // The messages are compared in full, so a change of wording has to be made here too. Comments
    // and blank lines count as lines, hence script:3. 4294967296 is 2 to the power 32, one more
    // than 32 bits hold, and 0x123 has an odd number of digits and so no whole number of bytes.
    // One row creates a record before it fails; no later row depends on that record.
    struct Case {
        const char *script;
        const char *error;   // in full
    } cases[] = {
        {"user nobody\n", "script:1: no user \"nobody\""},
        {"user\n", "script:1: wrong number of words for \"user\""},
        {"stamp tomorrow\n", "script:1: expected \"stamp YYYY-MM-DD HH:MM:SS\" or \"stamp +SECONDS\""},
        {"stamp +4294967296\n", "script:1: expected \"stamp YYYY-MM-DD HH:MM:SS\" or \"stamp +SECONDS\""},
        {"process one\n", "script:1: bad process number"},
        {"# begin\n\nbegin now\n", "script:3: wrong number of words for \"begin\""},
        {"create Things Name=q\n", "script:1: no table \"Things\""},
        {"create 9 Name=q\n", "script:1: no table 9"},
        {"modify Items Name=q\n", "script:1: expected a record number after the table"},
        {"create Items Name=q\ndelete Items 0 now\n", "script:2: wrong number of words for \"delete\""},
        {"raw 256\n", "script:1: raw needs a kind from 0 to 255"},
        {"raw 1 colour=red\n", "script:1: bad raw setting \"colour=red\""},
        {"raw 1 data=0x123\n", "script:1: bad raw setting \"data=0x123\""},
        {"flush now\n", "script:1: wrong number of words for \"flush\""},
        {"crash now\n", "script:1: wrong number of words for \"crash\""},
        {"select *\n", "script:1: unknown statement \"select\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script);
        std::string error;
        EXPECT_FALSE(s.Apply(c.script, &error));
        EXPECT_EQ(error, c.error);
    }
    // A refusal of the engine's own comes with its status.
    std::string error;
    EXPECT_FALSE(s.Apply("commit\n", &error));
    // The text in between is the engine's and is not fixed here. What is checked is the line
    // number in front and the negative status in brackets at the end.
    EXPECT_EQ(error.rfind("script:1: ", 0), 0u) << error;
    EXPECT_EQ(error.back(), ')') << error;
    EXPECT_NE(error.find(" (-"), std::string::npos) << error;
    // What runs: comments, blank lines, a stamp moved on, and a crash that ends the
    // script there.
    EXPECT_TRUE(s.Apply("# a comment\n\nstamp +5\nraw 9 process=2 data=0x00FF\ncrash\nselect *\n", &error)) << error;
}

TEST(Database, ProcessZeroCancelsEveryOpenTransaction) {
    // A close of process 0 abandons the transactions open at it: a commit cancels them
    // as a cancel does, and what the processes do afterwards is outside them.
    for (const char *close : {"commit", "cancel"}) {
        // Each way of closing gets a new database, so the counter starts from the same value in
        // both rounds.
        SCOPED_TRACE(close);
        Shop s;
        std::string error;
        // Process 0 closes with the transactions of processes 1 and 2 still open. Afterwards
        // process 1 creates a record without a transaction, and process 2 can begin again, which
        // would be refused if its old transaction were still there.
        ASSERT_TRUE(s.Apply(std::string("process 1\nbegin\ncreate Items Name=one\nprocess 2\nbegin\n"
                                        "create Notes Text=two\nprocess 0\n") + close +
                                "\nprocess 1\ncreate Items Name=after\nprocess 2\nbegin\ncommit\n",
                            &error))
            << error;
        const std::string dump = s.Dump();
        EXPECT_EQ(dump.find("Name=\"one\""), std::string::npos) << dump;
        EXPECT_EQ(dump.find("Text=\"two\""), std::string::npos) << dump;
        EXPECT_NE(dump.find("Name=\"after\""), std::string::npos) << dump;
        // Three creates were performed, and the two cancelled ones still count.
        EXPECT_NE(dump.find("counter 3\n"), std::string::npos) << dump;
        const enginetest::JFile j = enginetest::ReadJournal(s.JournalPath());
        ASSERT_TRUE(j.ok);
        int zeroCloses = 0;
        // Kind 5 is a commit and 6 a cancel. Whichever was asked for, one record of process 0
        // stands for the closing of both transactions.
        for (const auto &r : j.records) zeroCloses += (r.kind == 5 || r.kind == 6) && r.process == 0;
        EXPECT_EQ(zeroCloses, 1);
    }
}

TEST(Database, JournalHoldsWhatTheScriptDid) {
    Shop s;
    std::string error;
    // The statements user, stamp and process write no records; they set what the records after
    // them carry. That is why the kinds below show nothing for them.
    ASSERT_TRUE(s.Apply("user Bob\nstamp 2026-03-01 10:00:00\nprocess 3\nbegin\ncreate Items Name=a\n"
                        "stamp +5\nuser Staff\ncommit\nflush\nendmark\nraw 42 process=0 table=7 record=-3 data=0x0102\n"
                        "close\nopen\n",
                        &error))
        << error;
    const enginetest::JFile j = enginetest::ReadJournal(s.JournalPath());
    ASSERT_TRUE(j.ok);
    std::vector<int> kinds;
    for (const auto &r : j.records) kinds.push_back(r.kind);
    // Each apply opens (7) and closes (8) the database.
    EXPECT_EQ(kinds, (std::vector<int>{7, 4, 1, 5, 9, 10, 2, 42, 8, 7, 8}));
    const auto &r = j.records;
    // Index 0 is the open record. Record 1 is the begin with Bob as user 2, record 2 the create
    // with the same stamp, as a stamp that was set stands still until it is moved. Record 3 is the
    // commit, 5 seconds later and under the group Staff.
    EXPECT_EQ(r[1].process, 3);
    EXPECT_EQ(r[1].user, 2);
    EXPECT_EQ(r[2].stamp, r[1].stamp);
    EXPECT_EQ(r[3].stamp, r[1].stamp + 5);
    EXPECT_EQ(r[3].user, -11);
    EXPECT_EQ(r[6].tablenum, -1);
    EXPECT_EQ(r[6].recnum, -1);
    EXPECT_EQ(r[7].data, (std::vector<uint8_t>{1, 2}));
    // The raw statement takes its values as given, even a negative record number, and does not
    // count as an operation.
    EXPECT_EQ(r[7].recnum, -3);
    EXPECT_EQ(j.lastop - j.firstop, 2);   // the create and the end marker
    // The header's count and the distance between its first and last operation must agree, and its
    // last position must point at the final record, here the close.
    EXPECT_EQ(j.opcount, 2u);
    EXPECT_EQ(j.lastpos, r.back().pos);
    EXPECT_NE(s.Dump().find("counter 2\n"), std::string::npos);
}

TEST(Database, CopyIsTakenAtItsCounterAndThenGoesItsOwnWay) {
    Shop s;
    std::string error;
    ASSERT_TRUE(s.Apply("create Items Name=A\ncreate Items Name=B\n", &error)) << error;
    // The name of this folder decides the name of the copy's journal, checked further down.
    const std::string copy = s.dir / "backup";
    ASSERT_TRUE(CopyDatabase(s.db, copy, &error)) << error;
    EXPECT_EQ(s.Dump(copy), s.Dump());
    ASSERT_TRUE(s.Apply("delete Items 0\n", &error)) << error;
    EXPECT_NE(s.Dump(copy), s.Dump());
    // The original is at 3 after the delete while the copy stays at 2, the moment it was taken.
    EXPECT_NE(s.Dump(copy).find("counter 2\n"), std::string::npos);
    EXPECT_FALSE(CopyDatabase(s.db, copy, &error));   // never over an existing folder
    // The copy starts its own journal from its counter at its first open.
    ASSERT_TRUE(ApplyScript(copy, "create Notes Text=mine\n", "c", &error)) << error;
    std::string path;
    ASSERT_TRUE(CurrentJournalPath(copy, &path, &error));
    EXPECT_EQ(path, copy + "/backup.journal");
    const enginetest::JFile j = enginetest::ReadJournal(path);
    // The copy's journal starts at 2, where the copy was taken, and its own create makes 3. The
    // original also stands at 3 through its delete, and both have the same id, so id and counter
    // together do not tell the two histories apart.
    EXPECT_EQ(j.firstop, 2);
    EXPECT_EQ(j.lastop, 3);
    EXPECT_EQ(j.baseid, 0x11223344u);
    EXPECT_EQ(enginetest::ReadJournal(s.JournalPath()).lastop, 3);   // the original's own
}

// A first open creates the journal, then names it in the data file: a process that
// died between the two leaves the file and a data file that names none. The next open
// takes that file (a header continuing from the counter, nothing else) as the first
// journal, or makes it again when not even its header was written; any other file of
// that name it leaves alone and says so.
TEST(Database, AJournalLeftByAFirstOpenThatDiedIsTakenNeverAnotherFile) {
    struct Case {
        const char *what;
        std::vector<uint8_t> bytes;   // empty: the journal's header, as the first open makes it
        uint32_t baseid;
        bool opens;
    } cases[] = {
        {"its header only", {}, 0x11223344u, true},
        {"not even its header", {0x00, 0x00, 0x00}, 0, true},
        {"another database's empty journal", {}, 0x55667788u, false},
        {"a file that is no journal", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', ' ', 'o', 'f', ' ',
                                       't', 'e', 'x', 't', ' ', 'a', 'n', 'd', ' ', 'n', 'o', 't', ' ', 'a', ' ',
                                       'j', 'o', 'u', 'r', 'n', 'a', 'l', '\n'},
         0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Shop s;
        std::string error;
        ASSERT_TRUE(s.Apply("create Items Name=A\n", &error)) << error;
        const std::string copy = s.dir / "backup", path = copy + "/backup.journal";
        ASSERT_TRUE(CopyDatabase(s.db, copy, &error)) << error;
        if (c.bytes.empty()) {
            JournalWriter *w = CreateJournal(path, 1, c.baseid, 1, &error);
            ASSERT_NE(w, nullptr) << error;
            CloseJournal(w);
        } else {
            enginetest::WriteBytes(path, c.bytes);
        }
        const std::vector<uint8_t> before = enginetest::ReadBytes(path);
        error.clear();
        const bool opened = ApplyScript(copy, "create Notes Text=mine\n", "c", &error);
        EXPECT_EQ(opened, c.opens) << error;
        if (c.opens) {
            const enginetest::JFile j = enginetest::ReadJournal(path);
            EXPECT_EQ(j.firstop, 1);
            EXPECT_EQ(j.lastop, 2);
            EXPECT_EQ(j.baseid, 0x11223344u);
        } else {
            EXPECT_NE(error.find("backup.journal"), std::string::npos) << error;
            EXPECT_EQ(enginetest::ReadBytes(path), before) << "left as it was";
            EXPECT_NE(s.Dump(copy).find("counter 1\n"), std::string::npos);
        }
    }
}

TEST(Database, CrashLeavesTransactionsThatTheNextOpenCancels) {
    Shop s;
    std::string error;
    ASSERT_TRUE(s.Apply("create Items Name=A\n", &error)) << error;
    // The modify and the create raise the counter from 1 to 3, and the crash comes with the
    // transaction of process 4 still open.
    ASSERT_TRUE(s.Apply("process 4\nbegin\nmodify Items 0 Name=half\ncreate Notes Text=lost\ncrash\n", &error))
        << error;
    // Opening again cancels the transaction, and says so in the journal.
    ASSERT_TRUE(s.Apply("", &error)) << error;
    const std::string dump = s.Dump();
    EXPECT_NE(dump.find("Name=\"A\""), std::string::npos) << dump;
    EXPECT_EQ(dump.find("lost"), std::string::npos) << dump;
    EXPECT_NE(dump.find("counter 3\n"), std::string::npos) << dump;
    const enginetest::JFile j = enginetest::ReadJournal(s.JournalPath());
    std::vector<std::pair<int, int>> tail;
    // Needed before the loop: with fewer than five records, size() - 5 would wrap round to a huge
    // unsigned number and the loop would be skipped.
    ASSERT_GE(j.records.size(), 5u);
    for (size_t i = j.records.size() - 5; i < j.records.size(); ++i)
        tail.emplace_back(j.records[i].kind, j.records[i].process);
    // crash: no close record; then the next open, its cancel of process 4, its close.
    EXPECT_EQ(tail, (std::vector<std::pair<int, int>>{{3, 4}, {1, 4}, {7, 0}, {6, 4}, {8, 0}}));
    // The cancel at the open is written to the journal but is no operation, so the last number is
    // still that of the lost create.
    EXPECT_EQ(j.lastop, 3);
}

// The process dies after a flush wrote the journal and before the data it describes
// was committed: the journal is ahead of the data, and goes on past the transaction the
// data file holds open (here it commits it). The next open undoes that transaction
// without a close in the journal, takes its operations off the counter, so that the
// counter counts exactly the entries the data holds whole, and abandons what is open
// where the journal ends with one close of process 0 there.
TEST(Database, CrashWithTheJournalAheadUndoesOpenTransactionsAndTheirCount) {
    Shop s;
    std::string error;
    ASSERT_TRUE(s.Apply("create Items Name=base\n", &error)) << error;   // counter 1
    Database *d = OpenDatabase(s.db, kSessionOwn, 0, &error);
    ASSERT_NE(d, nullptr) << error;
    auto value = [&](int16_t table, const std::string &text) {
        const TableDef &t = DbSchema(d).tables[(size_t)table - 1];
        RecordValue r = EmptyRecord(DbSchema(d), t);
        size_t pos = 0;
        EXPECT_TRUE(ParseAssignments(DbSchema(d), t, text, &pos, &r, &error)) << error;
        return r;
    };
    auto create = [&](int16_t process, int16_t table, const std::string &text) {
        return DbCreate(d, OpContext{process, 1, 0}, table, -1, value(table, text), nullptr, &error);
    };
    auto modify = [&](int16_t process, int32_t recnum, const std::string &text) {
        return DbModify(d, OpContext{process, 1, 0}, 1, recnum, value(1, text), &error);
    };
    ASSERT_TRUE(DbBeginBatch(d, &error)) << error;
    ASSERT_EQ(DbBegin(d, OpContext{2, 1, 0}, &error), 0) << error;
    ASSERT_EQ(modify(2, 0, "Name=inside"), 0) << error;           // 2
    ASSERT_EQ(create(2, 2, "Text=inside"), 0) << error;           // 3
    ASSERT_EQ(create(1, 1, "Name=single"), 0) << error;           // 4
    ASSERT_TRUE(DbFlush(d, 0, &error)) << error;                  // the data holds 4
    ASSERT_TRUE(DbBeginBatch(d, &error)) << error;
    ASSERT_EQ(modify(2, 1, "Name=late"), 0) << error;             // 5
    ASSERT_EQ(DbCommit(d, OpContext{2, 1, 0}, &error), 0) << error;
    ASSERT_EQ(create(1, 1, "Name=after"), 0) << error;            // 6
    ASSERT_EQ(DbBegin(d, OpContext{3, 1, 0}, &error), 0) << error;
    ASSERT_EQ(create(3, 2, "Text=never"), 0) << error;            // 7
    // As if the process died here with its journal written: the batch is lost.
    AbandonDatabase(d);
    ASSERT_EQ(enginetest::ReadJournal(s.JournalPath()).lastop, 7);

    d = OpenDatabase(s.db, kSessionHost, 0, &error);
    ASSERT_NE(d, nullptr) << error;
    EXPECT_FALSE(DbHasTransaction(d, 2));
    ASSERT_TRUE(CloseDatabase(d, 0, &error)) << error;
    const std::string dump = s.Dump();
    // The base and the single operation; nothing of the transaction; 4 - 2 = 2.
    EXPECT_NE(dump.find("counter 2\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("Name=\"base\""), std::string::npos) << dump;
    EXPECT_NE(dump.find("Name=\"single\""), std::string::npos) << dump;
    EXPECT_EQ(dump.find("inside"), std::string::npos) << dump;
    const enginetest::JFile j = enginetest::ReadJournal(s.JournalPath());
    EXPECT_EQ(j.lastop, 7);
    std::vector<std::pair<int, int>> tail;
    ASSERT_GE(j.records.size(), 4u);
    for (size_t i = j.records.size() - 4; i < j.records.size(); ++i)
        tail.emplace_back(j.records[i].kind, j.records[i].process);
    // The journal as the process left it, then the open, the close of process 0 and the
    // close of the session; no close of process 2 anywhere after its commit.
    EXPECT_EQ(tail, (std::vector<std::pair<int, int>>{{1, 3}, {7, 0}, {6, 0}, {8, 0}}));
}

TEST(Database, RefusesWhatWouldMakeDatabaseAndJournalDisagree) {
    Shop s;
    std::string error;
    // Another structure file behind the database's back.
    const std::string structure = s.db + "/shop.structure";
    const std::string saved = enginetest::ReadText(structure);
    enginetest::WriteText(structure, saved + "table More\n field x alpha\n");
    EXPECT_FALSE(s.Apply("create Items Name=A\n", &error));
    EXPECT_NE(error.find("differs"), std::string::npos) << error;
    // Put back, or the next open would fail for this reason and not for the one the next part is
    // about.
    enginetest::WriteText(structure, saved);

    // A journal that is not in step with the counter (the module has work to do).
    Database *d = OpenDatabase(s.db, kSessionHost, 0, &error);
    ASSERT_NE(d, nullptr) << error;
    std::vector<uint8_t> none;
    ActionHeader h;
    // Kind 2 with table and record -1 is the same end marker that the script statement endmark
    // writes.
    h.kind = 2;
    h.tablenum = -1;
    h.recnum = -1;
    ASSERT_EQ(DbPerform(d, h, nullptr, 0, nullptr, &error), 0) << error;
    ASSERT_TRUE(CloseDatabase(d, 0, &error)) << error;
    EXPECT_FALSE(s.Apply("create Items Name=A\n", &error));
    // The refusal must point to integration as the remedy, so the word is part of what is checked.
    EXPECT_NE(error.find("integrate"), std::string::npos) << error;

    TempDir other;
    // The names are empty, too long at 23 characters, a path that ends in "..", and one with a
    // space.
    for (const char *name : {"", "this-name-is-too-long-x", "a/..", "sp ace"})
        EXPECT_FALSE(CreateDatabase(other / name, s.dir / "shop.structure.txt", nullptr, &error)) << name;
    // The folder of an existing database is not reused; the message has to say so.
    EXPECT_FALSE(CreateDatabase(s.db, s.dir / "shop.structure.txt", nullptr, &error));
    EXPECT_NE(error.find("already exists"), std::string::npos);
}

TEST(Database, CommandLineRoundTrip) {
    TempDir dir;
    const std::string db = dir / "demo";
    // The id is given so that the dump's first line is known; the second "new" on the same name
    // then has to fail with status 1.
    enginetest::RunResult r = enginetest::RunEngine("new " + db + " --structure " + enginetest::DemoStructure() +
                                                        " --baseid 0x00C0FFEE",
                                                    dir.path);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(enginetest::RunEngine("new " + db + " --structure " + enginetest::DemoStructure(), dir.path).status, 1);
    enginetest::WriteText(dir / "s.txt",
                          "create Customers Name=Ann Since=2020-05-06 Photo=0x0a0b\n"
                          "create Orders Customer=0 At=12:30:00 Lines=[ {Product=1 Quantity=3} ]\n");
    r = enginetest::RunEngine("apply " + db + " " + (dir / "s.txt"), dir.path);
    ASSERT_EQ(r.status, 0) << r.err;
    r = enginetest::RunEngine("dump " + db, dir.path);
    ASSERT_EQ(r.status, 0) << r.err;
    // Compares the beginning of the output only, so the test does not depend on the other tables
    // of the demo structure.
    EXPECT_EQ(r.out.rfind("baseid 0x00C0FFEE\ncounter 2\nlognum 1\ntable 1 Customers\nrecord 0 Name=\"Ann\"", 0), 0u)
        << r.out;
    // The row was given two of its four fields; the other two come out with their empty values, 0
    // and "".
    EXPECT_NE(r.out.find("Lines=[ {Product=1 Quantity=3 UnitPrice=0 Note=\"\"} ]"), std::string::npos) << r.out;
    ASSERT_EQ(enginetest::RunEngine("copy " + db + " " + (dir / "copy"), dir.path).status, 0);
    // r still holds the dump of the original, because the result of the copy command was not
    // stored in it.
    EXPECT_EQ(enginetest::RunEngine("dump " + (dir / "copy"), dir.path).out, r.out);
    // Usage errors exit 2, failures 1.
    EXPECT_EQ(enginetest::RunEngine("dump", dir.path).status, 2);
    EXPECT_EQ(enginetest::RunEngine("frobnicate", dir.path).status, 2);
    EXPECT_EQ(enginetest::RunEngine("run " + db + " --ops x", dir.path).status, 2);
    EXPECT_EQ(enginetest::RunEngine("dump " + (dir / "missing"), dir.path).status, 1);
    enginetest::WriteText(dir / "bad.txt", "create Customers Since=yesterday\n");
    r = enginetest::RunEngine("apply " + db + " " + (dir / "bad.txt"), dir.path);
    EXPECT_EQ(r.status, 1);
    // A failure in a script names the script's file and the line, so the user can find the
    // statement.
    EXPECT_NE(r.err.find("bad.txt:1:"), std::string::npos) << r.err;
}

}  // namespace
