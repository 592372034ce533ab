// The operator script of a run, headless or on a real screen: each step becomes the input an operator
// would give (moves, a press, a release, keys), fed when the module asks for events
// and nothing is pending. Dialog answers wait in a queue until a dialog asks for its
// input; a dialog that finds none ends the run with a line in the transcript.
#include "layer_state.h"
#include "ui_backend.h"
#include "ui_internal.h"
#include "zp_backend.h"
#include "zp_dialogs.h"
#include "zp_lists.h"
#include "zp_memory.h"
#include "zp_menus.h"
#include "zp_resources.h"
#include "zp_script_text.h"
#include "zp_text.h"

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <deque>
#include <string>
#include <vector>

namespace zpui {
Rect ThumbRect(ControlRecord *c);
bool OpenTranscript(const char *path);
void CloseTranscript();
void SetScriptFeed(bool (*feed)());
void SetNoInputHook(bool (*hook)());
uint64_t ActivityCount();
int PopupItemHeight();
}  // namespace zpui

namespace {

// Idle polls after the script's end before the run is ended, and between repeated
// close requests.
const int64_t kIdleAtEnd = 100000;
const int64_t kCloseAgainEvery = 10000;

bool IsAnswer(StepKind k) { return k == kChoose || k == kSave || k == kAnswer || k == kType; }

// Whether an answer can answer a dialog of this kind (0 alert or dialog, 1 get-file,
// 2 put-file, 3 the put-file's replace question): a file answer only its own dialog, a
// typed text only a dialog with items, a hit item any of them.
bool Fits(StepKind answer, int kind) {
    if (answer == kChoose) return kind == 1;
    if (answer == kSave) return kind == 2;
    if (answer == kType) return kind == 0;
    return true;
}

// Whether the kept answers hold one (the screenshots waiting with them aside).
bool AnswerKept() {
    for (const Step &st : Layer().script.answers)
        if (IsAnswer(st.kind)) return true;
    return false;
}

// A standing answer takes effect where it stands in the script; one for the same
// prefix replaces it.
void AddRule(std::vector<Rule> *rules, const Step &st) {
    for (Rule &r : *rules)
        if (r.prefix == st.prefix) { r.step = st; return; }
    rules->push_back(Rule{st.prefix, st});
}

// The standing answer for a dialog line: the one with the longest prefix that begins it.
const Rule *FindRule(const std::vector<Rule> &rules, const char *line) {
    const Rule *best = nullptr;
    for (const Rule &r : rules)
        if (strncmp(line, r.prefix.c_str(), r.prefix.size()) == 0 && (!best || r.prefix.size() > best->prefix.size()))
            best = &r;
    return best;
}

// The line without its comment: '#' starts one anywhere but inside a quoted text (a
// quote that opens a word, up to the quote that closes it).
std::string WithoutComment(const std::string &s) {
    bool quoted = false;
    for (size_t i = 0; i < s.size(); i++) {
        const char c = s[i];
        if (quoted) {
            if (c == '\\') i++;
            else if (c == '"') quoted = false;
        } else if (c == '"' && (i == 0 || s[i - 1] == ' ' || s[i - 1] == '\t')) {
            quoted = true;
        } else if (c == '#') {
            return s.substr(0, i);
        }
    }
    return s;
}

// What follows the first blank of s, blanks skipped; "" when nothing does.
std::string AfterWord(const std::string &s, size_t blank) {
    if (blank == std::string::npos) return "";
    size_t r0 = s.find_first_not_of(" \t", blank);
    return r0 == std::string::npos ? "" : s.substr(r0);
}

// A text argument at the start of s: the quoted form (zp_script_text.h), whose closing
// quote must end a word, or bare: the rest of the line as written (wholeLine) or its
// first word. *rest gets what follows it; *quoted says which form it was. false for a
// malformed quoted text.
bool TextArgument(const std::string &s, bool wholeLine, std::string *text, std::string *rest, bool *quoted) {
    rest->clear();
    *quoted = !s.empty() && s[0] == '"';
    if (*quoted) {
        std::string bytes(s.size(), '\0');
        size_t n = 0;
        const size_t used = ReadScriptText(s.data(), s.size(), &bytes[0], bytes.size(), &n);
        if (used == 0 || (used < s.size() && s[used] != ' ' && s[used] != '\t')) return false;
        text->assign(bytes, 0, n);
        *rest = AfterWord(s, used);
        return true;
    }
    if (wholeLine) {
        *text = s;
        return true;
    }
    const size_t blank = s.find_first_of(" \t");
    *text = s.substr(0, blank);
    *rest = AfterWord(s, blank);
    return true;
}

bool Number(const std::string &t, int *n) {
    char *end;
    long v = strtol(t.c_str(), &end, 10);
    if (t.empty() || *end) return false;
    *n = (int)v;
    return true;
}

// The readers of what follows a step's word, one per step; each fills the step's
// arguments and says whether they are well formed.

bool ReadNumberOnly(const std::string &rest, Step *st) { return Number(rest, &st->number); }
bool ReadPositive(const std::string &rest, Step *st) { return Number(rest, &st->number) && st->number >= 1; }
bool ReadNotNegative(const std::string &rest, Step *st) { return Number(rest, &st->number) && st->number >= 0; }
bool ReadNothing(const std::string &, Step *) { return true; }
bool ReadEmpty(const std::string &rest, Step *) { return rest.empty(); }

// `menu N` by its number, or `menu "TEXT"` by its text: a number in quotes is a text.
bool ReadMenu(const std::string &rest, Step *st) {
    std::string tail;
    bool quoted = false;
    if (!rest.empty() && rest[0] == '"')
        return TextArgument(rest, false, &st->text, &tail, &quoted) && !st->text.empty() && tail.empty();
    return ReadPositive(rest, st);
}

// `pick LIST TEXT`
bool ReadPick(const std::string &rest, Step *st) {
    std::string tail;
    bool quoted = false;
    const size_t blank = rest.find_first_of(" \t");
    if (blank == std::string::npos || !Number(rest.substr(0, blank), &st->number) || st->number < 1) return false;
    return TextArgument(AfterWord(rest, blank), true, &st->text, &tail, &quoted) && !st->text.empty() &&
           tail.empty();
}

// `key NAME` or `key NAME cmd`
bool ReadKey(const std::string &rest, Step *st) {
    std::string tail;
    bool quoted = false;
    if (!TextArgument(rest, false, &st->text, &tail, &quoted) || st->text.empty()) return false;
    st->cmd = tail == "cmd";
    return tail.empty() || st->cmd;
}

// `choose PATH` or `save PATH`; only the bare '-' cancels: quoted, it is a file of
// that name.
bool ReadFileAnswer(const std::string &rest, Step *st) {
    std::string tail;
    bool quoted = false;
    if (!TextArgument(rest, true, &st->text, &tail, &quoted)) return false;
    st->cancel = !quoted && st->text == "-";
    return !st->text.empty() && tail.empty();
}

// `type ITEM TEXT`, the text bare to the line's end or quoted; nothing to type is fine.
bool ReadType(const std::string &rest, Step *st) {
    std::string tail;
    bool quoted = false;
    const size_t blank = rest.find_first_of(" \t");
    if (!Number(rest.substr(0, blank), &st->number)) return false;
    if (blank == std::string::npos) return true;
    const std::string typed = rest.substr(blank + 1);
    const size_t q = typed.find_first_not_of(" \t");
    if (q == std::string::npos || typed[q] != '"') {
        st->text = typed;
        return true;
    }
    return TextArgument(typed.substr(q), true, &st->text, &tail, &quoted) && tail.empty();
}

// `screenshot PATH`
bool ReadPath(const std::string &rest, Step *st) {
    std::string tail;
    bool quoted = false;
    return TextArgument(rest, true, &st->text, &tail, &quoted) && !st->text.empty() && tail.empty();
}

struct StepWord {
    const char *word;
    StepKind kind;
    bool (*read)(const std::string &rest, Step *st);
};

// Every step but stop, pass, need and when, by its word (zp_backend.h describes them).
const StepWord kStepWords[] = {
    {"click", kClick, ReadNumberOnly},    {"menu", kMenu, ReadMenu},
    {"pick", kPick, ReadPick},            {"row", kRow, ReadNotNegative},
    {"select", kSelect, ReadNotNegative}, {"answer", kAnswer, ReadPositive},
    {"key", kKey, ReadKey},               {"choose", kChoose, ReadFileAnswer},
    {"save", kSave, ReadFileAnswer},      {"type", kType, ReadType},
    {"screenshot", kShot, ReadPath},      {"wait", kWait, ReadNothing},
    {"forget", kForget, ReadEmpty},       {"quit", kQuit, ReadNothing},
};

// A step other than stop, pass, need and when, from its word and what follows it.
bool ReadPlainStep(const std::string &word, const std::string &rest, Step *st) {
    for (const StepWord &w : kStepWords) {
        if (word != w.word) continue;
        st->kind = w.kind;
        return w.read(rest, st);
    }
    return false;
}

// One step from its line, the comment and the blanks around it cut; false when it
// cannot be read.
bool ReadStep(const std::string &s, Step *st) {
    size_t blank = s.find_first_of(" \t");
    std::string word = s.substr(0, blank), rest = AfterWord(s, blank), prefix, tail;
    bool quoted = false;
    if (word == "stop" || word == "pass" || word == "need") {
        // `stop "PREFIX"`: the lines that end the script; `pass "PREFIX"`: lines no
        // stop takes; `need "PREFIX"`: the line without which it ends.
        st->kind = word == "stop" ? kStop : word == "pass" ? kPass : kNeed;
        return TextArgument(rest, false, &st->prefix, &tail, &quoted) && quoted && !st->prefix.empty() &&
               tail.empty();
    }
    if (word == "when") {
        // A standing answer: `when "PREFIX" answer N|choose PATH|save PATH`.
        if (!TextArgument(rest, false, &prefix, &tail, &quoted) || !quoted || prefix.empty()) return false;
        blank = tail.find_first_of(" \t");
        word = tail.substr(0, blank);
        rest = AfterWord(tail, blank);
        if (word != "answer" && word != "choose" && word != "save") return false;
    }
    if (!ReadPlainStep(word, rest, st)) return false;
    if (!prefix.empty()) {
        st->prefix = prefix;
        st->answer = st->kind;
        st->kind = kWhen;
    }
    return true;
}

bool Parse(const char *path, std::deque<Step> *out) {
    FILE *f = fopen(path, "r");
    if (!f) {
        fprintf(stderr, "script: cannot open %s\n", path);
        return false;
    }
    // Whole lines, however long: a line cut in two would make its end a step.
    char *buf = nullptr;
    size_t room = 0;
    ssize_t got;
    int line = 0;
    bool ok = true;
    while ((got = getline(&buf, &room, f)) >= 0) {
        line++;
        std::string raw(buf, (size_t)got);
        // A script is text: a NUL byte would hide what follows it from every message.
        const bool text = raw.find('\0') == std::string::npos;
        std::string s = WithoutComment(raw);
        while (!s.empty() && isspace((unsigned char)s.back())) s.pop_back();
        size_t b = s.find_first_not_of(" \t");
        if (b == std::string::npos && text) continue;
        s = b == std::string::npos ? "" : s.substr(b);
        Step st;
        st.line = line;
        st.source = s;
        if (!text || !ReadStep(s, &st)) {
            fprintf(stderr, "%s:%d: cannot read the step \"%s\"\n", path, line, s.c_str());
            ok = false;
        }
        out->push_back(st);
    }
    free(buf);
    fclose(f);
    return ok;
}

const ScriptTargets &Targets() {
    ScriptState &r = Layer().script;
    if (!r.haveTargets || !zpui::ValidWindow(r.targets.window)) {
        r.targets = ScriptTargets{};
        for (WindowRecord *w = zpui::FirstWindow(); w; w = w->next)
            if (!w->dialog) r.targets.window = w;
    }
    return r.targets;
}

Point ToGlobal(WindowRecord *w, int h, int v) {
    return Point{(int16_t)(v + w->port.origin.v), (int16_t)(h + w->port.origin.h)};
}

void Click(Point g, uint16_t mods = 0) {
    InjectMouseMove(g);
    InjectMouseDown(g, mods);
    InjectMouseUp(g);
}

// A step that could not be taken ends the script there, as a `stop` does: what comes
// after it was written for a window in another state (the next click would integrate
// what the failed step was to stop), so none of it runs, and the run's status says so.
// The line names the step as the script wrote it.
void Fail(const char *what, const Step &st) {
    ScriptState &r = Layer().script;
    if (r.failedLine == 0) r.failedLine = st.line;
    if (r.stoppedBy == 0) r.stoppedBy = st.line;
    std::string msg = std::string("error: ") + what + " (script line " + std::to_string(st.line) + ": " + st.source + ")";
    TranscriptLine(msg.c_str());
    fprintf(stderr, "%s\n", msg.c_str());
}

[[noreturn]] void EndRun(const char *why) {
    char msg[512];
    snprintf(msg, sizeof msg, "error: %s", why);
    TranscriptLine(msg);
    fprintf(stderr, "zyplatform: %s\n", why);
    zpui::CloseTranscript();
    fflush(nullptr);
    _Exit(1);
}

// The rectangle of item n of an item list in native order; false when absent.
bool ItemRect(int16_t listID, int n, Rect *r) {
    Handle h = GetResource(FOURCC('D', 'I', 'T', 'L'), listID);
    if (!h) return false;
    const unsigned char *d = (const unsigned char *)HDeref(h);
    int32_t size = GetHandleSize(h);
    if (!d || size < 2) return false;
    int16_t count;
    memcpy(&count, d, 2);
    int32_t off = 2;
    for (int i = 1; i <= count + 1; i++) {
        if (size - off < 14) return false;
        int len = d[off + 13];
        if (i == n) {
            memcpy(r, d + off + 4, 8);
            return true;
        }
        off += 14 + len + (len & 1);
    }
    return false;
}

// A text of the script (UTF-8) in the module's Windows-1252, as its menus and lists
// hold their texts; false when it has no such form, so it can name none of them.
bool ModuleText(const std::string &text, std::string *out) {
    std::vector<unsigned char> cp(text.size() + 1), back(text.size() * 3 + 1);
    int32_t n = ConvertText((const unsigned char *)text.data(), (int32_t)text.size(), cp.data(), (int32_t)cp.size(),
                            kTextFromFile);
    int32_t m = n < 0 ? -1 : ConvertText(cp.data(), n, back.data(), (int32_t)back.size(), kTextToFile);
    if (m < 0 || text.compare(0, std::string::npos, (const char *)back.data(), (size_t)m) != 0) return false;
    out->assign((const char *)cp.data(), (size_t)n);
    return true;
}

// The item of the menu whose text is text, 0 when none is.
int MenuItemOfText(Handle menu, const std::string &text) {
    std::string wanted;
    if (!menu || !ModuleText(text, &wanted)) return 0;
    const int16_t count = CountMenuItems(menu);
    for (int16_t i = 1; i <= count; i++) {
        unsigned char t[256];
        t[0] = 0;
        GetMenuItemText(menu, i, t);
        if (wanted.size() == t[0] && memcmp(wanted.data(), t + 1, t[0]) == 0) return i;
    }
    return 0;
}

struct KeyName {
    const char *name;
    int16_t ch, code;
};
const KeyName kKeys[] = {{"up", kUpArrowChar, kKeyUp},       {"down", kDownArrowChar, kKeyDown},
                         {"left", kLeftArrowChar, kKeyLeft}, {"right", kRightArrowChar, kKeyRight},
                         {"enter", kEnterChar, kKeyEnter},   {"return", kReturnChar, kKeyReturn},
                         {"tab", kTabChar, kKeyTab},         {"esc", kEscapeChar, kKeyEscape},
                         {"f1", kFunctionKeyChar, kKeyF1}};

// Executes one event step; false when it made no input.
bool RunEventStep(const Step &st) {
    const ScriptTargets &t = Targets();
    WindowRecord *w = t.window;
    switch (st.kind) {
    case kClick: {
        Rect r;
        const int slots = (int)(sizeof t.controls / sizeof t.controls[0]);
        if (w && st.number >= 1 && st.number <= slots && t.controls[st.number - 1]) {
            const Rect &b = t.controls[st.number - 1]->bounds;
            Click(ToGlobal(w, (b.left + b.right) / 2, (b.top + b.bottom) / 2));
            return true;
        }
        if (!w || t.itemListID == 0 || !ItemRect(t.itemListID, st.number, &r)) {
            Fail("no such item in the module window", st);
            return false;
        }
        Click(ToGlobal(w, (r.left + r.right) / 2, (r.top + r.bottom) / 2 + t.stripOffset));
        return true;
    }
    case kMenu: {
        if (!w || (!t.menuTitle.h && !t.menuTitle.v)) { Fail("the module named no command menu", st); return false; }
        int number = st.number;
        if (number == 0) {
            number = MenuItemOfText(t.commandMenu, st.text);
            if (number == 0) { Fail("the command menu has no item of that text", st); return false; }
        }
        // An operator's release on a missing or greyed item chooses nothing: the step
        // the script asked for cannot be taken, and must not pass for one taken.
        if (t.commandMenu && (number < 1 || number > CountMenuItems(t.commandMenu))) {
            Fail("the command menu has no such item", st);
            return false;
        }
        if (t.commandMenu && !IsItemEnabled(t.commandMenu, (int16_t)number)) {
            Fail("that menu item is disabled", st);
            return false;
        }
        int ih = zpui::PopupItemHeight();
        // Counted wide: an item far down the menu lies below the screen, where no
        // operator could release on it.
        int64_t itemV = (int64_t)t.menuItems.v + (int64_t)(number - 1) * ih + ih / 2;
        if (itemV + w->port.origin.v >= zpui::Height()) { Fail("that menu item is not on the screen", st); return false; }
        Point title = ToGlobal(w, t.menuTitle.h, t.menuTitle.v);
        Point item = ToGlobal(w, t.menuItems.h + 20, (int)itemV);
        InjectMouseMove(title);
        InjectMouseDown(title, 0);
        Point mid{(int16_t)((title.v + item.v) / 2), (int16_t)((title.h + item.h) / 2)};
        InjectMouseMove(mid);
        InjectMouseMove(item);
        InjectMouseUp(item);
        return true;
    }
    case kKey: {
        uint16_t mods = st.cmd ? cmdKey : 0;
        for (const KeyName &k : kKeys)
            if (st.text == k.name) { InjectKey(k.ch, k.code, mods); return true; }
        if (st.text.size() == 1) { InjectKey((unsigned char)st.text[0], 0, mods); return true; }
        Fail("unknown key", st);
        return false;
    }
    case kRow: {
        int32_t top = t.topEntryRef ? *t.topEntryRef : t.topEntry;
        int64_t r = (int64_t)st.number - top;
        if (!w || r < 0 || t.rowHeight <= 0) { Fail("that row is not shown", st); return false; }
        int64_t y = t.rowTop + r * t.rowHeight + t.rowHeight / 2;
        if (y >= w->port.portRect.bottom - w->port.portRect.top) { Fail("that row is not shown", st); return false; }
        Click(ToGlobal(w, 60, (int)y));
        return true;
    }
    case kQuit: {
        if (!w) { Fail("no module window to close", st); return false; }
        Rect f;
        zpui::FrameRectOf(w, &f);
        Click(Point{(int16_t)(f.top + 9), (int16_t)(f.left + 13)});
        return true;
    }
    default:
        return false;
    }
}

// Rows of the list whose middle lies inside the module window, as `row` clicks them.
int64_t ShownRows(WindowRecord *w, const ScriptTargets &t) {
    int64_t height = w->port.portRect.bottom - w->port.portRect.top;
    int64_t room = height - t.rowTop - t.rowHeight / 2;
    if (room <= 0 || t.rowHeight <= 0) return 0;
    return (room - 1) / t.rowHeight + 1;
}

// One turn of a `select` step: the row clicked (done), or the list scrolled toward it
// as an operator would: the thumb dragged once when the entry is far, then presses on
// the arrows (a row at a time) or the page areas (a screenful). Each turn makes one
// gesture and the next turn looks again at where the list now stands. *done when the
// step is over, clicked or refused; true when input was made.
bool SelectTurn(const Step &st, bool *done) {
    ScriptState &r = Layer().script;
    Selecting &sel = r.selecting;
    const ScriptTargets &t = Targets();
    WindowRecord *w = t.window;
    *done = true;
    if (!w) { Fail("that entry is not in the list", st); return false; }
    int64_t top = t.topEntryRef ? *t.topEntryRef : t.topEntry;
    int64_t rows = ShownRows(w, t);
    int64_t n = st.number;
    if (t.entryCountRef && n >= *t.entryCountRef) { Fail("that entry is not in the list", st); return false; }
    if (rows > 0 && n >= top && n < top + rows) {
        int64_t y = t.rowTop + (n - top) * t.rowHeight + t.rowHeight / 2;
        Click(ToGlobal(w, 60, (int)y));
        return true;
    }
    ControlRecord *c = t.scrollbar;
    bool shown = false;
    for (ControlRecord *k = w->controls; k; k = k->next) shown = shown || (k == c && c->visible);
    if (rows == 0 || !shown) { Fail("the list is not shown", st); return false; }
    // Presses that move nothing (a scroll bar that does not answer) end the step.
    if (top == sel.lastTop) sel.stuck++;
    else sel.stuck = 0;
    sel.lastTop = top;
    if (sel.stuck >= 3 || ++sel.presses > 100000) { Fail("that entry cannot be brought into view", st); return false; }
    *done = false;
    const Rect &b = c->bounds;
    Rect thumb = zpui::ThumbRect(c);
    const int len = b.bottom - b.top, track = len - 48;
    const bool up = n < top;
    const int64_t distance = up ? top - n : n - (top + rows - 1);
    const int16_t x = (int16_t)((b.left + b.right) / 2);
    if (!sel.dragged && distance > 2 * rows && !EmptyRect(&thumb) && track > 0 && c->max > c->min) {
        sel.dragged = true;
        // The value that puts the entry in the middle of the rows, and the place on the
        // track that gives it when the thumb is held by its middle.
        int64_t scale = t.scrollScaleRef && *t.scrollScaleRef > 0 ? *t.scrollScaleRef : 1;
        int64_t want = (n - rows / 2 > 0 ? n - rows / 2 : 0) / scale;
        if (want < c->min) want = c->min;
        if (want > c->max) want = c->max;
        int64_t pos = ((want - c->min) * track + (c->max - c->min) / 2) / (c->max - c->min);
        Point from = ToGlobal(w, x, (thumb.top + thumb.bottom) / 2);
        Point to = ToGlobal(w, x, (int)(b.top + 16 + 8 + pos));
        InjectMouseMove(from);
        InjectMouseDown(from, 0);
        InjectMouseMove(Point{(int16_t)((from.v + to.v) / 2), from.h});
        InjectMouseMove(to);
        InjectMouseUp(to);
        return true;
    }
    // A page area only when the entry is a screenful away or more and the area has room.
    int v;
    if (up) v = distance >= rows && thumb.top - (b.top + 16) > 0 ? (b.top + 16 + thumb.top) / 2 : b.top + 8;
    else v = distance >= rows && (b.bottom - 16) - thumb.bottom > 0 ? (thumb.bottom + b.bottom - 16) / 2 : b.bottom - 8;
    Click(ToGlobal(w, x, v));
    return true;
}

// Once a `stop` matched, the steps and answers left go: the script is at its end.
void DropStepsIfStopped() {
    ScriptState &r = Layer().script;
    if (r.stoppedBy == 0 || (r.steps.empty() && r.answers.empty())) return;
    r.steps.clear();
    r.answers.clear();
    char line[64];
    snprintf(line, sizeof line, "script stopped (line %d)", r.stoppedBy);
    TranscriptLine(line);
}

void TakeScreenshot(const Step &st) {
    zpui::PresentIfDue(true);
    if (!SaveScreenshot(st.text.c_str())) Fail("cannot write the screenshot", st);
}

// The screenshots that wait at the front of the kept answers, taken now.
void TakeKeptScreenshots() {
    ScriptState &r = Layer().script;
    while (!r.answers.empty() && r.answers.front().kind == kShot) {
        Step st = r.answers.front();
        r.answers.pop_front();
        TakeScreenshot(st);
    }
}

// Whether the step after the front one, standing answers and stops aside, is an answer:
// a screenshot there is to show the dialog that answer is for.
bool AnswerFollows() {
    const ScriptState &r = Layer().script;
    for (size_t i = 1; i < r.steps.size(); i++) {
        const StepKind k = r.steps[i].kind;
        if (k == kWhen || k == kStop || k == kPass) continue;
        return IsAnswer(k);
    }
    return false;
}

// Whether the script, from where it stands, comes to an answer before any step that
// makes input or ends it (standing answers, stops, screenshots and waits aside).
bool AnswerAhead() {
    for (const Step &st : Layer().script.steps) {
        if (st.kind == kWhen || st.kind == kStop || st.kind == kPass || st.kind == kShot || st.kind == kWait) continue;
        return IsAnswer(st.kind);
    }
    return false;
}

// True once nothing went through the layer between two feeds: the module is idle.
bool IdleNow() {
    ScriptState &r = Layer().script;
    uint64_t now = zpui::ActivityCount();
    if (!r.waiting) { r.waiting = true; r.waitMark = now; return false; }
    if (now != r.waitMark) { r.waitMark = now; return false; }
    r.waiting = false;
    return true;
}

// The module is idle and the answers kept for a dialog are still there: no dialog
// came for them. The screenshots before them are taken as they are; the answers are
// dropped (forget, or kept by a stop from outside, which ends the run as the operator
// would), or the first of them fails, and the rest goes with the script's end, so
// that none answers a later dialog.
void SettleKeptAnswers(bool forget) {
    ScriptState &r = Layer().script;
    const bool drop = forget || r.keptByStop;
    r.keptByStop = false;
    while (!r.answers.empty()) {
        Step st = r.answers.front();
        if (st.kind != kShot && !drop) {
            Fail("no dialog came for this answer", st);
            return;
        }
        r.answers.pop_front();
        if (st.kind == kShot) TakeScreenshot(st);
    }
}

bool ChoiceUp() {
    ScriptState &r = Layer().script;
    return r.haveChoice && zpui::ValidWindow(r.choice.window) && r.choice.window->visible;
}

// A press released on the middle of a rectangle of the list window (local coordinates).
void ClickInChoice(const Rect &b) {
    Click(ToGlobal(Layer().script.choice.window, (b.left + b.right) / 2, (b.top + b.bottom) / 2));
}

// `answer N` in the list window: its button N.
void PressChoiceButton(const Step &st) {
    const ScriptChoice &c = Layer().script.choice;
    if (st.kind != kAnswer || st.number > c.buttonCount || !c.buttons[st.number - 1]) {
        Fail(st.kind == kAnswer ? "the list window has no such button" : "the list window takes no such answer", st);
        return;
    }
    ClickInChoice(c.buttons[st.number - 1]->bounds);
}

// One turn of a `pick` step: the cell clicked (done), or its list scrolled one row
// toward it with the scroll bar's arrow. *done when the step is over, clicked or
// refused; true when input was made.
bool PickTurn(const Step &st, bool *done) {
    ScriptState &r = Layer().script;
    *done = true;
    if (!ChoiceUp()) { Fail("no list window is up", st); return false; }
    const ScriptChoice &c = r.choice;
    ListRef l = st.number <= c.listCount ? c.lists[st.number - 1] : nullptr;
    if (!l) { Fail("the list window has no such list", st); return false; }
    std::string wanted;
    int16_t row = -1;
    if (ModuleText(st.text, &wanted)) {
        const size_t marks = (size_t)std::max<int16_t>(0, c.marks[st.number - 1]);
        for (int16_t i = 0; i < LRowCount(l) && row < 0; i++) {
            unsigned char text[256];
            int16_t length = (int16_t)sizeof text;
            LGetCell(text, &length, Cell{i, 0}, l);
            if ((size_t)length >= marks && wanted.size() == (size_t)length - marks &&
                memcmp(wanted.data(), text + marks, wanted.size()) == 0)
                row = i;
        }
    }
    if (row < 0) { Fail("no cell of that list has that text", st); return false; }
    Rect cell;
    if (LCellRect(Cell{row, 0}, l, &cell)) {
        ClickInChoice(cell);
        return true;
    }
    ControlRef bar = LGetVerticalScrollBar(l);
    if (!bar || ++r.pickPresses > 10000) { Fail("that cell cannot be brought into view", st); return false; }
    *done = false;
    const Rect &b = bar->bounds;
    const int16_t v = (int16_t)(row < LTopRow(l) ? b.top + 8 : b.bottom - 8);
    ClickInChoice(Rect{v, b.left, v, b.right});
    return true;
}

// Main-loop feed: runs steps until one made input.
bool Feed() {
    ScriptState &r = Layer().script;
    if (!r.active || Layer().dialogs.modalDepth) return false;
    DropStepsIfStopped();
    // The list window the module named takes the answers read while it is up.
    if (ChoiceUp()) {
        TakeKeptScreenshots();
        if (!r.answers.empty() && r.answers.front().kind == kAnswer) {
            Step st = r.answers.front();
            r.answers.pop_front();
            PressChoiceButton(st);
            if (r.stoppedBy == 0) return true;
        }
    }
    while (!r.steps.empty()) {
        // A stop reached, or a step that failed, ends the steps before the next one.
        if (r.stoppedBy != 0) {
            DropStepsIfStopped();
            break;
        }
        Step st = r.steps.front();
        if (IsAnswer(st.kind)) {
            r.steps.pop_front();
            if (ChoiceUp() && st.kind == kAnswer) {
                PressChoiceButton(st);
                if (r.stoppedBy == 0) return true;
                continue;
            }
            r.answers.push_back(st);
            continue;
        }
        if (st.kind == kWhen) { AddRule(&r.rules, st); r.steps.pop_front(); continue; }
        if (st.kind == kStop) { r.stops.push_back(st); r.steps.pop_front(); continue; }
        if (st.kind == kPass) { r.passes.push_back(st); r.steps.pop_front(); continue; }
        if (st.kind == kNeed) {
            bool seen = false;
            for (const auto &n : r.needs) seen = seen || (n.first == st.prefix && n.second);
            if (!seen) {
                r.stoppedBy = st.line;
                DropStepsIfStopped();
                break;
            }
            r.steps.pop_front();
            continue;
        }
        if (st.kind == kShot) {
            // Before an answer, it waits to show the dialog the answer is for.
            const bool forDialog = AnswerFollows() && !ChoiceUp();
            r.steps.pop_front();
            if (forDialog) r.answers.push_back(st);
            else TakeScreenshot(st);
            continue;
        }
        if (st.kind == kWait || st.kind == kForget) {
            if (!IdleNow()) return false;
            // The answers still kept were for dialogs that did not come.
            if (!r.answers.empty()) SettleKeptAnswers(st.kind == kForget);
            r.steps.pop_front();
            continue;
        }
        // The script goes past the answers it kept only once the module has had its
        // time to bring up the dialog they were for.
        if (AnswerKept()) {
            if (!IdleNow()) return false;
            SettleKeptAnswers(false);
            continue;
        }
        TakeKeptScreenshots();
        if (st.kind == kSelect || st.kind == kPick) {
            bool done = false;
            bool input = st.kind == kSelect ? SelectTurn(st, &done) : PickTurn(st, &done);
            if (done) {
                r.steps.pop_front();
                r.selecting = Selecting{};
                r.pickPresses = 0;
            }
            if (input) return true;
            continue;
        }
        r.steps.pop_front();
        if (RunEventStep(st)) return true;
    }
    // Idle: nothing went through the layer since the previous feed.
    uint64_t now = zpui::ActivityCount();
    bool idle = r.endWaiting && now == r.endMark;
    r.endWaiting = true;
    r.endMark = now;
    if (!r.finished) {
        // Sent while the last step's work goes on, the request would reach one of its
        // polls, which drop what they do not stop for.
        if (!idle) return false;
        // Answers kept at the script's end stay for a dialog that comes before the run
        // ends (nothing later can be answered wrongly by them); their screenshots are
        // taken now, so that none is lost.
        for (auto it = r.answers.begin(); it != r.answers.end();) {
            if (it->kind != kShot) { ++it; continue; }
            Step st = *it;
            it = r.answers.erase(it);
            TakeScreenshot(st);
        }
        r.finished = true;
        TranscriptLine("script done");
        InjectCloseRequest();
        return true;
    }
    if (!idle) return false;
    if (++r.idleAfterEnd > kIdleAtEnd) EndRun("the script is done and the module does not end");
    // A request lost in work that began after it was sent is asked again.
    if (r.idleAfterEnd % kCloseAgainEvery == 0) {
        InjectCloseRequest();
        return true;
    }
    return false;
}

bool NoInput() { return Layer().script.active; }   // a scripted run never sleeps for input

// The script is a UTF-8 text file; the keys an operator types give Windows-1252
// characters. Nothing is typed, and the reason comes back, when the text has a
// character that no key of the module's character set gives (a '?' in its place could
// name another file) or a control character, which a text field drops or takes for a
// key of its own (return presses the default button): what reached the field would
// not be the text. nullptr once it is typed.
const char *TypeText(const std::string &text) {
    std::vector<unsigned char> cp(text.size() + 1), back(text.size() * 3 + 1);
    int32_t n = ConvertText((const unsigned char *)text.data(), (int32_t)text.size(), cp.data(), (int32_t)cp.size(),
                            kTextFromFile);
    int32_t m = n < 0 ? -1 : ConvertText(cp.data(), n, back.data(), (int32_t)back.size(), kTextToFile);
    if (m < 0 || text.compare(0, std::string::npos, (const char *)back.data(), (size_t)m) != 0)
        return "a character the module's character set cannot hold";
    for (int32_t i = 0; i < n; i++)
        if (cp[(size_t)i] < 0x20 || cp[(size_t)i] == 0x7F) return "a control character, which no key types into a text";
    for (int32_t i = 0; i < n; i++) InjectKey(cp[(size_t)i], 0, 0);
    return nullptr;
}

}  // namespace

