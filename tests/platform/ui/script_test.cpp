// An operator script driving a small event loop in a headless run: clicks on items of
// the window's item list, a dialog answered from the queue, a screenshot, the close
// box; and a dialog the script has no answer for, which ends the run.
#include "support/ui_test_util.h"
#include "zp_dialogs.h"
#include "zp_files.h"
#include "zp_memory.h"
#include "zp_resources.h"

#include "support/temp_dir.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

void PutItem(std::vector<unsigned char> &v, Rect r, int type, const std::string &text) {
    v.insert(v.end(), 4, 0);
    v.insert(v.end(), (unsigned char *)&r, (unsigned char *)&r + 8);
    v.push_back((unsigned char)type);
    v.push_back((unsigned char)text.size());
    v.insert(v.end(), text.begin(), text.end());
    if (text.size() & 1) v.push_back(0);
}

class ScriptTest : public ::testing::Test {
protected:
    zytest::TempDir temp{"zy-ui-script"};   // removed after TearDown
    const std::string dir = temp.path;
    int16_t res = -1;
    void SetUp() override {
        int16_t vref = VolumeForFolder(dir.c_str());
        HCreateResFile(vref, 0, (const unsigned char *)"\x05s.rsr");
        res = HOpenResFile(vref, 0, (const unsigned char *)"\x05s.rsr", fsRdWrPerm);
        ASSERT_GT(res, 0);
        // The window's item list (items moved down 15 in the window) and a dialog.
        std::vector<unsigned char> w(2, 0);
        PutItem(w, Rect{10, 10, 30, 90}, 4, "Ask");
        PutItem(w, Rect{10, 100, 30, 180}, 4, "Other");
        int16_t n = 1;
        memcpy(w.data(), &n, 2);
        AddResource(NewHandleFrom(w.data(), (int32_t)w.size()), FOURCC('D', 'I', 'T', 'L'), kScriptWideItemList,
                    (const unsigned char *)"");
        std::vector<unsigned char> d(2, 0);
        PutItem(d, Rect{60, 150, 80, 230}, 4, "Yes");
        PutItem(d, Rect{60, 60, 80, 140}, 4, "No");
        PutItem(d, Rect{10, 10, 26, 230}, 16, "");
        memcpy(d.data(), &n, 2);
        n = 2;
        memcpy(d.data(), &n, 2);
        AddResource(NewHandleFrom(d.data(), (int32_t)d.size()), FOURCC('D', 'I', 'T', 'L'), 600, (const unsigned char *)"");
        std::vector<unsigned char> t(20, 0);
        Rect r{200, 300, 290, 540};
        memcpy(t.data(), &r, 8);
        int16_t kind = 1, items = 600;
        memcpy(t.data() + 8, &kind, 2);
        t[10] = 1;
        memcpy(t.data() + 18, &items, 2);
        t.push_back(0);
        AddResource(NewHandleFrom(t.data(), (int32_t)t.size()), FOURCC('D', 'L', 'O', 'G'), 600, (const unsigned char *)"");
        UpdateResFile(res);
    }
    void TearDown() override {
        if (res > 0) CloseResFile(res);
    }
    void WriteScript(const std::string &text) {
        std::ofstream(dir + "/script") << text;
    }
    // When set, the line that stands for dialog 600 in the transcript, as a module
    // announces its alerts and questions.
    std::string announce;
    // When set, a stop is asked from outside as dialog 600 comes up.
    bool stopWhenAsking = false;

