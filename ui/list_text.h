// Texts of the operation list that the export writes as well, so that a row and its
// exported line always name the same user.
#pragma once
#include "zp_types.h"

struct RestoreContext;

// The name of user number u of a record header, into out (a 256-byte buffer): 1 to
// usercount name the first group, -11 downwards the second (-11 is slot usercount).
// Any other number, or no users at all, names nobody: false with out empty.
bool UserName(RestoreContext *ctx, int16_t u, Str255 out);

// A transaction entry's closing record, as its row and its exported line show it. A
// close of process 0 abandons every transaction open at it, and is the record of no
// transaction in particular: for such a close the row and the line say what became of
// the transaction (the entry's own kind, cancelled) with the process and user of the
// transaction's own start record, and the moment of the close.
struct headerrec;
bool ClosesEveryProcess(const headerrec *closing);
void ShowAsTransactionsOwn(headerrec *closing, const headerrec *start, int16_t entrykind);
