// The text helpers: the size mapping, strings cut to a rectangle with "_", and list
// strings, seen through the text procedure of the port they draw in.
#include "host/resource_ids.h"
#include "module_run_fixture.h"

#include "zp_quickdraw.h"
#include "ui/draw_helpers.h"

namespace {

struct DrawnText {
    std::string text;
    Point pen;
};
// Outlives each test, so SetUp and each clipping case empty it before drawing.
std::vector<DrawnText> gDrawn;

// Stands in for the port's text procedure. The pen is read before StdText, which draws the text
// and moves the pen past it, so each entry holds where its text began.
void CaptureText(int16_t count, const void *text)
{
    Point pen;
    GetPen(&pen);
    gDrawn.push_back({std::string(static_cast<const char *>(text), (size_t)count), pen});
    StdText(count, text);
}

class ModuleTextTest : public ModuleRun {
protected:
    WindowPtr win = nullptr;
    QDProcs procs;
    void SetUp() override
    {
        ModuleRun::SetUp();
        Start(800, 600, {}, false);
        Rect r{100, 100, 300, 500};
        win = NewWindow(nullptr, &r, reinterpret_cast<const unsigned char *>("\004Text"), true, 4, kFrontMost, false, 0);
        SetPortWindowPort(win);
        // Fills every entry with the standard procedure, so that only text drawing is diverted.
        // The port is handed the address of this member, which therefore has to last as long as
        // the window.
        SetStdProcs(&procs);
        procs.textProc = CaptureText;
        SetPortProcs(GetWindowPort(win), &procs);
        gDrawn.clear();
    }
    void TearDown() override
    {
        DisposeWindow(win);
        ModuleRun::TearDown();
    }
    // Measures in the current port and leaves its text size at 11. The length goes into one byte,
    // so s can hold at most 255 characters.
    static int16_t WidthAt11(const std::string &s)
    {
        Str255 p;
        p[0] = (unsigned char)s.size();
        memcpy(p + 1, s.data(), s.size());
        TextSize(11);
        return StringWidth(p);
    }
};

TEST_F(ModuleTextTest, SizesNineAndTwelveAreDrawnLarger)
{
    const struct {
        int16_t size, drawn;
    } cases[] = {{9, 11}, {12, 15}, {10, 10}, {11, 11}, {15, 15}, {24, 24}};
    for (const auto &c : cases) {
        SetMappedTextSize(c.size);
        EXPECT_EQ(GetPortTextSize(GetCurrentPort()), c.drawn) << c.size;
    }
}

TEST_F(ModuleTextTest, ClippedStringsEndInAnEllipsisWhenCut)
{
    const std::string name = "Orders of the northern region";
    const int16_t whole = WidthAt11(name);
    // Drawn from 2 pixels inside the box, a text must end inside it.
    const struct {
        const char *label;
        int16_t width;
        bool cut;
    } cases[] = {
        {"exactly as wide", (int16_t)(whole + 2), false},
        {"wider", (int16_t)(whole + 40), false},
        {"one pixel narrower", (int16_t)(whole + 1), true},
        {"half as wide", (int16_t)(whole / 2), true},
        {"too narrow for any character", 4, true},
    };
    // The text starts 2 pixels in, so a box of whole + 2 just holds the name, while whole + 1
    // leaves it one pixel short.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        gDrawn.clear();
        Rect r{20, 10, 36, (int16_t)(10 + c.width)};
        Str255 s;
        s[0] = (unsigned char)name.size();
        memcpy(s + 1, name.data(), name.size());
        DrawClippedString(&r, s);
        EXPECT_EQ(GetPortTextSize(GetCurrentPort()), 11);
        ASSERT_EQ(gDrawn.size(), 1u);
        const std::string &drawn = gDrawn[0].text;
        EXPECT_EQ(gDrawn[0].pen.h, 12);
        // The baseline lies 3 pixels above the bottom of the box, 36 - 3.
        EXPECT_EQ(gDrawn[0].pen.v, 33);
        if (!c.cut) {
            EXPECT_EQ(drawn, name);
            continue;
        }
        ASSERT_FALSE(drawn.empty());
        EXPECT_EQ(drawn.back(), '\x85') << "Windows-1252's ellipsis ends a cut text";
        std::string kept = drawn.substr(0, drawn.size() - 1);
        EXPECT_EQ(name.compare(0, kept.size(), kept), 0) << drawn;
        EXPECT_LT(kept.size(), name.size());
        EXPECT_TRUE(kept.empty() || kept.back() != ' ') << drawn;
        // In the 4-pixel box only 2 pixels are left for text, so the width is checked only if some
        // of the name was kept.
        if (!kept.empty()) {
            EXPECT_LE(WidthAt11(drawn), c.width - 2) << drawn;
            // One more character (a blank, and the one after it) would not have fitted.
            size_t more = kept.size() + 1;
            // A cut right after a word drops the blank, so adding the blank alone proves nothing.
            // With "Orders" kept, 6 characters, more becomes 8 and "Orders o" is measured with the
            // ellipsis.
            if (name[kept.size()] == ' ') more++;
            EXPECT_GT(WidthAt11(name.substr(0, more) + "\x85"), c.width - 2) << drawn;
        }
    }
}

TEST_F(ModuleTextTest, EmptyStringOnlyErasesTheRectangle)
{
    Rect r{40, 10, 56, 200};
    // Painted first, so that the white pixels found below can only come from erasing.
    PaintRect(&r);
    const unsigned char empty[1] = {0};
    // Set to bold so that the return to normal can be seen even though no text is drawn.
    TextFace(bold);
    DrawClippedString(&r, empty);
    EXPECT_TRUE(gDrawn.empty());
    EXPECT_EQ(GetPortTextFace(GetCurrentPort()), normal);
    for (int x : {10, 100, 199})
        EXPECT_EQ(ScreenPixelAt(WindowPoint(win, x, 48)), 0x00FFFFFFu) << x;
}

TEST_F(ModuleTextTest, ListStringsComeFromTheWindowTexts)
{
    MoveTo(30, 80);
    DrawListString(15);
    Str255 expected;
    GetIndString(expected, kWindowStrings, 15);
    ASSERT_EQ(gDrawn.size(), 1u);
    EXPECT_EQ(gDrawn[0].text, std::string(reinterpret_cast<char *>(expected + 1), expected[0]));
    EXPECT_EQ(gDrawn[0].pen.h, 30);
    // A missing list string reads as empty, and two empty texts would pass the comparison above.
    EXPECT_FALSE(gDrawn[0].text.empty());
}

}  // namespace
