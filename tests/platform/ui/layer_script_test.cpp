// Operator script steps that depend on what the module shows and on the module's
// character set: `row N` after the list scrolled, `type ITEM TEXT` into the next
// dialog, and file answers whose text no key of the module's set could give.
#include "support/ui_test_util.h"
#include "zp_dialogs.h"
#include "zp_files.h"
#include "zp_memory.h"
#include "zp_script_text.h"
#include "zp_stdfile.h"

#include "support/temp_dir.h"

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The item list a program would name for its window (the tests click no item of it).
const int16_t kTestItemList = 700;

class ScriptSteps : public ::testing::Test {
protected:
    zytest::TempDir temp{"zy-ui-steps"};   // removed after TearDown
    const std::string dir = temp.path;
    void SetUp() override {
        SetHeadlessRealSleep(false);
    }
    void TearDown() override {
        StartHeadlessBackend(800, 600, nullptr, nullptr);
    }
    bool Start(const std::string &script) {
        std::ofstream(dir + "/script") << script;
        return StartHeadlessBackend(800, 600, (dir + "/script").c_str(), (dir + "/transcript").c_str());
    }
    std::string Transcript() {
        StopBackend();
        std::ifstream in(dir + "/transcript");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST_F(ScriptSteps, RowFollowsTheEntryTheModuleShowsFirst) {
    ASSERT_TRUE(Start("row 4\nrow 5\nrow 1\nrow 20\n"));
    Rect b{60, 100, 400, 500};   // rows of 16 from y 145: 12 rows and a part
    WindowPtr w = NewWindow(nullptr, &b, (const unsigned char *)"\x06Module", true, noGrowDocProc, kFrontMost, true, 0);
    int32_t top = 0;
    ScriptTargets t{};
    t.window = w;
    t.itemListID = kTestItemList;
    t.rowTop = 145;
    t.rowHeight = 16;
    t.topEntry = 0;          // as named when the window was built
    t.topEntryRef = &top;    // what the module counts from then on
    SetScriptTargets(&t);
    std::vector<int32_t> clicked;
    for (int guard = 0; guard < 100000; guard++) {
        EventRecord ev;
        SetPortWindowPort(w);
        if (!WaitNextEvent(everyEvent, &ev, 1, nullptr)) continue;
        if (ev.what == kCloseRequestEvt) break;
        if (ev.what == updateEvt) {
            BeginUpdate(EventWindow(&ev));
            EndUpdate(EventWindow(&ev));
        }
        if (ev.what != mouseDown) continue;
        Point p = ev.where;
        GlobalToLocal(&p);
        clicked.push_back((p.v - 145) / 16 + top);
        top = 3;   // the list scrolls after the first click
    }
    SetScriptTargets(nullptr);
    DisposeWindow(w);
    EXPECT_EQ(clicked, (std::vector<int32_t>{4, 5}));
    EXPECT_EQ(Transcript(),
              "error: that row is not shown (script line 3: row 1)\n"
              "script stopped (line 3)\n"
              "script done\n"
              "end\n");
}

// `select` clicks only entries the list holds, and only in a list that is shown.
TEST_F(ScriptSteps, SelectRefusesAnEntryPastTheListAndAHiddenList) {
    struct Case {
        const char *script;
        std::vector<int32_t> clicked;
        const char *transcript;
    } cases[] = {
        {"select 12\nselect 3\n", {},
         "error: that entry is not in the list (script line 1: select 12)\nscript stopped (line 1)\n"},
        {"select 3\nselect 40\n", {3}, "error: the list is not shown (script line 2: select 40)\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script);
        ASSERT_TRUE(Start(c.script));
        Rect b{60, 100, 400, 500};
        WindowPtr w = NewWindow(nullptr, &b, (const unsigned char *)"\x06Module", true, noGrowDocProc, kFrontMost, true, 0);
        Rect sb{145, 385, 326, 401};
        ControlRef bar = NewControl(w, &sb, (const unsigned char *)"", false, 0, 0, 0, scrollBarProc, 0);
        int32_t top = 0, count = 10, scale = 1;
        ScriptTargets t{};
        t.window = w;
        t.itemListID = kTestItemList;
        t.rowTop = 145;
        t.rowHeight = 16;
        t.topEntryRef = &top;
        t.scrollbar = bar;
        t.scrollScaleRef = &scale;
        t.entryCountRef = &count;
        SetScriptTargets(&t);
        std::vector<int32_t> clicked;
        for (int guard = 0; guard < 100000; guard++) {
            EventRecord ev;
            SetPortWindowPort(w);
            if (!WaitNextEvent(everyEvent, &ev, 1, nullptr)) continue;
            if (ev.what == kCloseRequestEvt) break;
            if (ev.what == updateEvt) {
                BeginUpdate(EventWindow(&ev));
                EndUpdate(EventWindow(&ev));
            }
            if (ev.what != mouseDown) continue;
            Point p = ev.where;
            GlobalToLocal(&p);
            clicked.push_back((p.v - 145) / 16 + top);
            count = 50;   // the list grows; its scroll bar stays hidden
        }
        SetScriptTargets(nullptr);
        DisposeWindow(w);
        EXPECT_EQ(clicked, c.clicked);
        EXPECT_EQ(Transcript(), std::string(c.transcript) + "script done\nend\n");
    }
}

Handle AskItems() {
    std::vector<unsigned char> v(2, 0);
    auto put = [&](Rect r, int type, const std::string &text) {
        v.insert(v.end(), 4, 0);
        v.insert(v.end(), (unsigned char *)&r, (unsigned char *)&r + 8);
        v.push_back((unsigned char)type);
        v.push_back((unsigned char)text.size());
        v.insert(v.end(), text.begin(), text.end());
        if (text.size() & 1) v.push_back(0);
    };
    put(Rect{60, 150, 80, 230}, kButtonItem, "OK");
    put(Rect{60, 60, 80, 140}, kButtonItem, "Cancel");
    put(Rect{10, 10, 26, 230}, editText, "old");
    int16_t n = 2;
    memcpy(v.data(), &n, 2);
    return NewHandleFrom(v.data(), (int32_t)v.size());
}

// Shows a dialog until item 1 and returns the text of its editable item.
std::string Ask() {
    Handle items = AskItems();
    Rect b{200, 300, 290, 540};
    DialogPtr d = NewDialog(nullptr, &b, (const unsigned char *)"", true, dBoxProc, kFrontMost, false, 0, items);
    DisposeHandle(items);
    if (!d) return "(no dialog)";
    int16_t item = 0;
    do ModalDialog(nullptr, &item); while (item != 1);
    unsigned char t[256];
    GetDialogItemText(d, 3, t);
    DisposeDialog(d);
    return std::string((char *)t + 1, t[0]);
}

TEST_F(ScriptSteps, TypedTextAndPathsAreTheModulesCharacters) {
    std::string real = dir + "/\xC3\xA9t\xC3\xA9.journal";
    std::ofstream(real) << "journal";
    ASSERT_TRUE(Start("type 3 \xC3\xA9t\xC3\xA9 \xE2\x82\xAC" "5\n"   // UTF-8 in the script
                      "answer 1\n"
                      "type 3 ok\n"
                      "answer 1\n"
                      "choose " + real + "\n"));
    EXPECT_EQ(Ask(), "\xE9t\xE9 \x80" "5");
    EXPECT_EQ(Ask(), "ok");
    const OSType journal = FOURCC('Z', 'L', 'O', 'G');
    SFReply reply;
    CustomGetFile(Point{100, 100}, nullptr, nullptr, 1, &journal, nullptr, &reply, 0, nullptr);
    ASSERT_TRUE(reply.good);
    EXPECT_EQ(std::string((char *)reply.fName + 1, reply.fName[0]), "\xE9t\xE9.journal");
    EXPECT_EQ(Transcript(), "dialog 0\ndialog 0\ndialog 0\nend\n");
}

// What no key of the module's set could type is not typed: the step fails and ends the
// script; the dialog takes its standing answer with its text as it was, and a file
// dialog is cancelled.
TEST_F(ScriptSteps, TextsNoKeyTypesFailTheirStep) {
    struct Case {
        std::string step;
        std::string error;
    } cases[] = {
        {"type 2 x", "the dialog has no such editable item"},   // a button: no text to type
        {"type 3 \xE6\x97\xA5", "the text has a character the module's character set cannot hold"},
        {"type 3 \"a\\tb\"", "the text has a control character, which no key types into a text"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.step);
        const std::string &step = c.step;
        ASSERT_TRUE(Start("when \"dialog 0\" answer 1\n" + step + "\nanswer 1\ntype 3 late\nanswer 1\n"));
        EXPECT_EQ(Ask(), "old");
        EXPECT_EQ(OperatorScriptFailedLine(), 2);
        EXPECT_EQ(Transcript(), "dialog 0\nerror: " + c.error + " (script line 2: " + step +
                                    ")\nscript stopped (line 2)\nend\n");
    }
    // No operator could type this name into the dialog.
    ASSERT_TRUE(Start("choose " + dir + "/\xC5\x81x.journal\n"));
    const OSType journal = FOURCC('Z', 'L', 'O', 'G');
    SFReply reply;
    CustomGetFile(Point{100, 100}, nullptr, nullptr, 1, &journal, nullptr, &reply, 0, nullptr);
    EXPECT_FALSE(reply.good);
    EXPECT_EQ(OperatorScriptFailedLine(), 1);
    EXPECT_EQ(Transcript(), "dialog 0\nerror: the path has a character the module's character set cannot hold (script line 1: choose " +
                                dir + "/\xC5\x81x.journal)\nend\n");
}

std::string Quoted(const std::string &text) {
    std::string out(4 * text.size() + 3, '\0');
    out.resize(QuoteScriptText(text.data(), text.size(), &out[0], out.size()));
    return out;
}

// The name the next get-file dialog hands back, "" when it is cancelled; any type.
std::string ChooseAny() {
    SFReply reply;
    CustomGetFile(Point{100, 100}, nullptr, nullptr, -1, nullptr, nullptr, &reply, 0, nullptr);
    return reply.good ? std::string((char *)reply.fName + 1, reply.fName[0]) : "";
}

// A file answer in the quoted form names its file whatever the name holds: quotes, a
// backslash, a '#', blanks, a leading '-' (only a bare '-' cancels). A name with a
// newline cannot be typed into the dialog: the step fails there, and what followed
// the newline stays part of the name, never a step of its own (nor is the newline
// dropped, which would name the file without it).
TEST_F(ScriptSteps, QuotedPathsReachTheFileDialogAsData) {
    struct Case {
        const char *what;
        std::string file;     // made in the folder
        std::string path;     // the choose step's, in the quoted form
        std::string chosen;   // the name handed back, "" when cancelled
        std::string transcript;
    } cases[] = {
        {"quotes, a backslash, a '#' and blanks", "say \"yes\" # \\ it .journal",
         dir + "/say \"yes\" # \\ it .journal", "say \"yes\" # \\ it .journal", "dialog 0\nend\n"},
        {"a name that is a '-', in the dialog's folder", "-", "-", "-", "dialog 0\nend\n"},
        {"a leading '-'", "-x.journal", "-x.journal", "-x.journal", "dialog 0\nend\n"},
        {"steps after newlines", "x.journalkey qanswer 1quit", dir + "/x.journal\nkey q\nanswer 1\nquit", "",
         "dialog 0\nerror: the path has a control character, which no key types into a text (script line 1: choose " +
             Quoted(dir + "/x.journal\nkey q\nanswer 1\nquit") + ")\nend\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(dir + "/" + c.file) << "x";
        ASSERT_TRUE(Start("choose " + Quoted(c.path) + "\n"));
        SetStandardFileFolder(VolumeForFolder(dir.c_str()));
        EXPECT_EQ(ChooseAny(), c.chosen);
        EXPECT_TRUE(HeadlessScriptFinished());
        EXPECT_EQ(Transcript(), c.transcript);
    }
    // Bare, a '-' alone cancels.
    ASSERT_TRUE(Start("choose -\n"));
    EXPECT_EQ(ChooseAny(), "");
    EXPECT_EQ(Transcript(), "dialog 0\nend\n");
}

// Typed texts in the quoted form keep their blanks, quotes, backslashes and '#'.
TEST_F(ScriptSteps, QuotedTypedTextsAreTypedAsTheyAre) {
    ASSERT_TRUE(Start("type 3 " + Quoted("  say \"hi\" # \\ -  ") + "\nanswer 1\n"
                      "type 3 a # a comment\nanswer 1\n"));
    EXPECT_EQ(Ask(), "  say \"hi\" # \\ -  ");
    EXPECT_EQ(Ask(), "a");
    EXPECT_EQ(Transcript(), "dialog 0\ndialog 0\nend\n");
}

}  // namespace

