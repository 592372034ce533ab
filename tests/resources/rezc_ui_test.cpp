// zyrezc's blocks of the window half: pictures, pattern lists, dialog templates, item
// lists and menus come back through the window layer's own readers as written, and bad
// sources are refused with file:line, leaving no output.
#include "res_helpers.h"

#include <cstring>

#include "zp_backend.h"
#include "zp_dialogs.h"
#include "zp_menus.h"
#include "zp_quickdraw.h"
#include "zp_windows.h"

#include "support/ui_test_util.h"

using namespace restest;

namespace {

// Carries a source text through the real compiler and back: CompileAndOpen writes it, runs zyrezc
// and opens the output, after which a test fetches the resources through the window layer and
// compares values or drawn pixels. The file and the window a test leaves in ref and win are
// released by TearDown.
class RezcUiTest : public TempDirTest {
protected:
    // Stays at -1 in tests that open no file, and TearDown closes positive numbers only.
    int16_t ref = -1;
    WindowPtr win = nullptr;

    void SetUp() override {
        TempDirTest::SetUp();
        SetHeadlessRealSleep(false);
        StartHeadlessBackend(800, 600, nullptr, nullptr);
    }
    void TearDown() override {
        // The window goes before the file, because a dialog's picture item refers to a resource in
        // that file. The base class comes last, after the file in its folder is closed.
        if (win) DisposeWindow(win);
        if (ref > 0) CloseResFile(ref);
        TempDirTest::TearDown();
    }
    // Compiles one source and opens the result as the current resource file.
    void CompileAndOpen(const std::string &source) {
        WriteText(Path("ui.r"), source);
        // The paths are in single quotes because the command line goes through the shell.
        RunResult r = RunCompiler("-o '" + Path("ui.rsrc") + "' '" + Path("ui.r") + "'", dir);
        // A fatal failure ends just this helper, not the test that called it, so the tests assert
        // the handles they fetch before using them.
        ASSERT_EQ(r.status, 0) << r.err;
        ref = OpenResFilePath(Path("ui.rsrc").c_str(), fsRdPerm);
        ASSERT_GT(ref, 0) << ResError();
    }
    // A white window to draw into, current port.
    void OpenCanvas() {
        // Rect fields run top, left, bottom, right: this window is 100 high and 200 wide, which is
        // the local rectangle erased below.
        Rect r{100, 100, 200, 300};
        win = NewWindow(nullptr, &r, (const unsigned char *)"\x01P", true, plainDBox, kFrontMost, false, 0);
        SetPortWindowPort(win);
        Rect all{0, 0, 100, 200};
        EraseRect(&all);
    }
    // Takes the horizontal position first, the opposite of the order in a Rect.
    static uint32_t Pixel(int h, int v) { return LocalPixel(h, v); }
};

TEST_F(RezcUiTest, ColourPictureDrawsItsPixelsAndKeepsTheTransparentKey) {
    // The # is quoted in the palette line, while between the bars it is an ordinary pixel
    // character and after the closing bar it starts a comment.
    CompileAndOpen("picture 300 \"three by two\"\n"
                   "  colour . key\n"
                   "  colour r FF0000\n"
                   "  colour '#' 0080FF\n"
                   "  |r.#|\n"
                   "  |#r.|   # rows may carry comments\n"
                   "end\n");
    PicHandle pic = GetPicture(300);
    ASSERT_NE(pic, 0u);
    Rect frame;
    ASSERT_TRUE(GetPictureFrame(pic, &frame));
    EXPECT_EQ(frame.bottom - frame.top, 2);
    EXPECT_EQ(frame.right - frame.left, 3);
    OpenCanvas();
    // Two high and three wide like the picture's frame, so pixels map one to one without scaling.
    Rect dst{10, 10, 12, 13};
    DrawPicture(pic, &dst);
    EXPECT_EQ(QDError(), noErr);
    // Pixels are 0x00BBGGRR; the key reaches the bit-copy procedure as 0x00FF00FF.
    EXPECT_EQ(Pixel(10, 10), 0x0000FFu);
    // The key colour reads the same in either byte order, unlike 0080FF, which comes back as
    // 0xFF8000.
    EXPECT_EQ(Pixel(11, 10), 0xFF00FFu);
    EXPECT_EQ(Pixel(12, 10), 0xFF8000u);
    EXPECT_EQ(Pixel(10, 11), 0xFF8000u);
    EXPECT_EQ(Pixel(11, 11), 0x0000FFu);
    EXPECT_EQ(Pixel(12, 11), 0xFF00FFu);
    // Column 13 is the right edge of dst, which lies outside the rectangle, so the white of the
    // canvas must still be there.
    EXPECT_EQ(Pixel(13, 10), 0xFFFFFFu) << "nothing beyond the frame";
}

TEST_F(RezcUiTest, MonochromePictureIsABitmapInTheForeAndBackColours) {
    // 17 pixels wide: the rows need a second 16-bit word.
    CompileAndOpen("picture 301\n"
                   "  depth 1\n"
                   "  colour X fore\n"
                   "  colour . back\n"
                   "  |X...............X|\n"
                   "  |.X...............|\n"
                   "end\n");
    PicHandle pic = GetPicture(301);
    ASSERT_NE(pic, 0u);
    const uint8_t *d = (const uint8_t *)HDeref(pic);
    uint16_t kind, depth, rowBytes;
    // The image header is checked in the stored bytes, since drawing alone would not show which
    // format was chosen. Copying with memcpy avoids depending on the alignment of the data.
    memcpy(&kind, d + 16, 2);
    memcpy(&depth, d + 18, 2);
    memcpy(&rowBytes, d + 32, 2);
    EXPECT_EQ(kind, 1) << "a 1-bit bitmap image";
    EXPECT_EQ(depth, 1);
    // 17 bits round up to two 16-bit words, which makes 4 bytes a row.
    EXPECT_EQ(rowBytes, 4);
    OpenCanvas();
    RGBColor grey{0x8000, 0x8000, 0x8000};
    // Set after the canvas was erased to white, so grey pixels prove that the picture painted its
    // background and did not leave those pixels alone.
    RGBBackColor(&grey);
    Rect dst{20, 20, 22, 37};
    DrawPicture(pic, &dst);
    EXPECT_EQ(QDError(), noErr);
    EXPECT_EQ(Pixel(20, 20), 0x000000u);
    EXPECT_EQ(Pixel(21, 20), 0x808080u) << "back pixels take the port's background";
    // Column 36 is 20 + 16, the 17th pixel, and comes from the second word of the row.
    EXPECT_EQ(Pixel(36, 20), 0x000000u);
    EXPECT_EQ(Pixel(21, 21), 0x000000u);
    EXPECT_EQ(Pixel(20, 21), 0x808080u);
}

TEST_F(RezcUiTest, DialogTemplateAndItemsComeBackThroughTheDialogManager) {
    // Picture 400 comes first in the source as item 7 of the list refers to it. The title is
    // written as UTF-8, and the negative refcon checks that the sign survives.
    CompileAndOpen("picture 400\n  colour k 000000\n  |kk|\n  |kk|\nend\n"
                   "dlog 500 \"a dialog\"\n"
                   "  rect 50 60 250 460\n"
                   "  kind 5\n"
                   "  closebox yes\n"
                   "  refcon -7\n"
                   "  title \"Caf\xC3\xA9\"\n"
                   "end\n"
                   "ditl 500\n"
                   "  1 button     10  10  30  90 \"OK\"\n"
                   "  2 checkbox   40  10  56 200 \"Check\"\n"
                   "  3 radio      60  10  76 200 \"Radio\"\n"
                   "  4 statictext 80  10  94 200 \"odd\"        # odd length: padded\n"
                   "  5 edittext  100  10 116 200 \"typed\"\n"
                   "  6 useritem  120  10 140 200 disabled\n"
                   "  7 picture   150  10 170  30 400\n"
                   "  8 statictext 180 10 194 200\n"
                   "end\n");
    DialogPtr d = GetNewDialog(500, nullptr, kFrontMost);
    ASSERT_NE(d, nullptr);
    // Hands the dialog to TearDown, which also covers an assertion that ends the test early.
    win = d;
    unsigned char title[256];
    GetWTitle(d, title);
    // The two UTF-8 bytes C3 A9 become the single byte E9.
    EXPECT_EQ(PStr(title), "Caf\xE9");
    EXPECT_EQ(GetWRefCon(d), -7);
    EXPECT_EQ(GetWindowProcID(d), 5);
    EXPECT_TRUE(WindowHasGoAway(d));
    Rect bounds;
    GetWindowBounds(d, &bounds);
    // The template's rect is top 50, left 60, bottom 250, right 460, hence 400 wide and 200 high.
    EXPECT_EQ(bounds.right - bounds.left, 400);
    EXPECT_EQ(bounds.bottom - bounds.top, 200);

    ASSERT_EQ(CountDITL(d), 8);
    struct Expect {
        int16_t type;
        Rect box;
        const char *text;
    };
    // A null text skips the text check, while the empty string for item 8 demands that a static
    // text without one reads back empty. Disabling an item adds a flag to its type, as item 6
    // shows. The items after the three-letter text of item 4 also check its padding: without it
    // their fields would be read from the wrong place.
    const Expect items[] = {
        {kButtonItem, {10, 10, 30, 90}, nullptr},   {kCheckBoxItem, {40, 10, 56, 200}, nullptr},
        {kRadioItem, {60, 10, 76, 200}, nullptr},   {statText, {80, 10, 94, 200}, "odd"},
        {editText, {100, 10, 116, 200}, "typed"},   {userItem | itemDisable, {120, 10, 140, 200}, nullptr},
        {picItem, {150, 10, 170, 30}, nullptr},     {statText, {180, 10, 194, 200}, ""},
    };
    // Dialog items are numbered from 1, the table from 0.
    for (int16_t i = 1; i <= 8; i++) {
        const Expect &e = items[i - 1];
        int16_t type;
        void *h;
        Rect box;
        GetDialogItem(d, i, &type, &h, &box);
        EXPECT_EQ(type, e.type) << "item " << i;
        EXPECT_TRUE(EqualRect(&box, &e.box)) << "item " << i;
        if (e.text) {
            unsigned char t[256];
            GetDialogItemText(d, i, t);
            EXPECT_EQ(PStr(t), e.text) << "item " << i;
        }
    }
    EXPECT_NE(GetDialogItemControl(d, 1), nullptr) << "buttons become controls";
    // The picture item carries the PICT id: drawing the dialog draws picture 400.
    SetPortWindowPort(d);
    DrawDialog(d);
    // The point lies 5 pixels into the item's box in both directions, beyond the picture's own 2
    // by 2 size, so it is black only if the picture was stretched to the box.
    EXPECT_EQ(Pixel(15, 155), 0x000000u);
}

TEST_F(RezcUiTest, TemplateDefaultsAndTheItemListOfAnotherId) {
    // Dialog 600 names its item list, while 602 has no items line and must find the list with its
    // own number.
    CompileAndOpen("dlog 600\n  rect 10 10 60 110\n  items 601\nend\n"
                   "ditl 601\n  1 button 5 5 25 95 \"Go\"\nend\n"
                   "dlog 602\n  rect 10 10 60 110\n  visible no\nend\n"
                   "ditl 602\n  1 useritem 0 0 0 0\nend\n");
    DialogPtr d = GetNewDialog(600, nullptr, kFrontMost);
    ASSERT_NE(d, nullptr) << "items 601 is the dialog's list";
    EXPECT_EQ(CountDITL(d), 1);
    // From here on the checks cover what the template left out: window kind, visibility, close box
    // and title.
    EXPECT_EQ(GetWindowProcID(d), dBoxProc);
    EXPECT_TRUE(IsWindowVisible(d));
    EXPECT_FALSE(WindowHasGoAway(d));
    unsigned char title[256];
    GetWTitle(d, title);
    EXPECT_EQ(title[0], 0);
    // This dialog was never put in win, so it has to be disposed of here before the variable is
    // reused.
    DisposeDialog(d);
    d = GetNewDialog(602, nullptr, kFrontMost);
    ASSERT_NE(d, nullptr);
    win = d;
    EXPECT_FALSE(IsWindowVisible(d));
}

TEST_F(RezcUiTest, MenuItemsKeysAndDisabledItemsReadBack) {
    // The doubled backslash leaves the escape for zyrezc to decode. Menu 701 is disabled as a
    // whole, with no flag on its item.
    CompileAndOpen("menu 700 \"commands\"\n"
                   "  title \"File\"\n"
                   "  item \"Open...\" key O\n"
                   "  separator\n"
                   "  item \"Marked\" mark \"\\x12\" disabled\n"
                   "  item \"Quit\" key q\n"
                   "end\n"
                   "menu 701\n  title \"Off\"\n  item \"Only\"\n  disabled\nend\n");
    MenuHandle m = GetMenu(700);
    ASSERT_NE(m, 0u);
    EXPECT_EQ(GetMenuID(m), 700);
    unsigned char t[256];
    GetMenuTitle(m, t);
    EXPECT_EQ(PStr(t), "File");
    ASSERT_EQ(CountMenuItems(m), 4);
    const char *texts[] = {"Open...", "-", "Marked", "Quit"};
    // Keys come back in the case they were written in. The marked item must report 0, so that its
    // mark is not taken for a command key.
    const int16_t keys[] = {'O', 0, 0, 'q'};
    const bool enabled[] = {true, false, false, true};
    for (int16_t i = 1; i <= 4; i++) {
        GetMenuItemText(m, i, t);
        EXPECT_EQ(PStr(t), texts[i - 1]) << "item " << i;
        EXPECT_EQ(GetItemCmd(m, i), keys[i - 1]) << "item " << i;
        EXPECT_EQ(IsItemEnabled(m, i), enabled[i - 1]) << "item " << i;
    }
    // The command key reaches the item through the menu list, case ignored.
    InsertMenu(m, 0);
    // The result holds the menu ID in the high word and the item number in the low word: 700 *
    // 65536 + 4 = 45875204 for Quit. Both lookups use the other case than the source.
    EXPECT_EQ(MenuKey('Q'), (700 << 16) | 4);
    EXPECT_EQ(MenuKey('o'), (700 << 16) | 1);
    // Takes the menu out of the menu list again, so that it does not stay there beyond this test.
    DeleteMenu(700);

    MenuHandle off = GetMenu(701);
    ASSERT_NE(off, 0u);
    // The item carries no disabled flag of its own, so the answer must come from the menu.
    EXPECT_FALSE(IsItemEnabled(off, 1)) << "a disabled menu disables its items";
}

TEST_F(RezcUiTest, PatternListsInBothForms) {
    // A pattern is eight bytes, given as hex or drawn as eight rows. In the drawn form both X and
    // # set a pixel.
    CompileAndOpen("PAT# 300\n"
                   "  pattern 01 02 04 08 10 20 40 80\n"
                   "  pattern\n"
                   "    |X.......|\n    |.#......|\n    |........|\n    |........|\n"
                   "    |........|\n    |........|\n    |......X.|\n    |XXXXXXXX|\n"
                   "end\n");
    Pattern p;
    GetIndPattern(&p, 300, 1);
    const uint8_t first[8] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80};
    EXPECT_EQ(memcmp(p.pat, first, 8), 0);
    GetIndPattern(&p, 300, 2);
    // The leftmost character is the highest bit: a mark in the first column gives 0x80, in the
    // second 0x40, in the seventh 0x02.
    const uint8_t second[8] = {0x80, 0x40, 0, 0, 0, 0, 0x02, 0xFF};
    EXPECT_EQ(memcmp(p.pat, second, 8), 0);
    // The variable still holds the second pattern, so zeros show that an index past the end clears
    // it and does not leave it untouched.
    GetIndPattern(&p, 300, 3);
    const uint8_t none[8] = {};
    EXPECT_EQ(memcmp(p.pat, none, 8), 0) << "past the count";
}

