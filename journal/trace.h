// The analysis's diagnostic trace: a text file "Analyse" in the default folder with
// one line per record walked, written while the option key is held at the start of
// the walk. For the developer, not the operator.
#pragma once
#include "zp_types.h"
#include "base/journal_format.h"

// Deletes any old "Analyse" of the default folder, creates a new one (creator ttxt,
// type TEXT) and opens it. Returns its file reference, or 0 when it cannot be opened:
// then no trace is written.
int16_t OpenAnalysisTrace(void);

// One line: process, the kind's label, recnum, tablenum, separated by tabs and ended
// with CR LF. Labels: strings 18 to 22 of kWindowStrings for kinds 1, 2, 3, 5 and 6;
// "StartTrans", "OpenData", "CloseData", "StartFlush", "EndFlush" for 4, 7, 8, 9 and
// 10; empty for any other kind. A recnum of 18,000,000 and more is written as "***"
// and recnum - 18,000,000. Returns the status of the write.
OSErr WriteTraceLine(int16_t ref, const headerrec *h);

void CloseAnalysisTrace(int16_t ref);   // 0 is ignored
