// Drawing into a window's port, checked by reading pixels of the screen.
#include "support/ui_test_util.h"
#include "zp_memory.h"
#include "zp_byteorder.h"

#include <string.h>
#include <sys/stat.h>

#include <vector>

namespace {

// Draws shapes, text, regions and pictures into the fixture's window and judges the result by
// single pixels read back from the screen. Rect lists top, left, bottom, right and Point lists v,
// h, while LocalPixel takes x first, so the order flips between drawing and checking. Pen, colours
// and clip stay in the port until changed, and later steps of a test build on them. The picture
// tests assemble their bytes with PictureHead and ImageHead, and a replaced copy procedure notes
// each image in g_seen before it is drawn.
const uint32_t kBlack = 0x000000, kWhite = 0xFFFFFF;

class DrawTest : public UiFixture {};

TEST_F(DrawTest, RectanglesModesAndClip) {
    Rect r{10, 10, 20, 30};
    PaintRect(&r);
    EXPECT_EQ(LocalPixel(10, 10), kBlack);
    EXPECT_EQ(LocalPixel(29, 19), kBlack);
    EXPECT_EQ(LocalPixel(30, 19), kWhite);   // right and bottom edges are outside
    EXPECT_EQ(LocalPixel(29, 20), kWhite);

    // The rectangle is black from the paint above, so inverting must give white.
    InvertRect(&r);
    EXPECT_EQ(LocalPixel(15, 15), kWhite);

    Rect f{40, 40, 50, 60};
    FrameRect(&f);
    EXPECT_EQ(LocalPixel(40, 45), kBlack);
    EXPECT_EQ(LocalPixel(45, 45), kWhite);   // inside of a frame stays

    // Mode 15 (inverse pattern, bit clear) with grey turns only the pattern's zero
    // bits to the background colour.
    PaintRect(&f);
    Pattern grey;
    GetIndPattern(&grey, 256, 2);
    RGBColor bk{0xFFFF, 0, 0};
    RGBBackColor(&bk);
    // The solid black painted just before matters: pixels under the pattern's one bits are left
    // alone and show that black, while the zero bits turn red.
    PenMode(notPatBic);
    PenPat(&grey);
    PaintRect(&f);
    // Puts back the solid pattern and the copy mode; without this the clip test below would paint
    // with the grey pattern.
    PenNormal();
    EXPECT_EQ(LocalPixel(40, 40), kBlack);   // bit 1 of 0xAA at (0, 0)
    EXPECT_EQ(LocalPixel(41, 40), 0x0000FFu); // red as 0x00BBGGRR

    // The clip keeps drawing out of everything outside it.
    Rect clip{70, 70, 80, 80};
    ClipRect(&clip);
    Rect big{60, 60, 90, 90};
    RGBColor black{0, 0, 0};
    RGBForeColor(&black);
    PaintRect(&big);
    EXPECT_EQ(LocalPixel(75, 75), kBlack);
    // This point lies inside big but outside the clip, so it shows that the clip did the cutting.
    EXPECT_EQ(LocalPixel(65, 65), kWhite);
    // Opens the clip again to nearly the whole 16-bit coordinate range.
    Rect all{-32767, -32767, 32767, 32767};
    ClipRect(&all);
}

TEST_F(DrawTest, DrawingStaysInsideTheVisiblePartOfTheWindow) {
    // Reaches past the content on every side, so the port's own clipping has to stop it.
    Rect r{-50, -50, 500, 600};
    PaintRect(&r);
    // Outside the content: the desktop and the title bar are untouched.
    EXPECT_NE(ScreenPixel(90, 150), kBlack);
    EXPECT_NE(ScreenPixel(200, 305), kBlack);
    // A window in front covers part of the content.
    Rect fr{150, 150, 250, 250};
    WindowPtr front = NewWindow(nullptr, &fr, (const unsigned char *)"\x01X", true, plainDBox, kFrontMost, false, 0);
    // The drawing that follows must go to the back window, so its port is made current again.
    SetPortWindowPort(win);
    RGBColor red{0xFFFF, 0, 0};
    RGBForeColor(&red);
    PaintRect(&r);
    EXPECT_EQ(ScreenPixel(120, 120), 0x0000FFu);
    // The front window covers screen 150 to 250 both ways, so (200, 200) belongs to it, while
    // (120, 120) above is still the back window's.
    EXPECT_NE(ScreenPixel(200, 200), 0x0000FFu);
    // Closing the front window makes what it covered an update of the back one.
    DisposeWindow(front);
    RgnHandle upd = NewRgn();
    GetWindowUpdateRgn(win, upd);
    Point inside = {100, 100};   // local (100, 100) is screen (200, 200)
    EXPECT_TRUE(PtInRgn(inside, upd));
    DisposeRgn(upd);
}

TEST_F(DrawTest, RoundRectCornersAndLines) {
    Rect r{10, 10, 40, 50};
    // The 16 by 16 oval gives corners with a radius of 8, so the pixel at the very corner stays
    // white.
    PaintRoundRect(&r, 16, 16);
    EXPECT_EQ(LocalPixel(10, 10), kWhite);   // corner cut off
    EXPECT_EQ(LocalPixel(30, 25), kBlack);
    EXPECT_EQ(LocalPixel(30, 10), kBlack);   // top edge in the middle
    MoveTo(100, 50);
    PenSize(2, 3);
    LineTo(120, 50);
    // A pen 2 wide and 3 high that runs from h 100 to 120 at v 50 covers h 100 to 121 and v 50 to
    // 52, which makes this the last pixel it touches.
    EXPECT_EQ(LocalPixel(121, 52), kBlack);  // the pen hangs right and below
    EXPECT_EQ(LocalPixel(121, 53), kWhite);
    Point pen;
    GetPen(&pen);
    // The pen's position is the end point of the line, without the pen's own width.
    EXPECT_EQ(pen.h, 120);
    PenNormal();
}

TEST_F(DrawTest, ScrollRectMovesPixelsAndErasesTheRest) {
    Rect area{0, 0, 100, 100};
    Rect dot{10, 10, 12, 12};
    PaintRect(&dot);
    RgnHandle upd = NewRgn();
    // Moves the contents 20 pixels down, so the dot goes from v 10 to v 30. The strip uncovered at
    // the top, v 0 to 20, is erased and returned in upd.
    ScrollRect(&area, 0, 20, upd);
    EXPECT_EQ(LocalPixel(10, 30), kBlack);
    EXPECT_EQ(LocalPixel(10, 10), kWhite);
    Rect b;
    GetRegionBounds(upd, &b);
    EXPECT_EQ(b.top, 0);
    EXPECT_EQ(b.bottom, 20);
    DisposeRgn(upd);
}

TEST_F(DrawTest, TextWidthMatchesWhatDrawingMoves) {
    TextFont(kApplFont);
    TextSize(11);
    const unsigned char s[] = "\x0bHello world";
    int16_t w = StringWidth(s);
    EXPECT_GT(w, 30);
    MoveTo(10, 50);
    DrawString(s);
    Point pen;
    GetPen(&pen);
    // Ties measuring to drawing: callers that lay text out by StringWidth rely on the pen moving
    // exactly as far.
    EXPECT_EQ(pen.h, 10 + w);
    TextFace(bold);
    EXPECT_GT(StringWidth(s), w);   // bold is wider
    TextFace(normal);
    // Some pixel of the text is dark.
    bool dark = false;
    // Looks from 10 pixels above the baseline to 1 below it and stops at the first pixel whose red
    // byte is under half. No exact pixel is named, since glyph shapes depend on the font.
    for (int x = 10; x < 10 + w && !dark; x++)
        for (int y = 40; y < 52 && !dark; y++) dark = (LocalPixel(x, y) & 0xFF) < 0x80;
    EXPECT_TRUE(dark);
    TextSize(15);
    EXPECT_GT(StringWidth(s), w);   // sizes are pixel sizes
}

TEST_F(DrawTest, RegionsCombine) {
    RgnHandle a = NewRgn(), b = NewRgn(), c = NewRgn();
    SetRectRgn(a, 0, 0, 10, 10);
    SetRectRgn(b, 5, 5, 15, 15);
    UnionRgn(a, b, c);
    EXPECT_TRUE(PtInRgn(Point{12, 12}, c));
    // Row 12, column 2 is in neither square but within the box around both, so a union kept as
    // mere bounds would fail here.
    EXPECT_FALSE(PtInRgn(Point{12, 2}, c));
    SectRgn(a, b, c);
    Rect r;
    GetRegionBounds(c, &r);
    EXPECT_TRUE(r.top == 5 && r.left == 5 && r.bottom == 10 && r.right == 10);
    DiffRgn(a, b, c);
    EXPECT_FALSE(PtInRgn(Point{7, 7}, c));
    EXPECT_TRUE(PtInRgn(Point{2, 7}, c));
    // A region combined with itself leaves nothing, and the same handle may be passed as both
    // sources.
    XorRgn(a, a, c);
    EXPECT_TRUE(EmptyRgn(c));
    DisposeRgn(a);
    DisposeRgn(b);
    DisposeRgn(c);
}

// Pictures: built in file order, as the resource file holds them.
void Put16(std::vector<unsigned char> &v, int x) { v.push_back((unsigned char)(x >> 8)); v.push_back((unsigned char)x); }
// The high half goes first, so together with Put16 the bytes run from most to least significant on
// any machine.
void Put32(std::vector<unsigned char> &v, uint32_t x) { Put16(v, (int)(x >> 16)); Put16(v, (int)(x & 0xFFFF)); }

// Writes 16 bytes: the tag, the frame as top, left, bottom, right, a 1 and the number of images.
// That number ends at byte 15, which the damage test overwrites.
std::vector<unsigned char> PictureHead(int images, int w, int h) {
    std::vector<unsigned char> v = {'Z', 'P', 'I', 'C'};
    Put16(v, 0); Put16(v, 0); Put16(v, h); Put16(v, w);
    Put16(v, 1); Put16(v, images);
    return v;
}
// Writes 20 bytes, with the kind at 0 and the row bytes at 16. The caller appends the colour
// table, if there is one, and then height * rowBytes bytes of pixels.
void ImageHead(std::vector<unsigned char> &v, int kind, int depth, int w, int h, int rowBytes) {
    Put16(v, kind); Put16(v, depth);
    Put16(v, 0); Put16(v, 0); Put16(v, h); Put16(v, w);
    Put16(v, w); Put16(v, h); Put16(v, rowBytes); Put16(v, 0);
}

// Global because the copy procedure is a plain function pointer with no way to pass it a context.
// All but calls keep the last value stored.
struct Seen {
    int calls = 0;
    int depth = 0;
    uint32_t firstPixel = 0;
    int tableEntries = 0;
} g_seen;

void RecordingBits(BitMap *src, const Rect *s, const Rect *d, int16_t mode, RgnHandle mask) {
    g_seen.calls++;
    // The top two bits of rowBytes tell the two structures apart: 0x8000 marks a PixMap, and the
    // cast is valid in that case alone.
    if ((src->rowBytes & 0xC000) == 0x8000) {
        PixMap *pm = (PixMap *)src;
        g_seen.depth = pm->pixelSize;
        if (pm->pixelSize == 32) g_seen.firstPixel = *(uint32_t *)pm->baseAddr;
        // ctSize is the number of entries less one, hence the + 1.
        if (pm->pmTable) g_seen.tableEntries = pm->pmTable->ctSize + 1;
    } else {
        g_seen.depth = 1;
    }
    // Passes the image on, so the picture still appears and the test can check pixels as well.
    StdBits(src, s, d, mode, mask);
}

TEST_F(DrawTest, ReplacedBitCopyProcedureSeesEveryPictureWithItsPixelMap) {
    // Three images: a 1-bit bitmap, a 2-entry indexed map, a 32-bit map.
    std::vector<unsigned char> v = PictureHead(3, 8, 2);
    ImageHead(v, 1, 1, 8, 2, 2);
    v.insert(v.end(), {0xF0, 0, 0x0F, 0});
    ImageHead(v, 2, 8, 8, 2, 8);
    // The table's head ends in the number of entries less one, so 1 means two. Each entry is an
    // index followed by red, green and blue in 16 bits.
    Put32(v, 0); Put16(v, 0); Put16(v, 1);
    Put16(v, 0); Put16(v, 0xFFFF); Put16(v, 0xFFFF); Put16(v, 0xFFFF);
    Put16(v, 1); Put16(v, 0xFFFF); Put16(v, 0xCCCC); Put16(v, 0xFFFF);
    for (int i = 0; i < 16; i++) v.push_back(i & 1);
    ImageHead(v, 3, 32, 8, 2, 32);
    for (int i = 0; i < 16; i++) Put32(v, 0x00FF00FF);
    Handle pic = NewHandleFrom(v.data(), (int32_t)v.size());
    ASSERT_NE(pic, 0u);

    QDProcs procs;
    // Fills in the standard routines first, so replacing one leaves the others working.
    SetStdProcs(&procs);
    procs.bitsProc = RecordingBits;
    SetPortProcs(GetWindowPort(win), &procs);
    g_seen = Seen{};
    Rect dst{20, 20, 40, 100};
    DrawPicture(pic, &dst);
    EXPECT_EQ(QDError(), noErr);
    EXPECT_EQ(g_seen.calls, 3);
    EXPECT_EQ(g_seen.depth, 32);
    EXPECT_EQ(g_seen.firstPixel, 0x00FF00FFu);
    // The count comes from the indexed second image; the 32-bit one after it must bring no table
    // that would overwrite it.
    EXPECT_EQ(g_seen.tableEntries, 2);
    // The 32-bit image was drawn last, scaled over the whole destination.
    EXPECT_EQ(LocalPixel(30, 30), 0xFF00FFu);
    // procs is a local variable whose address was given to the port, so it is taken out before the
    // function returns.
    SetPortProcs(GetWindowPort(win), nullptr);
    DisposeHandle(pic);
}

TEST_F(DrawTest, IndexedPixelsTakeTheirColourTable) {
    std::vector<unsigned char> v = PictureHead(1, 2, 1);
    ImageHead(v, 2, 8, 2, 1, 2);
    Put32(v, 0); Put16(v, 0); Put16(v, 1);
    Put16(v, 0); Put16(v, 0xFFFF); Put16(v, 0); Put16(v, 0);
    Put16(v, 1); Put16(v, 0); Put16(v, 0); Put16(v, 0xFFFF);
    v.push_back(0); v.push_back(1);
    Handle pic = NewHandleFrom(v.data(), (int32_t)v.size());
    // One pixel high and two wide, the same as the image, so each source pixel lands on one screen
    // pixel without scaling.
    Rect dst{0, 0, 1, 2};
    DrawPicture(pic, &dst);
    EXPECT_EQ(LocalPixel(0, 0), 0x0000FFu);   // red
    EXPECT_EQ(LocalPixel(1, 0), 0xFF0000u);   // blue
    DisposeHandle(pic);
}

TEST_F(DrawTest, DamagedPicturesDrawNothing) {
    std::vector<unsigned char> good = PictureHead(1, 8, 1);
    ImageHead(good, 3, 32, 8, 1, 32);
    // The pixels are black, so any that got drawn would show against the erased white.
    for (int i = 0; i < 8; i++) Put32(good, 0);
    struct Case {
        const char *name;
        std::vector<unsigned char> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}});
    cases.push_back({"not a picture", std::vector<unsigned char>(40, 0x41)});
    // The whole picture has 16 + 20 + 32 = 68 bytes. The cuts fall after the tag, one byte before
    // the end of the picture head, inside the image head, one byte before its end, and inside the
    // pixels.
    for (size_t cut : {4u, 15u, 20u, 35u, 60u}) cases.push_back({"truncated", std::vector<unsigned char>(good.begin(), good.begin() + cut)});
    // Byte 33 is the low byte of the row bytes: 32 becomes 2, while eight 32-bit pixels need 32.
    std::vector<unsigned char> rows = good; rows[16 + 17] = 2;      // rows too short for the width
    cases.push_back({"row bytes", rows});
    std::vector<unsigned char> kind = good; kind[16 + 1] = 9;
    cases.push_back({"kind", kind});
    std::vector<unsigned char> count = good; count[15] = 200;        // more images than there are
    cases.push_back({"count", count});
    for (const Case &c : cases) {
        Rect all{0, 0, 50, 50};
        // Wipes what an earlier case may have drawn, so each case is judged on its own.
        EraseRect(&all);
        Handle pic = NewHandleFrom(c.bytes.data(), (int32_t)c.bytes.size());
        Rect dst{0, 0, 1, 8};
        DrawPicture(pic, &dst);
        if (std::string(c.name) != "count") {
            EXPECT_EQ(QDError(), paramErr) << c.name;
            EXPECT_EQ(LocalPixel(0, 0), kWhite) << c.name;
        } else {
            EXPECT_EQ(QDError(), paramErr) << c.name;   // the one good image is drawn, the rest refused
        }
        DisposeHandle(pic);
    }
    DrawPicture(0, nullptr);
    EXPECT_EQ(QDError(), paramErr);
}

TEST_F(DrawTest, ScreenshotIsAPng) {
    Rect r{10, 10, 60, 200};
    RGBColor blue{0, 0, 0xFFFF};
    RGBForeColor(&blue);
    PaintRoundRect(&r, 12, 12);
    RGBColor black{0, 0, 0};
    RGBForeColor(&black);
    MoveTo(20, 90);
    TextSize(15);
    // \x0f counts the 15 characters that follow.
    DrawString((const unsigned char *)"\x0fWindow layer ok");
    std::string dir = TestOutputDir();
    std::string path = dir + "/draw_test.png";
    ASSERT_TRUE(SaveScreenshot(path.c_str()));
    FILE *f = fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    unsigned char sig[8];
    ASSERT_EQ(fread(sig, 1, 8, f), 8u);
    fclose(f);
    // These eight bytes are the signature that opens every PNG file.
    EXPECT_EQ(memcmp(sig, "\x89PNG\r\n\x1a\n", 8), 0);
    // A folder that does not exist must come back as false and not end the program.
    EXPECT_FALSE(SaveScreenshot("/nonexistent-folder/x.png"));
}

}  // namespace