namespace zpui {

// Every line the transcript gets (also without a transcript): a `stop` reached whose
// text begins it ends the script at the next feed.
void ScriptSawLine(const char *text) {
    ScriptState &r = Layer().script;
    if (!r.active || r.stoppedBy != 0 || !text) return;
    for (auto &n : r.needs)
        if (!n.second && strncmp(text, n.first.c_str(), n.first.size()) == 0) n.second = true;
    for (const Step &st : r.passes)
        if (strncmp(text, st.prefix.c_str(), st.prefix.size()) == 0) return;
    for (const Step &st : r.stops)
        if (strncmp(text, st.prefix.c_str(), st.prefix.size()) == 0) {
            r.stoppedBy = st.line;
            return;
        }
}

// Input for a dialog that waits: kind 0 alert or dialog, 1 get-file, 2 put-file,
// 3 the put-file's replace question; line is what the transcript said of it, and
// standingAnswers counts the inputs standing answers gave it (one at most: a dialog
// that still waits after it takes the queue's). Returns true when input was made.
bool ScriptDialogInput(DialogPtr d, int kind, int16_t id, const char *line, int *standingAnswers) {
    ScriptState &r = Layer().script;
    // A real screen without a script: the operator answers.
    if (!r.active && CurrentBackend() != HeadlessBackend()) return false;
    if (!r.active) {
        char why[128];
        snprintf(why, sizeof why, "dialog %d waits for input and none can come", id);
        EndRun(why);
    }
    DropStepsIfStopped();
    for (;;) {
        // An answer that failed drops the rest as a stop does: the dialog then takes
        // its standing answer, or ends the run.
        DropStepsIfStopped();
        // The dialog is up: the screenshots waiting with the answers show it now, and
        // the steps from where the script stands are read up to the first answer when
        // an answer comes before any other step; otherwise they are not for it.
        TakeKeptScreenshots();
        while (!AnswerKept() && AnswerAhead() && r.stoppedBy == 0) {
            Step st = r.steps.front();
            // A file dialog's answer is not for an alert or a question that a standing
            // answer takes (the alert of the sectors repaired, between two volumes of a
            // backup): it stays for the file dialog that comes next, and fails when
            // none comes.
            if ((st.kind == kChoose || st.kind == kSave) && kind == 0 && *standingAnswers == 0 &&
                FindRule(r.rules, line ? line : "") != nullptr)
                break;
            if (IsAnswer(st.kind)) {
                st.readByDialog = true;
                r.answers.push_back(st);
                r.steps.pop_front();
            }
            else if (st.kind == kWhen) { AddRule(&r.rules, st); r.steps.pop_front(); }
            else if (st.kind == kStop) { r.stops.push_back(st); r.steps.pop_front(); }
            else if (st.kind == kPass) { r.passes.push_back(st); r.steps.pop_front(); }
            else if (st.kind == kShot) {
                r.steps.pop_front();
                TakeScreenshot(st);
            } else if (st.kind == kWait) r.steps.pop_front();
            else break;
        }
        DropStepsIfStopped();
        TakeKeptScreenshots();
        // The kept answer first, when it is of the dialog's kind, or was read by it
        // (and then fails when it is not); else a standing answer for the dialog's line.
        const Rule *rule = FindRule(r.rules, line ? line : "");
        const bool fitting =
            !r.answers.empty() && (Fits(r.answers.front().kind, kind) || r.answers.front().readByDialog);
        Step st;
        if (!fitting && rule && *standingAnswers == 0) {
            st = rule->step;
            st.kind = st.answer;
            (*standingAnswers)++;
        } else if (!fitting && kind == 3) {
            // A save answer already said where to write: without an answer of its own,
            // the question whether to replace the file is answered yes.
            InjectKey(kReturnChar, kKeyReturn, 0);
            return true;
        } else {
            if (r.answers.empty()) {
                char why[160];
                snprintf(why, sizeof why, "dialog %d waits and the script has no answer for it", id);
                EndRun(why);
            }
            st = r.answers.front();
            r.answers.pop_front();
        }
        bool fileDialog = kind == 1 || kind == 2;
        if (st.kind == kType) {
            if (fileDialog) { Fail("a typed text cannot answer a file dialog", st); continue; }
            int16_t type;
            void *h;
            Rect box;
            GetDialogItem(d, (int16_t)st.number, &type, &h, &box);
            if ((type & 0x7F) != editText) { Fail("the dialog has no such editable item", st); continue; }
            SelectDialogItemText(d, (int16_t)st.number, 0, 32767);
            if (const char *problem = TypeText(st.text)) {
                Fail(("the text has " + std::string(problem)).c_str(), st);
                continue;
            }
            return true;
        }
        if (st.kind == kAnswer) {
            int16_t type;
            void *h;
            Rect box;
            GetDialogItem(d, (int16_t)st.number, &type, &h, &box);
            if (EmptyRect(&box)) { Fail("the dialog has no such item", st); continue; }
            SetPortWindowPort(d);
            Point g{(int16_t)((box.top + box.bottom) / 2), (int16_t)((box.left + box.right) / 2)};
            LocalToGlobal(&g);
            Click(g);
            return true;
        }
        if ((st.kind == kChoose && kind != 1) || (st.kind == kSave && kind != 2)) {
            Fail(st.kind == kChoose ? "a choose answer met another dialog" : "a save answer met another dialog", st);
            continue;
        }
        if (st.cancel) {
            InjectKey(kEscapeChar, kKeyEscape, 0);
            return true;
        }
        SelectDialogItemText(d, 5, 0, 32767);
        if (const char *problem = TypeText(st.text)) {
            // No operator could name that file here: the dialog is left as cancelled.
            Fail(("the path has " + std::string(problem)).c_str(), st);
            InjectKey(kEscapeChar, kKeyEscape, 0);
            return true;
        }
        InjectKey(kReturnChar, kKeyReturn, 0);
        return true;
    }
}

}  // namespace zpui

