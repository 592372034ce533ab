// An operator script driving a small event loop in a headless run: clicks on items of
// the window's item list, a dialog, the file dialogs and a window of lists answered by
// the steps that follow the one that brought them up, screenshots, the close box; and
// a dialog the script has no answer for, which ends the run.
#include "support/ui_test_util.h"
#include "zp_dialogs.h"
#include "zp_files.h"
#include "zp_lists.h"
#include "zp_memory.h"
#include "zp_menus.h"
#include "zp_resources.h"
#include "zp_stdfile.h"

#include "support/png_pixels.h"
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

// The item list the test's window is built from, as a program names it to the script.
const int16_t kTestItemList = 700;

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
        PutItem(w, Rect{10, 190, 30, 270}, 4, "Open");
        PutItem(w, Rect{10, 280, 30, 360}, 4, "Save");
        PutItem(w, Rect{40, 10, 60, 90}, 4, "Lists");
        int16_t n = 4;
        memcpy(w.data(), &n, 2);
        AddResource(NewHandleFrom(w.data(), (int32_t)w.size()), FOURCC('D', 'I', 'T', 'L'), kTestItemList,
                    (const unsigned char *)"");
        n = 1;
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
    // The screen as it stood once dialog 600 was drawn, the last time it came up.
    std::vector<uint32_t> dialogShown;

    static std::vector<uint32_t> Screen() {
        int16_t w, h;
        const uint32_t *px = ScreenPixels(&w, &h);
        return std::vector<uint32_t>(px, px + (size_t)w * h);
    }

    // A window of two lists and a button, as the module's field choice is: picks are
    // noted with the cell's text, and the button ends it; a close request too (false).
    bool RunLists(std::vector<std::string> *seen) {
        Rect b{120, 150, 340, 450};
        WindowPtr w = NewWindow(nullptr, &b, (const unsigned char *)"", true, dBoxProc, kFrontMost, false, 0);
        SetPortWindowPort(w);
        Rect okRect{180, 200, 200, 280};
        ControlRef ok = NewControl(w, &okRect, (const unsigned char *)"\x04" "Done", true, 0, 0, 1, 0, 0);
        Rect v1{10, 10, 70, 100}, v2{10, 150, 70, 240}, data{0, 0, 0, 1};
        ListRef lists[2] = {LNew(&v1, &data, Point{15, 0}, 0, w, true, false, false, true),
                            LNew(&v2, &data, Point{15, 0}, 0, w, true, false, false, true)};
        const std::vector<std::string> cells[2] = {{"Alpha", "Beta"},
                                                   {"  f1", "1 f2", "  f3", "- f4", "  f5", "  f6", "  f7"}};
        for (int l = 0; l < 2; l++) {
            LAddRow((int16_t)cells[l].size(), 0, lists[l]);
            for (size_t i = 0; i < cells[l].size(); i++)
                LSetCell(cells[l][i].data(), (int16_t)cells[l][i].size(), Cell{(int16_t)i, 0}, lists[l]);
        }
        ScriptChoice choice{};
        choice.window = w;
        choice.listCount = 2;
        choice.lists[0] = lists[0];
        choice.lists[1] = lists[1];
        choice.marks[1] = 2;
        choice.buttonCount = 1;
        choice.buttons[0] = ok;
        SetScriptChoice(&choice);
        bool done = false;
        for (int guard = 0; guard < 100000; guard++) {
            EventRecord ev;
            SetPortWindowPort(w);
            if (!WaitNextEvent(everyEvent, &ev, 1, nullptr)) continue;
            if (ev.what == kCloseRequestEvt) break;
            if (ev.what == updateEvt) {
                BeginUpdate(EventWindow(&ev));
                if (EventWindow(&ev) == w) {
                    DrawControls(w);
                    for (ListRef l : lists) {
                        RgnHandle all = NewRgn();
                        Rect view;
                        LGetView(l, &view);
                        RectRgn(all, &view);
                        LUpdate(all, l);
                        DisposeRgn(all);
                    }
                }
                EndUpdate(EventWindow(&ev));
                continue;
            }
            if (ev.what != mouseDown) continue;
            Point p = ev.where;
            GlobalToLocal(&p);
            ControlRef c;
            if (FindControl(p, w, &c) && c == ok) {
                if (TrackControl(c, p, nullptr)) {
                    done = true;
                    break;
                }
                continue;
            }
            for (int l = 0; l < 2; l++) {
                Rect view;
                LGetView(lists[l], &view);
                view.right += 16;
                if (!PtInRect(p, &view)) continue;
                LClick(p, 0, lists[l]);
                Cell sel{0, 0};
                if (p.h < view.right - 16 && LGetSelect(true, &sel, lists[l]))
                    seen->push_back("pick " + std::to_string(l + 1) + " " + cells[l][(size_t)sel.v]);
            }
        }
        seen->push_back(done ? "lists done" : "lists closed");
        SetScriptChoice(nullptr);
        LDispose(lists[0]);
        LDispose(lists[1]);
        DisposeWindow(w);
        return done;
    }

    // A small module: item 1 asks a question in dialog 600 and notes the answer and
    // the typed text; item 3 and 4 show the get-file and put-file dialogs, item 5 the
    // window of lists; the close box asks for a close, and event 33 ends the loop.
    std::vector<std::string> RunLoop() {
        std::vector<std::string> seen;
        Rect b{60, 100, 260, 500};
        WindowPtr w = NewWindow(nullptr, &b, (const unsigned char *)"\x06Module", true, 722, kFrontMost, true, 0);
        SetPortWindowPort(w);
        Rect r1{25, 10, 45, 90}, r2{25, 100, 45, 180}, r3{25, 190, 45, 270}, r4{25, 280, 45, 360}, r5{55, 10, 75, 90};
        ControlRef ask = NewControl(w, &r1, (const unsigned char *)"\x03" "Ask", true, 0, 0, 1, 0, 0);
        NewControl(w, &r2, (const unsigned char *)"\x05Other", true, 0, 0, 1, 0, 0);
        ControlRef open = NewControl(w, &r3, (const unsigned char *)"\x04Open", true, 0, 0, 1, 0, 0);
        ControlRef save = NewControl(w, &r4, (const unsigned char *)"\x04Save", true, 0, 0, 1, 0, 0);
        ControlRef lists = NewControl(w, &r5, (const unsigned char *)"\x05Lists", true, 0, 0, 1, 0, 0);
        // The window as a module names it: its item list, the strip above its items and
        // where its list's rows would lie.
        ScriptTargets targets{};
        targets.window = w;
        targets.itemListID = kTestItemList;
        targets.stripOffset = 15;
        targets.rowTop = 145;
        targets.rowHeight = 16;
        SetScriptTargets(&targets);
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
            if (c == open || c == save) {
                SFReply reply;
                if (c == open) SFGetFile(Point{0, 0}, (const unsigned char *)"\x05Open:", nullptr, -1, nullptr, nullptr, &reply);
                else SFPutFile(Point{0, 0}, (const unsigned char *)"\x05Save:", (const unsigned char *)"\x01x", nullptr, &reply);
                seen.push_back(std::string(c == open ? "open " : "save ") +
                               (reply.good ? std::string((const char *)reply.fName + 1, reply.fName[0]) : "cancelled") +
                               (reply.good && reply.replacing ? " replacing" : ""));
                continue;
            }
            if (c == lists) {
                if (RunLists(&seen)) continue;
                seen.push_back("close request");
                break;
            }
            if (c != ask) { seen.push_back("other"); continue; }
            if (!announce.empty()) TranscriptAnnounceDialog(announce.c_str());
            DialogPtr d = GetNewDialog(600, nullptr, kFrontMost);
            if (!d) { seen.push_back("no dialog"); continue; }
            DrawDialog(d);
            dialogShown = Screen();
            if (stopWhenAsking) RequestOperatorStop();
            int16_t item = 0;
            do ModalDialog(nullptr, &item); while (item != 1 && item != 2);
            unsigned char t[256];
            GetDialogItemText(d, 3, t);
            seen.push_back("answer " + std::to_string(item) + " " + std::string((char *)t + 1, t[0]));
            DisposeDialog(d);
        }
        SetScriptTargets(nullptr);
        DisposeWindow(w);
        return seen;
    }
};

