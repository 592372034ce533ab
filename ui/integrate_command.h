// The integrate command: the entries up to the selection replayed into the database
// and, once the whole journal is in, what finishes it with the operator's consent.
#pragma once
#include "zp_types.h"

struct RestoreContext;

// Questions of kWindowStrings asked after the last entry was integrated.
enum {
    kFinishQuestion = 33,
    kCutQuestion = 34,
    kAlertNotTakenBack = 7,   // of kAlertStrings: the journal could not be finished or handed over
    kAlertNameTakenAtFinish = 32,   // of kAlertStrings: the restored journal's name was taken meanwhile, its path
};

// Run when a press was released on integratebutton with selection > lastdone.
// Integrates up to the selection (selection and lastdone become the last entry treated).
// When that was the journal's last entry and the journal is whole (not damaged, no
// transaction dropped), asks question 33; with cutpos set, question 34 too, and a yes
// cuts the journal back: its header then vouches for the record that ends at cutpos
// (lastpos is that record's start, so this module reads exactly the kept records and
// the engine appends right after them) and the file ends at cutpos. With both yeses:
// a restored working file takes the journal's name in the default folder, where it was
// restored (never over an existing file), the record file names the journal, the
// journal is closed, the window asked to close unless the engine launched the module,
// and the journal handed to the engine as its current journal (alert 207 when it
// refuses it). A no, a cut that fails (alert 207) or a rename that fails (alert 232
// with the path when the name is taken, else 207) leaves the journal open and
// nothing recorded or handed over; after a failed rename the working file keeps its
// name and restored stays set, so the finish taken again tries the same rename and
// can only ever hand over that file. Invalidates the whole window.
void IntegrateToSelection(RestoreContext *ctx);
