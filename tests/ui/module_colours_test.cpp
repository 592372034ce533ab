// Background colours, the colour conversion, the module's bit copy seen through
// CopyBits in a port that uses the module's drawing procedures, the version probe
// and the help requests.
#include "module_run_fixture.h"

#include <stdlib.h>

#include "zp_quickdraw.h"
#include "zp_win32.h"
#include "ui/colours.h"
#include "ui/help.h"
#include "ui/module_window.h"

namespace {

// The ModuleDrawing fixture opens a window, makes its port current and gives it DrawingProcs, so a
// CopyBits into that port runs the module's own bit copy. Expected system colours go through
// Converted, so the conversion test underpins the background and colour table tests. The copy
// tests read back the source memory, because key colours are replaced in the source itself.
bool Same(const RGBColor &a, const RGBColor &b)
{
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

RGBColor Converted(uint32_t value)
{
    RGBColor c;
    ColourFromPlatform(value, &c);
    return c;
}

TEST(ModuleColours, PlatformValuesBecomeSixteenBitChannels)
{
    // The low byte is red and the third byte blue, and each is repeated to fill 16 bits: 0xD6
    // becomes 0xD6D6, so 0xFF reaches the full 0xFFFF.
    const struct {
        uint32_t value;
        RGBColor rgb;
    } cases[] = {
        {0x00E0DAD6u, {0xD6D6, 0xDADA, 0xE0E0}},
        {0x00000000u, {0, 0, 0}},
        {0x00FFFFFFu, {0xFFFF, 0xFFFF, 0xFFFF}},
        {0x000000FFu, {0xFFFF, 0, 0}},
        {0x12345678u, {0x7878, 0x5656, 0x3434}},   // the top byte is no colour
    };
    for (const auto &c : cases)
        EXPECT_TRUE(Same(Converted(c.value), c.rgb)) << std::hex << c.value;
}

class ModuleDrawing : public ModuleRun {
protected:
    WindowPtr win = nullptr;
    void SetUp() override
    {
        ModuleRun::SetUp();
        Start(800, 600, {}, false);
        Rect r{100, 100, 300, 400};
        win = NewWindow(nullptr, &r, reinterpret_cast<const unsigned char *>("\004Bits"), true, 4, kFrontMost, false, 0);
        SetPortWindowPort(win);
        SetPortProcs(GetWindowPort(win), &DrawingProcs);
    }
    void TearDown() override
    {
        DisposeWindow(win);
        ModuleRun::TearDown();
    }
    // Source and target have the same size, so nothing is scaled. The rows may exceed the map's
    // bounds, which the 32-bit test relies on.
    void Copy(BitMap *src, int16_t rows)
    {
        Rect s{0, 0, rows, 2};
        Rect d{10, 10, (int16_t)(10 + rows), 12};
        CopyBits(src, GetPortBitMapForCopyBits(GetWindowPort(win)), &s, &d, srcCopy, nullptr);
    }
};

TEST_F(ModuleDrawing, BackColourNumbersFollowTheSystemScheme)
{
    const struct {
        int16_t number;
        RGBColor rgb;
    } cases[] = {
        {0, {0xFFFF, 0xFFFF, 0xFFFF}},
        {1, Converted(GetSysColor(COLOR_BTNFACE))},
        {2, Converted(GetSysColor(COLOR_WINDOW))},
        {3, Converted(GetSysColor(COLOR_MENU))},
        {7, {0, 0, 0}},
        {-1, {0, 0, 0}},
    };
    for (const auto &c : cases) {
        // Starting from red means a number that left the background alone would fail; 7 and -1
        // must actively give black.
        RGBColor red{0xFFFF, 0, 0};
        RGBBackColor(&red);
        SetBackColour(c.number);
        RGBColor now;
        GetBackColor(&now);
        EXPECT_TRUE(Same(now, c.rgb)) << c.number;
    }
}

TEST_F(ModuleDrawing, ThirtyTwoBitKeyPixelsTakeTheButtonFace)
{
    const uint32_t face = GetSysColor(COLOR_BTNFACE);
    // Two rows of two pixels, then a row that lies outside the map.
    uint32_t pixels[6] = {kTransparentKey, 0x00FF00FEu, 0x00123456u, kTransparentKey, kTransparentKey, kTransparentKey};
    PixMap pm{};
    pm.baseAddr = pixels;
    // The flag bit marks a PixMap rather than a BitMap; the rest is the row length, 2 pixels of 4
    // bytes. Rows 0 and 1 are pixels[0] to pixels[3], which leaves the last two beyond the bounds.
    pm.rowBytes = (int16_t)(kPixMapFlag | 8);
    pm.bounds = Rect{0, 0, 2, 2};
    pm.pixelType = 16;
    pm.pixelSize = 32;
    Copy(reinterpret_cast<BitMap *>(&pm), 2);
    EXPECT_EQ(pixels[0], face);
    EXPECT_EQ(pixels[1], 0x00FF00FEu);
    EXPECT_EQ(pixels[2], 0x00123456u);
    EXPECT_EQ(pixels[3], face);
    EXPECT_EQ(ScreenPixelAt(WindowPoint(win, 10, 10)), face) << "drawn with the face";
    EXPECT_EQ(ScreenPixelAt(WindowPoint(win, 11, 10)), 0x00FF00FEu);

    // A source rectangle taller than the map walks no further than the map's rows.
    pixels[0] = kTransparentKey;
    Copy(reinterpret_cast<BitMap *>(&pm), 3);
    EXPECT_EQ(pixels[0], face);
    EXPECT_EQ(pixels[4], kTransparentKey);
    EXPECT_EQ(pixels[5], kTransparentKey);
}

TEST_F(ModuleDrawing, SixteenBitMapsAndBitmapsAreCopiedAsTheyAre)
{
    uint16_t direct[4] = {0x7C1F, 0xFFFF, 0x0000, 0x7C1F};
    PixMap pm{};
    pm.baseAddr = direct;
    pm.rowBytes = (int16_t)(kPixMapFlag | 4);
    pm.bounds = Rect{0, 0, 2, 2};
    pm.pixelType = 16;
    pm.pixelSize = 16;
    Copy(reinterpret_cast<BitMap *>(&pm), 2);
    EXPECT_EQ(direct[0], 0x7C1F);
    EXPECT_EQ(direct[1], 0xFFFF);
    EXPECT_EQ(direct[3], 0x7C1F);

    uint8_t bits[2] = {0xFF, 0x40};
    BitMap bm{bits, 1, Rect{0, 0, 2, 2}};
    Copy(&bm, 2);
    EXPECT_EQ(bits[0], 0xFF);
    EXPECT_EQ(bits[1], 0x40);
}

struct IndexedCase {
    const char *name;
    std::vector<RGBColor> entries;
    int replaced;   // -1: none
};

TEST_F(ModuleDrawing, IndexedMapsGiveTheirLastKeyEntryTheButtonFace)
{
    const RGBColor white{0xFFFF, 0xFFFF, 0xFFFF};
    const RGBColor key{0xFFFF, 0xCCCC, 0xFFFF};
    const RGBColor magenta{0xFFFF, 0, 0xFFFF};   // green 0: not a key
    const RGBColor black{0, 0, 0};
    // White counts as a key as well, but only the last match changes: with white at 0 and the key
    // at 5, entry 5 is replaced and white stays.
    const IndexedCase cases[] = {
        {"white and a key", {white, black, black, black, black, key}, 5},
        {"no green in the magenta", {black, magenta}, -1},
        {"only white", {white, black}, 0},
        {"the last of two keys", {key, black, key, black}, 2},
    };
    const RGBColor face = Converted(GetSysColor(COLOR_BTNFACE));
    for (const IndexedCase &c : cases) {
        SCOPED_TRACE(c.name);
        int n = (int)c.entries.size();
        // An 8-byte header and 8 bytes per entry, so six entries take 56 bytes. ctSize holds the
        // last index, here 5, not the count.
        std::vector<unsigned char> storage(8 + 8 * n);
        ColorTable *table = reinterpret_cast<ColorTable *>(storage.data());
        table->ctSize = (int16_t)(n - 1);
        ColorSpec *e = ColorTableEntries(table);
        for (int i = 0; i < n; i++)
            e[i] = ColorSpec{(int16_t)i, c.entries[i]};
        // The pixels use just entries 0 and 1, yet the first case expects entry 5 to change: the
        // choice rests on the table, not on the pixels.
        uint8_t index[4] = {0, 1, 1, 0};
        PixMap pm{};
        pm.baseAddr = index;
        pm.rowBytes = (int16_t)(kPixMapFlag | 2);
        pm.bounds = Rect{0, 0, 2, 2};
        pm.pixelSize = 8;
        pm.pmTable = table;
        Copy(reinterpret_cast<BitMap *>(&pm), 2);
        for (int i = 0; i < n; i++)
            EXPECT_TRUE(Same(e[i].rgb, i == c.replaced ? face : c.entries[i])) << i;
    }
}

TEST(ModuleVersionProbe, ClickEmulationOnlyOutsideTheNtFamilyFromVersionFour)
{
    // A clear top bit means the NT family, and the low byte is the major version: 0x80000A05 is
    // major 5 outside NT and emulates, while 0x80000003 is only major 3.
    const struct {
        const char *word;
        bool emulate;
    } cases[] = {
        {"80000004", true},    // a version-4 system of the other family
        {"80000A05", true},
        {"80000003", false},
        {"00000004", false},   // the NT family
        {"23F00206", false},
        {"", false},           // the layer's own system
        {"not hex", false},
    };
    for (const auto &c : cases) {
        setenv("ZY_WINDOWS_VERSION", c.word, 1);
        EXPECT_EQ(ComputeStripClickEmulation(GetVersion()), c.emulate) << c.word;
    }
    // The variable belongs to the whole process, so later tests would see the last word if it
    // stayed set.
    unsetenv("ZY_WINDOWS_VERSION");
}

TEST_F(ModuleDrawing, HelpRequestsGoToTheHelpFile)
{
    OpenHelp(kHelpOnHelp);
    OpenHelp(kHelpContents);
    OpenHelp(77);
    std::vector<std::string> t = Transcript();
    std::vector<std::string> help;
    for (const std::string &l : t)
        if (l.compare(0, 5, "help ") == 0)
            help.push_back(l);
    // An ordinary topic number travels as command 1 with the topic as its data; the two special
    // requests carry 0.
    EXPECT_EQ(help, (std::vector<std::string>{"help 4 0", "help 3 0", "help 1 77"}));
}

}  // namespace