    // A small module: item 1 asks a question in dialog 600 and notes the answer and
    // the typed text; the close box asks for a close, and event 33 ends the loop.
    std::vector<std::string> RunLoop() {
        std::vector<std::string> seen;
        Rect b{60, 100, 260, 500};
        WindowPtr w = NewWindow(nullptr, &b, (const unsigned char *)"\x06Module", true, 722, kFrontMost, true, 0);
        SetPortWindowPort(w);
        Rect r1{25, 10, 45, 90}, r2{25, 100, 45, 180};
        ControlRef ask = NewControl(w, &r1, (const unsigned char *)"\x03" "Ask", true, 0, 0, 1, 0, 0);
        NewControl(w, &r2, (const unsigned char *)"\x05Other", true, 0, 0, 1, 0, 0);
        for (int guard = 0; guard < 100000; guard++) {
            EventRecord ev;
            SetPortWindowPort(w);
            if (!WaitNextEvent(everyEvent, &ev, 1, nullptr)) continue;
            if (ev.what == kCloseRequestEvt) { seen.push_back("close request"); break; }
            if (ev.what == updateEvt) {
                WindowPtr uw = EventWindow(&ev);
                BeginUpdate(uw);
                if (uw == w) DrawControls(w);
                EndUpdate(uw);
            }
            if (ev.what == keyDown) seen.push_back(std::string("key ") + (char)(ev.message & 0xFF));
            if (ev.what != mouseDown) continue;
            WindowPtr hit;
            int16_t part = FindWindow(ev.where, &hit);
            if (hit != w) continue;
            if (part == inGoAway) {
                if (TrackGoAway(w, ev.where)) PostCloseRequest(w);
                continue;
            }
            Point p = ev.where;
            GlobalToLocal(&p);
            ControlRef c;
            if (!FindControl(p, w, &c) || !TrackControl(c, p, nullptr)) continue;
            if (c != ask) { seen.push_back("other"); continue; }
            if (!announce.empty()) TranscriptAnnounceDialog(announce.c_str());
            DialogPtr d = GetNewDialog(600, nullptr, kFrontMost);
            if (!d) { seen.push_back("no dialog"); continue; }
            DrawDialog(d);
            if (stopWhenAsking) RequestOperatorStop();
            int16_t item = 0;
            do ModalDialog(nullptr, &item); while (item != 1 && item != 2);
            unsigned char t[256];
            GetDialogItemText(d, 3, t);
            seen.push_back("answer " + std::to_string(item) + " " + std::string((char *)t + 1, t[0]));
            DisposeDialog(d);
        }
        DisposeWindow(w);
        return seen;
    }
};

TEST_F(ScriptTest, StepsBecomeEventsAndTheTranscriptShowsTheDialog) {
    std::string shot = dir + "/shot.png";
    WriteScript("# a comment\nclick 2\ntype 3 hello\nanswer 1\nclick 1\nkey q\nwait\nscreenshot " + shot +
                "\nanswer 2\nclick 1\nquit\n");
    std::string tr = dir + "/transcript";
    ASSERT_TRUE(StartHeadlessBackend(800, 600, (dir + "/script").c_str(), tr.c_str()));
    std::vector<std::string> seen = RunLoop();
    StopBackend();
    EXPECT_EQ(seen, (std::vector<std::string>{"other", "answer 1 hello", "key q", "answer 2 ", "close request"}));
    std::ifstream in(tr);
    std::stringstream all;
    all << in.rdbuf();
    EXPECT_EQ(all.str(), "dialog 600\ndialog 600\nend\n");
    struct stat st;
    EXPECT_EQ(stat(shot.c_str(), &st), 0);
    StartHeadlessBackend(800, 600, nullptr, nullptr);
}

TEST_F(ScriptTest, ADialogWithoutAnAnswerEndsTheRun) {
    WriteScript("click 1\nclick 2\n");
    std::string tr = dir + "/transcript";
    EXPECT_EXIT(
        {
            StartHeadlessBackend(800, 600, (dir + "/script").c_str(), tr.c_str());
            RunLoop();
        },
        ::testing::ExitedWithCode(1), "dialog 600 waits and the script has no answer");
    std::ifstream in(tr);
    std::stringstream all;
    all << in.rdbuf();
    EXPECT_NE(all.str().find("error: dialog 600 waits"), std::string::npos);
    EXPECT_NE(all.str().find("end\n"), std::string::npos);
}

// A menu item or a row so far down that it lies below the screen is no place an
// operator could click: the step is refused with its line, and the script ends there.
TEST_F(ScriptTest, StepsBeyondTheScreenAreRefused) {
    struct Case {
        const char *step, *error;
    } cases[] = {
        {"menu 2147483647", "that menu item is not on the screen"},
        {"row 2147483647", "that row is not shown"},
        {"menu 400", "that menu item is not on the screen"},
        {"row 4000", "that row is not shown"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.step);
        WriteScript(std::string(c.step) + "\nkey q\n");
        std::string tr = dir + "/transcript";
        ClearInjectedInput();
        ASSERT_TRUE(StartHeadlessBackend(800, 600, (dir + "/script").c_str(), tr.c_str()));
        Rect b{60, 100, 460, 700};
        WindowPtr w = NewWindow(nullptr, &b, (const unsigned char *)"\x06Module", true, 722, kFrontMost, true, 0);
        ScriptTargets targets{};
        targets.window = w;
        targets.itemListID = kScriptWideItemList;
        targets.stripOffset = 15;
        targets.menuTitle = Point{5, 300};
        targets.menuItems = Point{20, 300};
        targets.rowTop = 145;
        targets.rowHeight = 16;
        SetScriptTargets(&targets);
        std::vector<int16_t> seen;
        for (int guard = 0; guard < 100000; guard++) {
            EventRecord ev;
            SetPortWindowPort(w);
            if (!WaitNextEvent(everyEvent, &ev, 1, nullptr)) continue;
            if (ev.what == kCloseRequestEvt) break;
            if (ev.what == updateEvt) {
                BeginUpdate(EventWindow(&ev));
                EndUpdate(EventWindow(&ev));
            }
            if (ev.what == mouseDown || ev.what == keyDown) seen.push_back(ev.what);
        }
        SetScriptTargets(nullptr);
        DisposeWindow(w);
        StopBackend();
        EXPECT_EQ(seen, std::vector<int16_t>{});
        std::ifstream in(tr);
        std::stringstream all;
        all << in.rdbuf();
        EXPECT_EQ(all.str(), std::string("error: ") + c.error + " (script line 1: " + c.step +
                                 ")\nscript stopped (line 1)\nscript done\nend\n");
    }
    StartHeadlessBackend(800, 600, nullptr, nullptr);
}