namespace {

bool ReadScriptAndTranscript(const char *scriptPath, const char *transcriptPath, std::deque<Step> *steps) {
    if (scriptPath && !Parse(scriptPath, steps)) return false;
    if (transcriptPath && !zpui::OpenTranscript(transcriptPath)) {
        fprintf(stderr, "transcript: cannot write %s\n", transcriptPath);
        return false;
    }
    return true;
}

void StartRunner(const char *scriptPath, std::deque<Step> *steps) {
    ScriptState &r = Layer().script;
    r = ScriptState{};
    r.steps.swap(*steps);
    for (const Step &st : r.steps)
        if (st.kind == kNeed) r.needs.push_back({st.prefix, false});
    r.active = scriptPath != nullptr;
    zpui::SetScriptFeed(r.active ? Feed : nullptr);
    zpui::SetNoInputHook(r.active ? NoInput : nullptr);
}

}  // namespace

bool StartHeadlessBackend(int16_t width, int16_t height, const char *scriptPath, const char *transcriptPath) {
    std::deque<Step> steps;
    if (!ReadScriptAndTranscript(scriptPath, transcriptPath, &steps)) return false;
    zpui::InstallBackend(zpui::HeadlessBackend(), width, height);
    StartRunner(scriptPath, &steps);
    return true;
}

