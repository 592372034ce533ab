// The go-to-date command: the operator names a date and a time, and the list selects
// the last operation recorded at or before that moment, scrolling to it when needed.
#pragma once
#include "zp_types.h"

struct RestoreContext;

enum {
    kGoToDateOk = 1,
    kGoToDateText = 5,
    kGoToTimeText = 6,
    kGoToDateCancel = 7,
    kAlertBeforeFirst = 12,
    kAlertAfterLast = 13,
    kAlertUnreadableMoment = 18,
};

// Asks for a moment in kGoToDateDialog, prefilled with the selected entry's date (short
// form) and time (with seconds). On OK: a moment before the first entry's stamp gives
// alert 212, one after the last entry's stamp alert 213, and the selection stays;
// otherwise the last entry whose stamp is at or before the moment is selected, the list
// scrolls to it when it is not in view (else only the old and the new row are drawn),
// and item 22 and the integrate button follow. The date is read in the locale's short
// form or as ISO 8601 (2026-01-05), and the date item may hold a whole moment
// (2026-01-05 09:02:00, or with a T), whose time then counts. A date or a time that
// cannot be read gives alert 218 with what was typed, and the selection stays. Does
// nothing unless a journal is open with at least two entries.
void GoToDate(RestoreContext *ctx);