// A step that cannot be taken ends the script there, whichever step it is: the steps
// after it (a key, a click on the other item) are not taken, a dialog that comes takes
// its standing answer, the transcript names the step with its line, and the run knows
// it failed. A script whose steps are all taken has not.
TEST_F(ScriptTest, AStepThatCannotBeTakenEndsTheScriptThere) {
    const std::string rule = "when \"dialog 600\" answer 2\n", after = "key z\nclick 2\n";
    struct Case {
        std::string steps;   // after the rule, before `after`
        int line;            // of the step that fails, 0 for none
        std::string error;
        std::vector<std::string> seen;
    } cases[] = {
        {"click 9\n", 2, "no such item in the module window", {"close request"}},
        {"key a\nkey bogus\n", 3, "unknown key", {"key a", "close request"}},
        {"screenshot " + dir + "/no/such/folder/s.png\n", 2, "cannot write the screenshot", {"close request"}},
        {"select 99999\n", 2, "the list is not shown", {"close request"}},
        // In a dialog: it takes its standing answer instead.
        {"click 1\nanswer 7\n", 3, "the dialog has no such item", {"answer 2 ", "close request"}},
        {"click 1\ntype 1 x\n", 3, "the dialog has no such editable item", {"answer 2 ", "close request"}},
        {"key a\n", 0, "", {"key a", "key z", "other", "close request"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.steps);
        WriteScript(rule + c.steps + after);
        std::string tr = dir + "/transcript";
        ASSERT_TRUE(StartHeadlessBackend(800, 600, (dir + "/script").c_str(), tr.c_str()));
        std::vector<std::string> seen = RunLoop();
        EXPECT_EQ(OperatorScriptFailedLine(), c.line);
        EXPECT_TRUE(HeadlessScriptFinished());
        StopBackend();
        EXPECT_EQ(seen, c.seen);
        std::ifstream in(tr);
        std::stringstream all;
        all << in.rdbuf();
        std::string lines;
        for (const std::string &l : seen)
            if (l.rfind("answer", 0) == 0) lines += "dialog 600\n";
        if (c.line != 0) {
            std::istringstream steps(rule + c.steps);
            std::string step;
            for (int i = 0; i < c.line; i++) std::getline(steps, step);
            const std::string failed = "error: " + c.error + " (script line " + std::to_string(c.line) + ": " + step +
                                       ")\nscript stopped (line " + std::to_string(c.line) + ")\n";
            // The failure in a dialog comes after the dialog's line.
            lines = lines.empty() ? failed : lines + failed;
        }
        EXPECT_EQ(all.str(), lines + "script done\nend\n");
    }
    StartHeadlessBackend(800, 600, nullptr, nullptr);
}

// Standing answers: a dialog the queue has no answer of its kind for takes the rule
// whose text begins the dialog's line, the longest one, once; a rule for the same text
// replaces the earlier one from where it stands.
TEST_F(ScriptTest, StandingAnswersAnswerTheDialogsTheQueueHasNothingFor) {
    WriteScript("when \"dialog 600\" answer 2\n"
                "click 1\n"                          // the rule: No
                "click 1\n"
                "type 3 hi\n"                        // the queue's answer first, then the rule
                "when \"dialog\" answer 1\n"         // shorter: the rule above still wins
                "choose /nowhere\n"                  // no answer for this dialog's kind
                "click 1\n"
                "when \"dialog 600\" answer 1\n"     // replaces the first rule
                "click 1\n");
    std::string tr = dir + "/transcript";
    ASSERT_TRUE(StartHeadlessBackend(800, 600, (dir + "/script").c_str(), tr.c_str()));
    std::vector<std::string> seen = RunLoop();
    StopBackend();
    EXPECT_EQ(seen, (std::vector<std::string>{"answer 2 ", "answer 2 hi", "answer 2 ", "answer 1 ", "close request"}));
    StartHeadlessBackend(800, 600, nullptr, nullptr);
}

TEST_F(ScriptTest, StandingAnswersReadTheLineTheDialogWasAnnouncedWith) {
    for (bool transcript : {true, false}) {
        SCOPED_TRACE(transcript);
        WriteScript("when \"question 7/8 \\\"Sure\" answer 2\nwhen \"dialog 600\" answer 1\nclick 1\n");
        announce = "question 7/8 \"Sure?\"";
        std::string tr = dir + "/transcript";
        ASSERT_TRUE(StartHeadlessBackend(800, 600, (dir + "/script").c_str(), transcript ? tr.c_str() : nullptr));
        std::vector<std::string> seen = RunLoop();
        StopBackend();
        EXPECT_EQ(seen, (std::vector<std::string>{"answer 2 ", "close request"}));
    }
    std::ifstream in(dir + "/transcript");
    std::stringstream all;
    all << in.rdbuf();
    EXPECT_EQ(all.str(), "question 7/8 \"Sure?\"\nscript done\nend\n");
    StartHeadlessBackend(800, 600, nullptr, nullptr);
}

// Answers queued for a dialog that never came are dropped by `forget`, so they cannot
// answer a later dialog they were not meant for.
TEST_F(ScriptTest, ForgetDropsTheAnswersOfDialogsThatDidNotCome) {
    for (bool forget : {false, true}) {
        SCOPED_TRACE(forget);
        WriteScript(std::string("when \"dialog 600\" answer 2\nanswer 1\n") + (forget ? "forget\n" : "wait\n") +
                    "click 1\n");
        ASSERT_TRUE(StartHeadlessBackend(800, 600, (dir + "/script").c_str(), nullptr));
        std::vector<std::string> seen = RunLoop();
        StopBackend();
        EXPECT_EQ(seen, (std::vector<std::string>{forget ? "answer 2 " : "answer 1 ", "close request"}));
    }
    StartHeadlessBackend(800, 600, nullptr, nullptr);
}

// A `stop` reached ends the script at the first line it matches: the dialog that wrote
// it still gets its standing answer, the steps after it are dropped.
TEST_F(ScriptTest, StopEndsTheScriptAtTheLineItNames) {
    WriteScript("when \"dialog 600\" answer 1\nstop \"dialog 600\"\nkey a\nclick 1\nkey b\nclick 1\n");
    std::string tr = dir + "/transcript";
    ASSERT_TRUE(StartHeadlessBackend(800, 600, (dir + "/script").c_str(), tr.c_str()));
    std::vector<std::string> seen = RunLoop();
    StopBackend();
    EXPECT_EQ(seen, (std::vector<std::string>{"key a", "answer 1 ", "close request"}));
    std::ifstream in(tr);
    std::stringstream all;
    all << in.rdbuf();
    EXPECT_EQ(all.str(), "dialog 600\nscript stopped (line 2)\nscript done\nend\n");
    StartHeadlessBackend(800, 600, nullptr, nullptr);
}

// A stop asked from outside the run (a signal's) drops the steps left, as a `stop`
// that matched does, and the window is asked to close; without a script the layer
// asks for the close itself.
TEST_F(ScriptTest, AStopAskedFromOutsideEndsTheScriptAndClosesTheWindow) {
    struct Case {
        const char *what;
        bool script;
        std::vector<std::string> seen;
        const char *transcript;
    } cases[] = {
        {"a script", true, {"close request"}, "stop requested\nscript done\nend\n"},
        {"no script", false, {"close request"}, "stop requested\nend\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        WriteScript("key a\nclick 1\nkey b\n");
        const std::string tr = dir + "/transcript";
        ASSERT_TRUE(StartHeadlessBackend(800, 600, c.script ? (dir + "/script").c_str() : nullptr, tr.c_str()));
        RequestOperatorStop();
        EXPECT_TRUE(OperatorStopRequested());
        std::vector<std::string> seen = RunLoop();
        StopBackend();
        ClearOperatorStop();
        EXPECT_EQ(seen, c.seen);
        std::ifstream in(tr);
        std::stringstream all;
        all << in.rdbuf();
        EXPECT_EQ(all.str(), c.transcript);
    }
    StartHeadlessBackend(800, 600, nullptr, nullptr);
}

// A stop that comes while a dialog is up leaves it the answer queued for it (a dialog
// without one would end the run), and drops the steps after it.
TEST_F(ScriptTest, AStopKeepsTheAnswerQueuedForTheDialogUpAndDropsTheStepsAfter) {
    WriteScript("click 1\nanswer 1\nkey b\n");
    const std::string tr = dir + "/transcript";
    ASSERT_TRUE(StartHeadlessBackend(800, 600, (dir + "/script").c_str(), tr.c_str()));
    stopWhenAsking = true;
    std::vector<std::string> seen = RunLoop();
    StopBackend();
    ClearOperatorStop();
    EXPECT_EQ(seen, (std::vector<std::string>{"answer 1 ", "close request"}));
    std::ifstream in(tr);
    std::stringstream all;
    all << in.rdbuf();
    EXPECT_EQ(all.str(), "dialog 600\nstop requested\nscript done\nend\n");
    StartHeadlessBackend(800, 600, nullptr, nullptr);
}

// `need` goes on only when the line it names came before it.
TEST_F(ScriptTest, NeedEndsTheScriptWhenTheLineItCountsOnDidNotCome) {
    struct Case {
        const char *script;
        std::vector<std::string> seen;
        const char *transcript;
    } cases[] = {
        {"when \"dialog 600\" answer 1\nclick 1\nneed \"dialog 600\"\nkey b\n",
         {"answer 1 ", "key b", "close request"}, "dialog 600\nscript done\nend\n"},
        {"key a\nneed \"dialog 600\"\nkey b\n", {"key a", "close request"},
         "script stopped (line 2)\nscript done\nend\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script);
        WriteScript(c.script);
        std::string tr = dir + "/transcript";
        ASSERT_TRUE(StartHeadlessBackend(800, 600, (dir + "/script").c_str(), tr.c_str()));
        std::vector<std::string> seen = RunLoop();
        StopBackend();
        EXPECT_EQ(seen, c.seen);
        std::ifstream in(tr);
        std::stringstream all;
        all << in.rdbuf();
        EXPECT_EQ(all.str(), c.transcript);
    }
    StartHeadlessBackend(800, 600, nullptr, nullptr);
}

// A standing answer that does not end the dialog is not given again: the dialog then
// waits for the queue, and with nothing there the run ends as for any dialog.
TEST_F(ScriptTest, AStandingAnswerIsGivenOncePerDialog) {
    WriteScript("when \"dialog 600\" answer 3\nclick 1\n");
    std::string tr = dir + "/transcript";
    EXPECT_EXIT(
        {
            StartHeadlessBackend(800, 600, (dir + "/script").c_str(), tr.c_str());
            RunLoop();
        },
        ::testing::ExitedWithCode(1), "dialog 600 waits and the script has no answer");
}

TEST_F(ScriptTest, MalformedScriptsAreRefused) {
    for (const char *bad : {"click\n", "menu x\n", "fly 3\n", "key up shift\n", "answer 0\n", "select -1\n",
                            "when answer 1\n", "when \"alert\" click 1\n", "when \"\" answer 1\n",
                            "when \"alert\"answer 1\n", "when \"alert answer 1\n", "when \"alert\" answer 0\n", "forget now\n", "stop alert\n",
                            "stop \"alert\" answer 1\n", "need\n",
                            // quoted texts: not closed, not ending their word, an unknown
                            // escape, a NUL, empty where a text is needed, more after one
                            "choose \"/a\n", "choose \"/a\"b\n", "choose \"/a\\q\"\n", "choose \"/a\\x00\"\n",
                            "choose \"/a\" b\n", "save \"\"\n", "screenshot \"\"\n", "key \"\"\n",
                            "type 3 \"x\" y\n", "when \"getfile\" choose \"/a\" b\n", "stop \"a\\\"\n"}) {
        WriteScript(bad);
        EXPECT_FALSE(StartHeadlessBackend(800, 600, (dir + "/script").c_str(), nullptr)) << bad;
    }
    // A NUL byte in a line.
    WriteScript(std::string("key a\0\n", 7));
    EXPECT_FALSE(StartHeadlessBackend(800, 600, (dir + "/script").c_str(), nullptr));
    EXPECT_FALSE(StartHeadlessBackend(800, 600, (dir + "/missing").c_str(), nullptr));
    StartHeadlessBackend(800, 600, nullptr, nullptr);
}

}  // namespace
