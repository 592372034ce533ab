// The go-to-date command: the operator names a date and a time, and the list selects
// the last operation recorded at or before that moment, scrolling to it when needed.
#pragma once
#include "zp_types.h"

struct RestoreContext;

enum {
    kGoToDateDialog = 10831,
    kGoToDateOk = 1,
    kGoToDateText = 5,
    kGoToTimeText = 6,
    kGoToDateCancel = 7,
    kAlertBeforeFirst = 12,
    kAlertAfterLast = 13,
};

// Asks for a moment in dialog 10831, prefilled with the selected entry's date (short
// form) and time (with seconds). On OK: a moment before the first entry's stamp gives
// alert 10831/12, one after the last entry's stamp alert 10831/13, and the selection
// stays; otherwise the last entry whose stamp is at or before the moment is selected,
// the list scrolls to it when it is not in view (else only the old and the new row
// are drawn), and item 22 and the integrate button follow. A date or a time that
// cannot be read changes nothing, as Cancel does. Does nothing unless a journal is
// open with at least two entries.
void GoToDate(RestoreContext *ctx);