TEST_F(ScriptTest, StepsBecomeEventsAndTheTranscriptShowsTheDialog) {
    const std::string shot = dir + "/shot.png", after = dir + "/after.png";
    // Each answer follows the click that brings its dialog up; the screenshot before an
    // answer shows that dialog, the one after it the window without it.
    WriteScript("# a comment\nclick 2\nclick 1\ntype 3 hello\nanswer 1\nkey q\nwait\nclick 1\nscreenshot " + shot +
                "\nanswer 2\nwait\nscreenshot " + after + "\nquit\n");
    std::string tr = dir + "/transcript";
    ASSERT_TRUE(StartHeadlessBackend(800, 600, (dir + "/script").c_str(), tr.c_str()));
    std::vector<std::string> seen = RunLoop();
    StopBackend();
    EXPECT_EQ(seen, (std::vector<std::string>{"other", "answer 1 hello", "key q", "answer 2 ", "close request"}));
    std::ifstream in(tr);
    std::stringstream all;
    all << in.rdbuf();
    EXPECT_EQ(all.str(), "dialog 600\ndialog 600\nend\n");
    // The dialog's buttons (items 1 and 2 of dialog 600, whose template stands at
    // 200, 300) as the screen showed them once it was drawn.
    zytest::Picture with, without;
    ASSERT_TRUE(zytest::ReadPicture(shot, &with));
    ASSERT_TRUE(zytest::ReadPicture(after, &without));
    ASSERT_EQ(with.width, 800);
    ASSERT_FALSE(dialogShown.empty());
    int same = 0, differs = 0;
    for (int y = 260; y < 280; y++)
        for (int x = 360; x < 530; x++) {
            same += with.At(x, y) == dialogShown[(size_t)y * 800 + x];
            differs += without.At(x, y) != dialogShown[(size_t)y * 800 + x];
        }
    EXPECT_EQ(same, 20 * 170) << "the screenshot before the answer shows the dialog";
    EXPECT_GT(differs, 100) << "the one after the answer does not";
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
        targets.itemListID = kTestItemList;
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
        {"pick 1 \"Alpha\"\n", 2, "no list window is up", {"close request"}},
        // An answer is for the dialog the step before it brings up: one that none took
        // fails before the next step (which would bring up a dialog it would answer).
        {"answer 7\nclick 1\n", 2, "no dialog came for this answer", {"close request"}},
        {"click 1\nanswer 1\nanswer 1\n", 4, "no dialog came for this answer", {"answer 1 ", "close request"}},
        // In a dialog, an answer it cannot take: it takes its standing answer instead.
        {"click 1\nanswer 7\n", 3, "the dialog has no such item", {"answer 2 ", "close request"}},
        {"click 1\ntype 1 x\n", 3, "the dialog has no such editable item", {"answer 2 ", "close request"}},
        // A file dialog's answer waits for its dialog: the alert takes its standing answer.
        {"click 1\nchoose /x\n", 3, "no dialog came for this answer", {"answer 2 ", "close request"}},
        {"click 1\nsave /x\n", 3, "no dialog came for this answer", {"answer 2 ", "close request"}},
        // In the window of lists.
        {"click 5\npick 3 \"Alpha\"\n", 3, "the list window has no such list", {"lists closed", "close request"}},
        {"click 5\npick 2 \"f9\"\n", 3, "no cell of that list has that text", {"lists closed", "close request"}},
        {"click 5\npick 2 \"1 f2\"\n", 3, "no cell of that list has that text", {"lists closed", "close request"}},
        {"click 5\nanswer 2\n", 3, "the list window has no such button", {"lists closed", "close request"}},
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
TEST_F(ScriptTest, StandingAnswersAnswerTheDialogsTheScriptHasNothingFor) {
    WriteScript("when \"dialog 600\" answer 2\n"
                "click 1\n"                          // the rule: No
                "click 1\n"
                "type 3 hi\n"                        // the script's answer first, then the rule
                "when \"dialog\" answer 1\n"         // shorter: the rule above still wins
                "click 1\n"
                "when \"dialog 600\" answer 1\n"     // replaces the first rule
                "click 1\n");
    std::string tr = dir + "/transcript";
    ASSERT_TRUE(StartHeadlessBackend(800, 600, (dir + "/script").c_str(), tr.c_str()));
    std::vector<std::string> seen = RunLoop();
    StopBackend();
    EXPECT_EQ(seen, (std::vector<std::string>{"answer 2 ", "answer 2 hi", "answer 2 ", "answer 1 ", "close request"}));
    EXPECT_EQ(OperatorScriptFailedLine(), 0);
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

// An answer no dialog took by the time the module is idle fails (at a `wait`, or at the
// next step that makes input), unless `forget` drops it: either way it never answers
// the dialog a later step brings up.
TEST_F(ScriptTest, AnswersNoDialogTookFailOrAreForgotten) {
    struct Case {
        const char *between;   // after `answer 1`, before `click 1`
        int failed;
        std::vector<std::string> seen;
    } cases[] = {
        {"forget\n", 0, {"answer 2 ", "close request"}},
        {"wait\n", 2, {"close request"}},
        {"", 2, {"close request"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.between);
        WriteScript(std::string("when \"dialog 600\" answer 2\nanswer 1\n") + c.between + "click 1\n");
        const std::string tr = dir + "/transcript";
        ASSERT_TRUE(StartHeadlessBackend(800, 600, (dir + "/script").c_str(), tr.c_str()));
        std::vector<std::string> seen = RunLoop();
        EXPECT_EQ(OperatorScriptFailedLine(), c.failed);
        StopBackend();
        EXPECT_EQ(seen, c.seen);
        std::ifstream in(tr);
        std::stringstream all;
        all << in.rdbuf();
        EXPECT_EQ(all.str().find("error: no dialog came for this answer (script line 2: answer 1)") != std::string::npos,
                  c.failed != 0)
            << all.str();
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

// A line that a `pass` names ends nothing, whatever `stop` it matches.
TEST_F(ScriptTest, PassKeepsALineFromEndingTheScript) {
    WriteScript("when \"dialog 600\" answer 1\nstop \"dialog\"\npass \"dialog 600\"\nclick 1\nkey b\n");
    const std::string tr = dir + "/transcript";
    ASSERT_TRUE(StartHeadlessBackend(800, 600, (dir + "/script").c_str(), tr.c_str()));
    std::vector<std::string> seen = RunLoop();
    StopBackend();
    EXPECT_EQ(seen, (std::vector<std::string>{"answer 1 ", "key b", "close request"}));
    std::ifstream in(tr);
    std::stringstream all;
    all << in.rdbuf();
    EXPECT_EQ(all.str(), "dialog 600\nscript done\nend\n");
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

// The file dialogs take only their own answers: a save at the get-file dialog, a
// choose at the put-file one, a typed text at either fails there (and the dialog takes
// its standing answer). The question whether to replace a file takes the answer that
// follows the save, and without one the file is replaced.
TEST_F(ScriptTest, FileDialogsAndTheReplaceQuestionTakeTheirOwnAnswers) {
    const std::string existing = dir + "/existing.txt";
    std::ofstream(existing) << "old";
    struct Case {
        std::string steps;   // after the rules
        int line;            // of the step that fails, 0 for none
        std::string error;
        std::vector<std::string> seen;
        bool asked;          // the replace question came
    } cases[] = {
        {"when \"dialog 0\" choose -\nclick 3\nsave " + existing + "\n", 3, "a save answer met another dialog",
         {"open cancelled", "close request"}, false},
        {"when \"dialog 0\" save -\nclick 4\nchoose " + existing + "\n", 3, "a choose answer met another dialog",
         {"save cancelled", "close request"}, false},
        {"when \"dialog 0\" choose -\nclick 3\ntype 5 x\n", 3, "a typed text cannot answer a file dialog",
         {"open cancelled", "close request"}, false},
        // The question has two buttons and its text: item 4 is none of its; with the
        // script failed, the save answer's replacing stands.
        {"when \"dialog 0\" save -\nclick 4\nsave " + existing + "\nanswer 4\n", 4, "the dialog has no such item",
         {"save existing.txt replacing", "close request"}, true},
        // Answered: 2 keeps the file, and the save dialog takes its next answer.
        {"click 4\nsave " + existing + "\nanswer 2\nsave -\nclick 2\n", 0, "", {"save cancelled", "other", "close request"},
         true},
        {"click 4\nsave " + existing + "\nanswer 1\nclick 2\n", 0, "", {"save existing.txt replacing", "other", "close request"},
         true},
        // Not answered: a save answer said where to write.
        {"click 4\nsave " + existing + "\nclick 2\n", 0, "", {"save existing.txt replacing", "other", "close request"},
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.steps);
        WriteScript(c.steps);
        const std::string tr = dir + "/transcript";
        ASSERT_TRUE(StartHeadlessBackend(800, 600, (dir + "/script").c_str(), tr.c_str()));
        SetStandardFileFolder(VolumeForFolder(dir.c_str()));
        std::vector<std::string> seen = RunLoop();
        EXPECT_EQ(OperatorScriptFailedLine(), c.line);
        SetStandardFileFolder(0);
        StopBackend();
        EXPECT_EQ(seen, c.seen);
        std::ifstream in(tr);
        std::stringstream all;
        all << in.rdbuf();
        if (c.line != 0) {
            std::istringstream steps(c.steps);
            std::string step;
            for (int i = 0; i < c.line; i++) std::getline(steps, step);
            EXPECT_NE(all.str().find("error: " + c.error + " (script line " + std::to_string(c.line) + ": " + step + ")"),
                      std::string::npos)
                << all.str();
        }
        // The question names the file, and is told as such.
        EXPECT_EQ(all.str().find("\nreplace \"" + existing + "\"\n") != std::string::npos, c.asked) << all.str();
        EXPECT_EQ(all.str().find("dialog 10786"), std::string::npos) << all.str();
    }
    StartHeadlessBackend(800, 600, nullptr, nullptr);
}

// In a window of lists the module names, `pick` clicks the cell of a list by its text
// (marks aside), scrolling the list to it with its arrow, and `answer` presses its
// button; the steps after it go on once it is gone.
TEST_F(ScriptTest, PickAndAnswerAnswerAWindowOfLists) {
    const std::string shot = dir + "/lists.png";
    WriteScript("click 5\npick 1 \"Beta\"\npick 2 \"f2\"\npick 2 \"f7\"\npick 1 \"Alpha\"\nscreenshot " + shot +
                "\nanswer 1\nclick 2\n");
    ASSERT_TRUE(StartHeadlessBackend(800, 600, (dir + "/script").c_str(), nullptr));
    std::vector<std::string> seen = RunLoop();
    EXPECT_EQ(OperatorScriptFailedLine(), 0);
    StopBackend();
    EXPECT_EQ(seen, (std::vector<std::string>{"pick 1 Beta", "pick 2 1 f2", "pick 2   f7", "pick 1 Alpha", "lists done",
                                              "other", "close request"}));
    // Taken while the window was up, with no dialog to wait for.
    zytest::Picture p;
    ASSERT_TRUE(zytest::ReadPicture(shot, &p));
    StartHeadlessBackend(800, 600, nullptr, nullptr);
}

// `menu "TEXT"` opens the command menu the module named and releases on the item of
// that text, where `menu N` with its number releases; a greyed item (Quit, item 3,
// found by its text without the metacharacters) or one past the last is refused, as
// no release there would choose it.
TEST_F(ScriptTest, AMenuItemIsFoundByItsText) {
    const char *const noText = "the command menu has no item of that text";
    const char *const greyed = "that menu item is disabled";
    struct Case {
        const char *step;
        int item;            // 0: refused
        const char *error;   // why, when refused
    } cases[] = {{"menu \"Second...\"", 2, ""}, {"menu 2", 2, ""},         {"menu \"Quit\"", 0, greyed},
                 {"menu 3", 0, greyed},           {"menu 4", 0, "the command menu has no such item"},
                 {"menu \"second...\"", 0, noText}, {"menu \"Second\"", 0, noText}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.step);
        WriteScript(std::string(c.step) + "\n");
        const std::string tr = dir + "/transcript";
        ClearInjectedInput();
        ASSERT_TRUE(StartHeadlessBackend(800, 600, (dir + "/script").c_str(), tr.c_str()));
        Rect b{60, 100, 460, 700};
        WindowPtr w = NewWindow(nullptr, &b, (const unsigned char *)"\x06Module", true, 722, kFrontMost, true, 0);
        MenuHandle m = NewMenu(300, (const unsigned char *)"\x04" "Cmds");
        AppendMenu(m, (const unsigned char *)"\x17" "First;Second...;(Quit/Q");
        ScriptTargets targets{};
        targets.window = w;
        targets.itemListID = kTestItemList;
        targets.stripOffset = 15;
        targets.menuTitle = Point{5, 300};
        targets.menuItems = Point{20, 300};
        targets.rowTop = 145;
        targets.rowHeight = 16;
        targets.commandMenu = m;
        SetScriptTargets(&targets);
        Point released{0, 0};
        for (int guard = 0; guard < 100000; guard++) {
            EventRecord ev;
            SetPortWindowPort(w);
            if (!WaitNextEvent(everyEvent, &ev, 1, nullptr)) continue;
            if (ev.what == kCloseRequestEvt) break;
            if (ev.what == updateEvt) {
                BeginUpdate(EventWindow(&ev));
                EndUpdate(EventWindow(&ev));
            }
            if (ev.what == mouseUp) released = ev.where;
        }
        SetScriptTargets(nullptr);
        DisposeMenu(m);
        DisposeWindow(w);
        EXPECT_EQ(OperatorScriptFailedLine(), c.item == 0 ? 1 : 0);
        StopBackend();
        if (c.item == 0) {
            std::ifstream in(tr);
            std::stringstream all;
            all << in.rdbuf();
            EXPECT_NE(all.str().find(std::string("error: ") + c.error + " (script line 1: " + c.step + ")"),
                      std::string::npos)
                << all.str();
            continue;
        }
        // Released in the middle of the item's row, below the title.
        EXPECT_GT(released.v, b.top + 20 + (c.item - 1) * 10) << released.v;
        EXPECT_LT(released.v, b.top + 20 + c.item * 30) << released.v;
    }
    StartHeadlessBackend(800, 600, nullptr, nullptr);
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
                            "type 3 \"x\" y\n", "when \"getfile\" choose \"/a\" b\n", "stop \"a\\\"\n",
                            // a menu item by its text, a pick
                            "menu \"\"\n", "menu \"Quit\" now\n", "pick 1\n", "pick x \"a\"\n", "pick 0 \"a\"\n",
                            "pick \"a\"\n", "pass alert\n", "pass \"\"\n"}) {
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
