// The "Analyse" trace file of the journal analysis.
#include "journal/trace.h"

#include <string.h>

#include "zp_files.h"
#include "zp_resources.h"
#include "base/fileio.h"
#include "base/strings.h"
#include "host/resource_ids.h"
#include "ui/alerts.h"

// Writes one tab-separated text line per journal record handed to it, into a file made anew at
// each open. OpenAnalysisTrace yields the reference that WriteTraceLine and at last
// CloseAnalysisTrace take; nothing else is kept between calls. A line grows in a counted string
// through the Append helpers, then leaves in a single write.
static const unsigned char kTraceName[] = "\x07" "Analyse";
enum { kMarkedRecnum = 18000000 };

int16_t OpenAnalysisTrace(void)
{
    // The results of deleting and creating are ignored; whether a trace exists is decided by the
    // open below.
    FSDelete(kTraceName, 0);
    Create(kTraceName, 0, FOURCC('t', 't', 'x', 't'), FOURCC('T', 'E', 'X', 'T'));
    int16_t ref = 0;
    OSErr err = HOpen(0, 0, kTraceName, fsCurPerm | fsNoFollow, &ref);
    if (err != noErr) {
        RefusedLink(err, kTraceName);
        return 0;
    }
    // An old trace that could not be deleted must not keep its tail after ours.
    if (SetEOF(ref, 0) != noErr) {
        // Closed here because the caller gets 0 and so has no reference to close.
        FSClose(ref);
        return 0;
    }
    return ref;
}

static void AppendText(StringPtr line, const char *text)
{
    Str255 s;
    size_t n = strlen(text);
    // The length is one byte, so text may have at most 255 characters; the literals passed here
    // are far shorter.
    s[0] = (unsigned char)n;
    memcpy(s + 1, text, n);
    AppendCountedString(line, s);
}

static void AppendNumber(StringPtr line, int32_t value)
{
    Str255 s;
    NumToCountedString(value, s);
    AppendCountedString(line, s);
}

static void KindLabel(uint8_t kind, StringPtr label)
{
    // Must start empty: AppendText adds to what is there, and an unlisted kind leaves it
    // untouched.
    label[0] = 0;
    switch (kind) {
    case RecordOp1: GetIndString(label, kWindowStrings, 18); break;
    case RecordOp2: GetIndString(label, kWindowStrings, 19); break;
    case RecordOp3: GetIndString(label, kWindowStrings, 20); break;
    case CommitTrans: GetIndString(label, kWindowStrings, 21); break;
    case CancelTrans: GetIndString(label, kWindowStrings, 22); break;
    case StartTrans: AppendText(label, "StartTrans"); break;
    case OpenData: AppendText(label, "OpenData"); break;
    case CloseData: AppendText(label, "CloseData"); break;
    case StartFlush: AppendText(label, "StartFlush"); break;
    case EndFlush: AppendText(label, "EndFlush"); break;
    default: break;
    }
}

OSErr WriteTraceLine(int16_t ref, const headerrec *h)
{
    Str255 line;
    Str255 label;
    line[0] = 0;
    AppendNumber(line, h->process);
    AppendText(line, "\t");
    KindLabel(h->kind, label);
    AppendCountedString(line, label);
    AppendText(line, "\t");
    // For example, 18,000,005 is written as ***5, while 17,999,999 stays as it is.
    if (h->recnum >= kMarkedRecnum) {
        AppendText(line, "***");
        AppendNumber(line, h->recnum - kMarkedRecnum);
    } else {
        AppendNumber(line, h->recnum);
    }
    AppendText(line, "\t");
    AppendNumber(line, h->tablenum);
    return WriteTextLine(line, ref, true);
}

void CloseAnalysisTrace(int16_t ref)
{
    if (ref != 0)
        FSClose(ref);
}
