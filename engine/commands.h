// The sub-commands of zyengine. Each takes the arguments after its own name and
// returns the process exit status (0 success, 1 failure with a message on stderr,
// 2 bad usage). main.cpp only dispatches.
#pragma once

namespace zy {

int CmdNew(int argc, char **argv);            // new DB --structure FILE [--baseid 0xHHHHHHHH]
int CmdRun(int argc, char **argv);            // run DB --ops N [--seed S] [--processes P] [--txn-percent T] [--cancel-percent C]
int CmdApply(int argc, char **argv);          // apply DB SCRIPT
int CmdDump(int argc, char **argv);           // dump DB
int CmdCopy(int argc, char **argv);           // copy DB DEST
int CmdOpen(int argc, char **argv);           // open DB [--launch] [--screen WxH] [--headless --script FILE [--transcript FILE]] [--engine-version V] [--engine-flags F] [--module PATH] [--verbose]
int CmdBackupJournal(int argc, char **argv);  // backup-journal DB OUT --volume-size BYTES
int CmdDamage(int argc, char **argv);         // damage ARCHIVE --block K --sector S [--count N]
int CmdJournal(int argc, char **argv);        // journal JOURNAL

}  // namespace zy