bool StartOperatorScript(const char *scriptPath, const char *transcriptPath) {
    std::deque<Step> steps;
    if (!ReadScriptAndTranscript(scriptPath, transcriptPath, &steps)) return false;
    StartRunner(scriptPath, &steps);
    return true;
}

void StopBackend(void) {
    Layer().script.active = false;
    zpui::SetScriptFeed(nullptr);
    zpui::SetNoInputHook(nullptr);
    zpui::CloseTranscript();
    const ZpBackend *b = zpui::CurrentBackend();
    if (b && b->close) b->close();
}

bool HeadlessScriptFinished(void) { return Layer().script.steps.empty(); }

int OperatorScriptFailedLine(void) { return Layer().script.failedLine; }

namespace zpui {

// The operator's stop (operator_stop.cpp): the steps left are dropped, so the script
// is at its end. The answers that follow the last step taken (those queued, and those
// written right after it) stay, with the standing ones: they are for the dialog that
// step brings up, which would otherwise wait with none and end the run. Whether a
// script runs.
bool StopScriptSteps() {
    ScriptState &r = Layer().script;
    if (!r.active) return false;
    while (!r.steps.empty() && (IsAnswer(r.steps.front().kind) || r.steps.front().kind == kWhen)) {
        const Step &st = r.steps.front();
        if (st.kind == kWhen) AddRule(&r.rules, st);
        else r.answers.push_back(st);
        r.steps.pop_front();
    }
    r.steps.clear();
    // Kept for the dialog the last step brings up; if none comes, they go silently:
    // the run ends as the operator's stop ends it, not as a script that failed.
    r.keptByStop = AnswerKept();
    return true;
}

}  // namespace zpui

void SetScriptChoice(const ScriptChoice *choice) {
    if (!choice) { Layer().script.haveChoice = false; return; }
    Layer().script.choice = *choice;
    Layer().script.haveChoice = true;
}

void SetScriptTargets(const ScriptTargets *targets) {
    if (!targets) { Layer().script.haveTargets = false; return; }
    Layer().script.targets = *targets;
    Layer().script.haveTargets = true;
}
