// The unattended restore's operator script and its reading of the transcript (see
// restore_script.h).
#include "restore_script.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "module_ids.h"
#include "zp_script_text.h"

namespace zy {

namespace {

// The quoted texts of a line, in order (the module writes a text's own double quotes
// as single ones, so a quote always opens or closes one).
std::vector<std::string> Quoted(const std::string &line) {
    std::vector<std::string> out;
    size_t at = 0;
    for (;;) {
        const size_t open = line.find('"', at);
        if (open == std::string::npos) break;
        const size_t close = line.find('"', open + 1);
        if (close == std::string::npos) break;
        out.push_back(line.substr(open + 1, close - open - 1));
        at = close + 1;
    }
    return out;
}

bool Starts(const std::string &line, const char *word) { return line.compare(0, std::strlen(word), word) == 0; }

// The "(YYYY-MM-DD HH:MM:SS)" in a line, or "".
std::string Moment(const std::string &line) {
    const size_t open = line.find(" (");
    if (open == std::string::npos || line.size() < open + 22 || line[open + 21] != ')') return "";
    return line.substr(open + 2, 19);
}

}  // namespace

std::string ScriptText(const std::string &text) {
    std::string out(4 * text.size() + 3, '\0');
    out.resize(QuoteScriptText(text.data(), text.size(), &out[0], out.size()));
    // A NUL cannot be quoted: the empty argument left makes the script malformed, so
    // the run is refused before any step.
    return out;
}

std::string RestoreScript(const RestorePlan &p) {
    std::string s = "# The steps of an unattended restore, as zyengine restore gives them to the module.\n";
    // Whatever alert comes is read and acknowledged: its only button. Questions get the
    // cautious answer unless they are the ones this restore was told how to answer.
    s += "when \"alert\" answer 1\n";
    s += "when \"question\" answer 2\n";
    s += "when " + ScriptText("question " + QuestionId(kFinishQuestion)) + " answer " + (p.finish == 0 ? "2" : "1") + "\n";
    // Cutting the journal back removes what was never listed: only when asked to finish.
    s += "when " + ScriptText("question " + QuestionId(kCutQuestion)) + " answer " + (p.finish == 1 ? "1" : "2") + "\n";
    // A backup restored without one of its volumes is given up, nothing integrated,
    // unless its whole transactions are to be integrated as far as they go.
    s += "when " + ScriptText("question " + QuestionId(kIncompleteBackupQuestion)) + " answer " +
         (p.allowIncomplete ? "1" : "2") + "\n";
    // A file dialog the steps below did not foresee (a volume more) is cancelled.
    s += "when \"getfile\" choose -\n";
    s += "when \"putfile\" save -\n";
    // A step the module's window could not take ends the script.
    s += "stop \"error:\"\n";
    s += "wait\nclick 1\n";
    // Every path goes quoted: whatever a name holds (a newline, a quote, a '#') stays
    // the argument of its step.
    for (const std::string &f : p.files) s += "choose " + ScriptText(f) + "\n";
    // The volumes a failed restoration no longer asks for are dropped once the module
    // is idle (a `wait` would take them for answers that came to nothing).
    s += "forget\n";
    // Once the journal is listed, any alert (a moment outside the journal, an entry
    // refused, ...) ends the steps before anything more is integrated.
    s += "stop \"alert\"\n";
    // Only a journal integrated to its last entry can be finished, and the list starts
    // with its last entry selected: with --finish, a stop that moves the selection
    // (a list line) is short of the end, and the steps end before anything is
    // integrated.
    if (p.finish == 1 && p.stop != RestorePlan::kAll) s += "stop \"list \"\n";
    if (p.stop == RestorePlan::kUntil) {
        // The end of a day after the journal's last entry: that entry, as selected.
        if (p.untilDayEnd) s += "pass " + ScriptText(AlertLinePrefix(kDateAfterLastAlert)) + "\n";
        // A list too short for the go-to-date shows no dialog: nothing is integrated then.
        s += "menu 5\ntype 5 " + ScriptText(p.untilDate) + "\ntype 6 " + ScriptText(p.untilTime) +
             "\nanswer 1\nforget\n";
        s += "need " + ScriptText(GoToDateDialogLine()) + "\n";
    } else if (p.stop == RestorePlan::kEntry) {
        s += "menu 3\nwait\nselect " + std::to_string(p.entry - 1) + "\nwait\n";
    }
    if (p.dryRun)
        s += "menu 6\nsave " + ScriptText(p.exportPath) + "\nforget\n";
    else
        s += "click 2\nforget\n";
    s += "quit\n";
    return s;
}

std::string VerifyScript(const std::vector<std::string> &files, bool integrate) {
    std::string s = "# The steps of zyengine verify, as it gives them to the module.\n";
    // Alerts are read and acknowledged; every question gets the cautious answer: the
    // scratch database is not finished (nothing would come of it), and a backup
    // restored without a volume is given up.
    s += "when \"alert\" answer 1\n";
    s += "when \"question\" answer 2\n";
    s += "when \"getfile\" choose -\n";
    s += "when \"putfile\" save -\n";
    s += "stop \"error:\"\n";
    // Nothing more to look at: a list of no entries has no first one to select, and
    // the journal of a backup short of a volume is deleted once given up.
    s += "stop \"list 0 entries\"\n";
    s += "stop " + ScriptText("question " + QuestionId(kIncompleteBackupQuestion)) + "\n";
    s += "wait\nclick 1\n";
    for (const std::string &f : files) s += "choose " + ScriptText(f) + "\n";
    s += "wait\nforget\n";
    // A journal the module refused has no list to go on with.
    s += "need \"listed \"\n";
    s += "stop \"alert\"\n";
    // The list starts with its last entry selected: everything is integrated.
    if (integrate) s += "click 2\nforget\n";
    // Its first entry selected, the list line tells that entry's moment.
    s += "menu 3\nwait\nselect 0\nwait\nquit\n";
    return s;
}

namespace {

// The number a line ends with before its closing quote (a next-volume prompt ends with
// the continuation it asks for), -1 when none.
long TrailingNumber(const std::string &line) {
    size_t end = line.size();
    if (end > 0 && line[end - 1] == '"') end--;
    size_t start = end;
    while (start > 0 && line[start - 1] >= '0' && line[start - 1] <= '9') start--;
    if (start == end || end - start > 9) return -1;
    return std::strtol(line.substr(start, end - start).c_str(), nullptr, 10);
}

// `sector repaired "FILE" block B sector S` (ui/transcript_lines.h).
void ReadSectorLine(const std::string &line, RestoreFacts *f) {
    BackupSector s;
    s.repaired = Starts(line, "sector repaired ");
    const std::vector<std::string> q = Quoted(line);
    const size_t close = line.rfind('"');
    long long b = 0, n = 0;
    if (q.empty() || close == std::string::npos ||
        std::sscanf(line.c_str() + close + 1, " block %lld sector %lld", &b, &n) != 2)
        return;
    s.file = q[0];
    s.block = b;
    s.sector = n;
    f->sectors.push_back(s);
}

// `restored journal "NAME" L bytes, base id 0xB, number N, counter F to T`.
void ReadRestoredLine(const std::string &line, RestoreFacts *f) {
    RestoredJournal &j = f->restoredJournal;
    const std::vector<std::string> q = Quoted(line);
    const size_t close = line.rfind('"');
    unsigned long long bytes = 0, first = 0, last = 0;
    unsigned baseid = 0, lognum = 0;
    if (q.empty() || close == std::string::npos) return;
    const char *rest = line.c_str() + close + 1;
    if (std::sscanf(rest, " %llu bytes", &bytes) != 1) return;
    j = RestoredJournal{};
    j.seen = true;
    j.name = q[0];
    j.bytes = bytes;
    if (std::sscanf(rest, " %*u bytes, base id 0x%x, number %u, counter %llu to %llu", &baseid, &lognum, &first,
                    &last) == 4) {
        j.haveHeader = true;
        j.baseid = baseid;
        j.lognum = lognum;
        j.firstop = (int64_t)first;
        j.lastop = (int64_t)last;
    }
}

}  // namespace

void ReadTranscriptLine(const std::string &line, RestoreFacts *f) {
    if (Starts(line, "getfile ")) {
        f->getfiles++;
        // Every get-file dialog after the first is a next-volume dialog.
        if (f->getfiles > 1) f->continuationAsked = (int)TrailingNumber(line);
    } else if (Starts(line, "sector repaired ") || Starts(line, "sector damaged ")) {
        ReadSectorLine(line, f);
    } else if (Starts(line, "restored journal ")) {
        ReadRestoredLine(line, f);
    } else if (Starts(line, "alert ")) {
        RestoreAlert a;
        std::sscanf(line.c_str(), "alert %d/%d %d", &a.list, &a.index, &a.number);
        const std::vector<std::string> q = Quoted(line);
        if (q.size() > 0) a.message = q[0];
        if (q.size() > 1) a.text = q[1];
        if (q.size() > 2) a.explanation = q[2];
        f->alerts.push_back(a);
    } else if (Starts(line, "question ")) {
        RestoreQuestion q;
        q.id = line.substr(9, line.find(' ', 9) - 9);
        const std::vector<std::string> texts = Quoted(line);
        if (texts.size() > 0) q.message = texts[0];
        if (texts.size() > 1) q.text = texts[1];
        f->questions.push_back(q);
    } else if (Starts(line, "listed ")) {
        f->listed = true;
    } else if (Starts(line, "list ")) {
        long long e = 0, g = 0, s = 0;
        if (std::sscanf(line.c_str(), "list %lld entries, %lld greyed, entry %lld selected", &e, &g, &s) == 3) {
            if (!f->haveList) f->greyedAtOpen = g;
            f->haveList = true;
            f->entries = e;
            f->greyed = g;
            f->selected = s;
            f->selectedMoment = Moment(line);
            if (s == 1) f->firstEntryMoment = f->selectedMoment;
            if (s == e) f->lastEntryMoment = f->selectedMoment;
            if (!f->integrated) {
                f->chosen = s;
                f->chosenMoment = f->selectedMoment;
            }
        }
    } else if (Starts(line, "journal counter ")) {
        long long a = 0, b = 0, r = 0;
        if (std::sscanf(line.c_str(), "journal counter %lld to %lld, records to %lld", &a, &b, &r) == 3) {
            f->haveSpan = true;
            f->headerFirst = a;
            f->headerLast = b;
            f->recordsTo = r;
        }
    } else if (Starts(line, "journal moments ") && line.size() == 16 + 19 + 4 + 19 && line.compare(35, 4, " to ") == 0) {
        f->firstMoment = line.substr(16, 19);
        f->lastMomentListed = line.substr(39, 19);
    } else if (Starts(line, "integrating ")) {
        long long d = 0, t = 0;
        if (std::sscanf(line.c_str(), "integrating %lld of %lld", &d, &t) == 2) {
            f->integrating = true;
            f->done = d;
            f->total = t;
        }
    } else if (Starts(line, "replayed from entry ")) {
        long long first = 0;
        if (std::sscanf(line.c_str(), "replayed from entry %lld", &first) == 1) {
            f->replayFirst = first;
            f->replayFirstMoment = Moment(line);
        }
    } else if (Starts(line, "integration ")) {
        long long n = 0, o = 0, c = 0, l = 0;
        if (std::sscanf(line.c_str(), "integration %lld entries, %lld operations, counter %lld, last entry %lld", &n,
                        &o, &c, &l) == 4) {
            f->integrated = true;
            f->integratedEntries = n;
            f->operations = o;
            f->counter = c;
            f->lastEntry = l;
            f->lastMoment = Moment(line);
            f->handedOver = line.size() >= 19 && line.compare(line.size() - 19, 19, "journal handed over") == 0;
        }
    } else if (Starts(line, GoToDateDialogLine().c_str())) {
        f->goToDate = true;
    } else if (Starts(line, "script stopped")) {
        f->stopped = true;
    } else if (Starts(line, "error: ")) {
        f->errors.push_back(line.substr(7));
    } else if (line == "end") {
        f->ended = true;
    }
}

void TranscriptReader::Take(const std::string &piece, RestoreFacts *facts) {
    partial += piece;
    size_t start = 0;
    for (size_t nl; (nl = partial.find('\n', start)) != std::string::npos; start = nl + 1)
        ReadTranscriptLine(partial.substr(start, nl - start), facts);
    partial.erase(0, start);
}

}  // namespace zy
