// Where the standard file dialogs stand and what they leave behind: centred across the
// screen and a third of the way down on a small screen and a large one, whatever
// place the caller asked for; the window under one shows again as it was the moment
// it goes away (and still gets its update); the replace question gives the caller's
// parameter texts back.
#include "support/ui_test_util.h"
#include "zp_dialogs.h"
#include "zp_files.h"
#include "zp_stdfile.h"

#include "support/temp_dir.h"

#include <fstream>
#include <string>
#include <vector>

namespace {

// The dialog's content rectangle on the screen, recorded when the hook first runs;
// then the dialog is cancelled.
Rect g_shown;
int16_t CancelHook(int16_t item, DialogPtr d) {
    if (item == -1) {
        GetWindowBounds(d, &g_shown);
        InjectKey(kEscapeChar, kKeyEscape, 0);
    }
    return item;
}

class StdFilePlace : public ::testing::Test {
protected:
    zytest::TempDir temp{"zy-ui-place"};
    void SetUp() override {
        SetHeadlessRealSleep(false);
        g_shown = Rect{0, 0, 0, 0};
    }
    void TearDown() override {
        SetStandardFileFolder(0);
        ClearInjectedInput();
        StartHeadlessBackend(800, 600, nullptr, nullptr);
    }
};

TEST_F(StdFilePlace, BothDialogsStandCentredOnAnyScreen) {
    const struct {
        int16_t width, height;
    } screens[] = {{640, 480}, {1600, 1000}, {1024, 768}};
    for (const auto &sc : screens) {
        for (bool open : {true, false}) {
            SCOPED_TRACE(std::to_string(sc.width) + (open ? " get-file" : " put-file"));
            StartHeadlessBackend(sc.width, sc.height, nullptr, nullptr);
            ClearInjectedInput();
            SFReply reply;
            // A corner, as a caller laid out for a small screen asks.
            if (open) SFGetFile(Point{50, 50}, nullptr, nullptr, -1, nullptr, CancelHook, &reply);
            else SFPutFile(Point{50, 50}, (const unsigned char *)"\x05Save:", nullptr, CancelHook, &reply);
            EXPECT_FALSE(reply.good);
            const int w = g_shown.right - g_shown.left, h = g_shown.bottom - g_shown.top;
            ASSERT_GT(w, 0);
            EXPECT_EQ(g_shown.left, (sc.width - w) / 2);
            EXPECT_EQ(g_shown.top, (sc.height - h - 40) / 3 + 40);
        }
    }
}

// A window painted red; a dialog over it, cancelled. Before the window's owner draws
// anything, the part of it the dialog covered is red again, not the white of an erased
// area, and the window is still told to draw it.
TEST_F(StdFilePlace, TheWindowUnderADialogShowsAgainAtOnce) {
    StartHeadlessBackend(800, 600, nullptr, nullptr);
    ClearInjectedInput();
    Rect b{60, 40, 560, 760};
    WindowPtr w = NewWindow(nullptr, &b, (const unsigned char *)"\x04Test", true, documentProc, kFrontMost, true, 0);
    SetPortWindowPort(w);
    DrainEvents();
    const RGBColor red{0xFFFF, 0, 0};
    RGBForeColor(&red);
    Rect all{0, 0, 500, 720};
    PaintRect(&all);
    FlushScreen();
    SFReply reply;
    SFGetFile(Point{0, 0}, nullptr, nullptr, -1, nullptr, CancelHook, &reply);
    ASSERT_GT(g_shown.right, g_shown.left);
    int notRed = 0;
    for (int y = g_shown.top; y < g_shown.bottom; y += 3)
        for (int x = g_shown.left; x < g_shown.right; x += 3) notRed += ScreenPixel(x, y) != 0x0000FF;
    EXPECT_EQ(notRed, 0) << "the window shows under where the dialog stood";
    RgnHandle update = NewRgn();
    GetWindowUpdateRgn(w, update);
    EXPECT_FALSE(EmptyRgn(update)) << "and its owner gets the update all the same";
    DisposeRgn(update);
    DisposeWindow(w);
}

// The replace question sets the name and the folder as ^0 and ^1 while it is up; the
// save dialog's own texts are back afterwards.
TEST_F(StdFilePlace, TheReplaceQuestionGivesTheParameterTextsBack) {
    StartHeadlessBackend(800, 600, nullptr, nullptr);
    ClearInjectedInput();
    std::ofstream(temp.path + "/there.txt") << "old";
    SetStandardFileFolder(VolumeForFolder(temp.path.c_str()));
    ParamText((const unsigned char *)"\x03one", (const unsigned char *)"\x03two", nullptr,
              (const unsigned char *)"\x04" "four");
    for (const char *c : {"there.txt"})
        for (const char *p = c; *p; p++) InjectKey(*p, 0, 0);
    InjectKey(kReturnChar, kKeyReturn, 0);   // save
    InjectKey(kReturnChar, kKeyReturn, 0);   // replace
    SFReply reply;
    CustomPutFile(Point{0, 0}, nullptr, nullptr, nullptr, &reply, 0, nullptr);
    ASSERT_TRUE(reply.good);
    EXPECT_TRUE(reply.replacing);
    unsigned char t[256];
    GetParamText(0, t);
    EXPECT_EQ(std::string((const char *)t + 1, t[0]), "one");
    GetParamText(1, t);
    EXPECT_EQ(std::string((const char *)t + 1, t[0]), "two");
    GetParamText(3, t);
    EXPECT_EQ(std::string((const char *)t + 1, t[0]), "four");
    ParamText(nullptr, nullptr, nullptr, nullptr);
}

}  // namespace
