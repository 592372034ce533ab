// The export of the operation list to a text file: one tab-separated line per entry
// of the operation index, with the kind, table, record, process, user, date, time and
// the values of the table's shown fields, as the list shows them.
//
// The file (type TEXT, creator Zy06) is written in the platform's text encoding, each
// line ended by CR LF:
//   kind TAB table TAB record TAB process TAB user TAB date TAB time TAB [v1 TAB v2 ...] CR LF
// Each of the first seven columns is followed by a TAB, also when no values follow;
// values are separated by one TAB with none after the last. A transaction's line has
// empty table and record columns and no values.
#pragma once

struct RestoreContext;

// Asks for the file with the put-file dialog (the prompt string 1 of kWindowStrings,
// the journal's name with the extension TXT), empties it and writes every entry, with a
// progress bar in item 13 and the integrate button, titled "Stop" (string 5 of
// kButtonStrings) meanwhile, as a stop button that ends the export before the next
// entry. A file that cannot be opened, emptied, written or closed gives alert 209 with
// its name and ends the export; what was written so far stays. Does nothing unless a
// journal is open; a cancelled dialog writes nothing.
void ExportList(RestoreContext *ctx);
