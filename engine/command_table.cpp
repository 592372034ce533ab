// The commands of zyengine and their options, in the order `zyengine --help` lists
// them. The parser, the error messages and the help texts are made from this table
// (cli_args.cpp); a command's entry names the function that runs it (commands.h).
#include "cli_args.h"
#include "commands.h"

namespace zy {

// Holds the command line's vocabulary as data: each entry joins a command's name, its operands and
// how many it takes, a summary, its options, the Run function that carries it out and, where there
// is more to tell, a closing help text. Control reaches a Run function through its entry, after
// the parser has checked the words against that same entry, so a change here alters both what is
// accepted and what help prints. Rules between options, such as restore's choice of --journal or
// --backup, stand here only as prose. The table is built once and then only read.
const std::vector<CommandSpec> &Commands() {
    // Values go to fields by position, so swapping two neighbours of the same type compiles and
    // changes the meaning. A missing comma between two strings joins them into one. An option with
    // nullptr for its value name is a plain switch; a following true marks one that must be given,
    // as with --structure. --progress ends in false, true: not required, and its value may be left
    // off, so both --progress and --progress=json work. Fields left off the end keep their
    // defaults, so apply has no closing text. The names backup-journal, damage and journal are
    // also spelled in commands.h, and must change together.
    static const std::vector<CommandSpec> table = {
        {"new", "DB", 1, 1, "create a database from a structure file",
         {
             {"structure", "FILE", "the structure file the database is made of (copied into DB)", true},
             {"baseid", "ID", "the database's base id, decimal or 0x hexadecimal (random when not given)"},
         },
         RunNew,
         "DB is a folder that must not exist yet. Its last component (1 to 20 letters, digits,\n"
         "'_', '-' or '.') names the files inside it.\n"},
        {"open", "DB", 1, 1, "open the database with the restore module, on the desktop or headless",
         {
             {"launch", nullptr, "start the module's run at once (no engine window)"},
             {"headless", nullptr, "keep the screen in memory; input comes from --script"},
             {"script", "FILE", "operator script that drives the window, one step per line"},
             {"transcript", "FILE", "where the run writes what the operator saw (alerts, dialogs, ...)"},
             {"force", nullptr, "replace an existing transcript file"},
             {"screen", "WxH", "screen size, from 320x240 to 4096x4096 (default 1024x768)"},
             {"engine-version", "V", "engine version the module is told (default 0x00000660)"},
             {"engine-flags", "F", "engine information flags the module is told"},
             {"module", "PATH", "the module to load (default: Restore.ZYX beside zyengine)"},
             {"work-dir", "DIR", "the module's working folder (default: DB's folder)"},
             {"verbose", nullptr, "trace every engine call on standard error"},
         },
         RunOpen,
         "On the desktop the window needs a display (or Xvfb: xvfb-run zyengine open DB).\n"
         "Headless runs need --script; a script drives the desktop window too. The steps are\n"
         "listed in platform/include/zp_backend.h.\n"
         "\n"
         "The module works in DB's folder, or in --work-dir DIR: a journal restored from a backup\n"
         "is written there under its own name, and its working, trace and history files are\n"
         "there. The current directory does not matter.\n"},
        {"restore", "DB", 1, 1, "bring the database up to date from a journal or a journal backup, unattended",
         {
             {"journal", "FILE", "the journal to integrate"},
             {"backup", "FIRST", "the first archive file of a journal backup; its continuations lie beside it"},
             {"until", "\"YYYY-MM-DD[ HH:MM:SS]\"",
              "stop at the last entry recorded at or before that moment (a date alone: its end)"},
             {"until-entry", "N", "stop at entry N of the list, counted from 1"},
             {"all", nullptr, "integrate up to the journal's last entry (the default)"},
             {"finish", nullptr, "hand the journal over to the engine afterwards; an error unless it was integrated whole"},
             {"no-finish", nullptr, "leave the journal open afterwards, also when it was integrated whole"},
             {"dry-run", nullptr, "integrate nothing: print the entries that would be integrated"},
             {"allow-incomplete", nullptr,
              "a backup short of a volume: integrate the whole transactions of the volumes before it (exit 4)"},
             {"transcript", "FILE", "keep what the module showed (its alerts, questions, ...) in FILE"},
             {"force", nullptr, "replace an existing transcript file"},
             {"work-dir", "DIR", "the module's working folder (default: DB's folder)"},
             {"progress", "json",
              "without a terminal too, a progress line every few seconds on standard error (=json: a JSON line a step)",
              false, true},
             {"json", nullptr, "the result as one JSON object on standard output instead of the summary line"},
         },
         RunRestore,
         "One of --journal and --backup is needed, and at most one of --until, --until-entry\n"
         "and --all.\n"
         "\n"
         "The restore module does the work in its own window on the headless screen, driven as an\n"
         "operator would drive it: the same analysis, list, go-to-date, integration and finish.\n"
         "The continuations of a journal backup are the files beside its first one that its\n"
         "headers name as the next volumes of the same backup.\n"
         "\n"
         "The module works in DB's folder, or in --work-dir DIR: a journal restored from a backup\n"
         "is written there under its own name. Without --finish or --no-finish the journal is\n"
         "handed over only when it was integrated to its last entry and lies in that folder (one\n"
         "restored there, or the database's own); a journal elsewhere, such as an archived copy,\n"
         "is left as it is unless --finish hands that very file over, and the engine then writes\n"
         "to it. The summary names the database's current journal once one was handed over.\n"
         "\n"
         "The moment of --until is \"YYYY-MM-DD HH:MM:SS\" (or with a T between the date and the\n"
         "time), or a date alone for the end of that day; one outside the journal is refused\n"
         "with the journal's first and last moments.\n"
         "\n"
         "On a terminal a progress line on standard error tells the entries integrated, how many\n"
         "a second and the time left; with --progress, a night job's log gets such a line every\n"
         "few seconds instead. A summary line goes to standard output at the end (after\n"
         "the entries, with --dry-run): entries integrated, the last one's moment, the counter\n"
         "and whether the journal was handed over. Every alert the module showed is reported on\n"
         "standard error; the status is 0 only when the database holds what was asked, 3 when\n"
         "the module refused (another database's journal, a stop outside the journal), 4 for an\n"
         "incomplete journal (a volume missing, a block beyond repair, records cut short), 5\n"
         "when the engine refused an operation, 1 for anything else. Each damaged sector of a\n"
         "backup is named once, then the total. --allow-incomplete integrates the whole\n"
         "transactions of the volumes before a missing one, as the window's operator may, and\n"
         "exits 4.\n"
         "\n"
         "Ctrl-C (SIGINT), SIGTERM or SIGHUP stops the integration after its current entry, as\n"
         "the window's stop button does; the restore says where it stopped and exits 130, 143\n"
         "or 129. Running the same command again goes on from there.\n"},
        {"verify", "", 0, 0, "prove a journal backup restorable, touching no database",
         {
             {"backup", "FIRST", "the first archive file of the journal backup; its continuations lie beside it", true},
             {"database", "DB", "also check that the journal belongs to DB and replay it into a scratch copy of DB"},
             {"transcript", "FILE", "keep what the module showed (its alerts, questions, ...) in FILE"},
             {"force", nullptr, "replace an existing transcript file"},
             {"json", nullptr, "the result as one JSON object on standard output instead of the summary line"},
         },
         RunVerify,
         "The restore module restores the backup's journal into a private scratch folder, as\n"
         "restore would, checking every block (each damaged sector is named, repaired or not),\n"
         "and lists it: the summary on standard output gives the volumes, the journal's entries,\n"
         "operations and the moments of its first and last entry. With --database DB it is\n"
         "analysed against a scratch copy of DB (whether it belongs to DB, what a restore would\n"
         "replay), replayed into that copy to its end, and the copy must then pass SQLite's\n"
         "integrity check with its counter at the journal's last operation. DB is only read,\n"
         "as copy reads it; the scratch folder is removed at the end, also after a signal.\n"
         "\n"
         "Exit status: 0 the backup is whole; 6 whole once damaged sectors were repaired from\n"
         "parity; 4 a block damaged beyond repair, or a volume missing; 3 the journal does not\n"
         "belong to DB; 5 the engine refused an operation of the replay; 1 anything else\n"
         "(the reason on standard error); 2 a usage error; 129, 130 or 143 stopped by\n"
         "SIGHUP, SIGINT or SIGTERM.\n"},
        {"run", "DB", 1, 1, "perform a reproducible random workload of journalled operations",
         {
             {"ops", "N", "record operations to perform", true},
             {"seed", "S", "seed of the random choices (default 1)"},
             {"processes", "P", "processes the operations are spread over, 1 to 32767 (default 1)"},
             {"txn-percent", "T", "chance in percent that a process opens a transaction (default 0)"},
             {"cancel-percent", "C", "chance in percent that a transaction is cancelled (default 0)"},
             {"progress", "json",
              "without a terminal too, a progress line every few seconds on standard error (=json: a JSON line a step)",
              false, true},
             {"json", nullptr, "the result as one JSON object on standard output instead of the summary line"},
         },
         RunRun,
         "On a terminal a progress line on standard error tells the operations done, how many\n"
         "a second and the time left (with --progress, a line every few seconds in a log\n"
         "instead); a summary goes to standard output at the end. SIGINT,\n"
         "SIGTERM or SIGHUP stops it after its current operation, flushed and closed (exit\n"
         "status 130, 143 or 129).\n"},
        {"apply", "DB SCRIPT", 2, 2, "perform a script of operations (see engine/README.md)", {}, RunApply},
        {"dump", "DB", 1, 1, "print the database as canonical text", {}, RunDump},
        {"copy", "DB DEST", 2, 2, "copy the database at its current counter (a database backup)", {}, RunCopy,
         "DEST must not exist yet.\n"},
        {"backup-journal", "DB OUT", 2, 2, "write the database's journal as a journal backup over archive files",
         {
             {"volume-size", "BYTES", "the largest size of one archive file", true},
             {"journal", "PATH", "the journal to back up (default: the database's current journal)"},
             {"force", nullptr, "write over archive files that exist already"},
         },
         RunBackupJournal,
         "OUT names the first archive file; the next ones are numbered .2, .3, ...\n"
         "An archive file name that exists already is refused unless --force is given.\n"},
        {"damage", "ARCHIVE", 1, 1, "damage sectors of an archive file in place (for tests of repairs)",
         {
             {"block", "K", "the archive block, from 0", true},
             {"sector", "S", "the first sector to damage in that block", true},
             {"count", "N", "how many sectors (default 1)"},
         },
         RunDamage},
        {"journal", "JOURNAL", 1, 1, "list a journal's header and records", {}, RunJournal},
    };
    // The reference is to the one static table, built on the first call and, as C++ guarantees for
    // a local static, only once even if threads race to it. Building it on demand also means a
    // caller in another source file's static initialisation can't find it unbuilt. As the vector
    // is const and never grows, references to its entries hold until static objects are destroyed
    // at exit.
    return table;
}

}  // namespace zy