TEST_F(RezcUiTest, BadSourcesAreRefusedWithTheirLine) {
    struct Case {
        const char *source;
        int line;
        const char *message;
    };
    const Case cases[] = {
        {"picture 1\n  colour k 000000\n  |kk|\n  |k|\nend\n", 4, "the first row has 2"},
        {"picture 1\n  colour k 000000\n  |kz|\nend\n", 3, "'z' (column 2) is not in the palette"},
        {"picture 1\n  colour k 00000G\nend\n", 2, "RRGGBB"},
        {"picture 1\n  colour k FF00FF\n  |k|\nend\n", 2, "write key"},
        {"picture 1\n  depth 1\n  colour k 000000\nend\n", 3, "fore or back"},
        {"picture 1\n  colour k 000000\n  depth 1\nend\n", 3, "before the palette"},
        {"picture 1\n  depth 8\nend\n", 2, "32 or 1"},
        {"picture 1\n  colour k 000000\n  colour k FFFFFF\nend\n", 3, "given twice"},
        {"picture 1\n  |..|\nend\n", 2, "after the palette"},
        {"picture 1\n  colour k 000000\nend\n", 1, "at least one row"},
        {"dlog 1\n  kind 4\nend\n", 1, "needs its rect"},
        {"dlog 1\n  rect 10 10 5 20\nend\n", 2, "bottom above top"},
        {"dlog 1\n  rect 10 10 10 20\nend\n", 2, "cannot be empty"},
        {"dlog 1\n  rect 0 0 1 1\n  size 4\nend\n", 3, "unknown keyword 'size'"},
        {"dlog 1\n  rect 0 0 1 1\n  title \"a\"\n  title \"b\"\nend\n", 4, "given twice"},
        {"dlog 1\n  rect 0 0 1 1\n  visible maybe\nend\n", 3, "yes or no"},
        {"ditl 1\n  1 button 0 0 20 80 \"A\"\n  3 button 0 0 20 80 \"B\"\nend\n", 3, "item 2 comes next"},
        {"ditl 1\n  1 slider 0 0 20 80\nend\n", 2, "unknown item type 'slider'"},
        {"ditl 1\n  1 useritem 0 0 20 80 \"text\"\nend\n", 2, "takes no text"},
        {"ditl 1\n  1 picture 0 0 20 80\nend\n", 2, "takes its PICT id"},
        {"ditl 1\n  1 button 0 0 20\nend\n", 2, "expected: N TYPE"},
        {"ditl 1\nend\n", 1, "at least one item"},
        {"menu 1\n  item \"A\"\nend\n", 1, "needs its title"},
        {"menu 1\n  title \"T\"\n  item \"\"\nend\n", 3, "cannot be empty"},
        {"menu 1\n  title \"T\"\n  item \"A\" key OK\nend\n", 3, "one character"},
        {"menu 1\n  title \"T\"\n  item \"A\" bold\nend\n", 3, "unexpected 'bold'"},
        {"PAT# 1\n  pattern\n    |X.X.X.X.|\nend\n", 2, "needs 8"},
        {"PAT# 1\n  pattern\n    |X.X.X.Xo|\nend\n", 3, "not 'o'"},
        {"PAT# 1\n  pattern ff ff\nend\n", 2, "eight hex bytes"},
        {"PAT# 1\n    |X.X.X.X.|\nend\n", 2, "outside a pattern"},
        {"picture 1\n  colour k 000000\n  |k|\n", 1, "no 'end'"},
    };
    for (const Case &c : cases) {
        std::string src = Path("bad.r"), out = Path("bad.rsrc");
        WriteText(src, c.source);
        RunResult r = RunCompiler("-o '" + out + "' '" + src + "'", dir);
        // RunCompiler gives -1 when the compiler did not exit normally, so a crash does not pass
        // for a refusal.
        EXPECT_EQ(r.status, 1) << c.source;
        std::string where = src + ":" + std::to_string(c.line) + ": ";
        // The error output must begin with the position, so nothing may be printed ahead of it.
        // The file is named as it was on the command line.
        EXPECT_EQ(r.err.compare(0, where.size(), where), 0) << c.source << "\n" << r.err;
        // Just a fragment is compared, which leaves the rest of the wording free to change.
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.source << "\n" << r.err;
        // The cases share one output name, so a file left behind by one of them would fail the
        // later ones too.
        EXPECT_FALSE(std::filesystem::exists(out)) << c.source;
    }
}

}  // namespace
