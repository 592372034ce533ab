// The window half of the module's resource file as built: every template, menu,
// picture and pattern list the module fetches is there and parses with the window
// layer's readers; the module window's items have the roles and the geometry the
// module relies on (its three heights, the header band, the integration's counter,
// the list's columns); texts fit their items; pictures are drawn at their size with
// the transparent key where the window's face shows. The help file's topic table
// names anchors that exist.
//
// Two pictures of the look are left in build/test-output: the module window laid
// out as the module draws it, and every picture enlarged.
#include "host/resource_ids.h"
#include "res_helpers.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "zp_backend.h"
#include "zp_controls.h"
#include "zp_dialogs.h"
#include "zp_menus.h"
#include "zp_quickdraw.h"
#include "zp_windows.h"

#include "support/test_output.h"
#include "support/ui_test_util.h"

using namespace restest;

namespace {

// Templates store item rectangles without the strip, so the tests add 15 before comparing with
// window coordinates. The list, for instance, has to be stored with its top at 130 to start at 145
// in the window.
const int kStrip = 15;              // items lie this much lower in the window
const int kListHiddenHeight = 119;  // the window with a journal open, list hidden
const int kHeaderRuleBottom = 142;  // the header band's lower rules
// Read in that byte order, blue is D8, green DC and red E0. Screen pixels are compared with this
// same value.
const uint32_t kFace = 0x00D8DCE0;  // the layer's button face, 0x00BBGGRR
// Reads the same with red and blue swapped. FaceBits turns pixels of this value into kFace before
// they are copied.
const uint32_t kKey = 0x00FF00FF;

// One entry of an item list. The text field takes the entry's data for every type but picItem; a
// picture item keeps its resource id in picture instead and leaves text empty.
struct Item {
    int number;
    int type;   // low 7 bits
    Rect r;     // as stored: above the strip
    std::string text;
    int16_t picture = 0;
};

// Walks the item list by hand, so the tests see the stored values rather than what the dialog
// layer makes of them. A missing resource gives an empty vector, which is why callers assert the
// size before indexing.
std::vector<Item> ReadItems(int16_t id) {
    std::vector<Item> out;
    Handle h = Get1Resource(FOURCC('D', 'I', 'T', 'L'), id);
    if (h == 0) return out;
    const uint8_t *d = (const uint8_t *)HDeref(h);
    int32_t size = GetHandleSize(h);
    int16_t countLess1;
    memcpy(&countLess1, d, 2);
    int32_t off = 2;
    // The list stores its count less one, hence <=. The second condition stops the walk when fewer
    // than 14 bytes are left, the fixed part of an entry: 4 skipped bytes, 8 of rectangle, one of
    // type and one of data length.
    for (int i = 0; i <= countLess1 && size - off >= 14; i++) {
        Item it;
        it.number = i + 1;
        memcpy(&it.r, d + off + 4, 8);
        // The top bit of the type byte only marks an item as disabled; without the mask a disabled
        // static text would not compare equal to statText.
        it.type = d[off + 12] & 0x7F;
        int len = d[off + 13];
        if (it.type == picItem && len >= 2) memcpy(&it.picture, d + off + 14, 2);
        else it.text.assign((const char *)d + off + 14, len);
        out.push_back(it);
        // Entry data is padded to an even length: 5 bytes of text advance the offset by 14 + 5 + 1
        // = 20, 6 bytes by 20 as well.
        off += 14 + len + (len & 1);
    }
    return out;
}

// A dialog template begins with its bounds, so the first 8 bytes are enough. When the template is
// missing the result is an all-zero rectangle.
Rect DialogRect(int16_t id) {
    Rect r{0, 0, 0, 0};
    if (Handle h = Get1Resource(FOURCC('D', 'L', 'O', 'G'), id)) memcpy(&r, HDeref(h), 8);
    return r;
}

// Reads the column table as signed 16-bit numbers, in stored order. The result is empty when the
// resource is missing, so the caller checks the size before using the indices below.
std::vector<int16_t> Ofst() {
    std::vector<int16_t> v;
    Handle h = Get1Resource(FOURCC('O', 'f', 's', 't'), kColumnTable);
    if (h == 0) return v;
    // No converter is registered here: the custom type stays big-endian.
    Bytes b = HandleBytes(h);
    // Get16 puts the high byte first, matching the stored order. The i + 1 bound leaves out a last
    // odd byte instead of reading past the end.
    for (size_t i = 0; i + 1 < b.size(); i += 2) v.push_back((int16_t)Get16(b, i));
    return v;
}
// Positions in the vector Ofst returns. The highest is 10, so a usable table has at least 11
// entries.
enum { kUsercol = 0, kKindcol = 6, kValuescol = 7, kTablecol = 8, kListright = 9, kMinwidth = 10 };

// Fetches one string of a string list; index counts from 1. The buffer holds a length byte and up
// to 255 characters.
std::string Str(int16_t list, int16_t index) {
    unsigned char s[256];
    GetIndString(s, list, index);
    return PStr(s);
}

// Measures in the current port, so a canvas has to be open first. The font, size and face stay set
// in that port afterwards; drawing code sets its own before each text.
int16_t Width(const std::string &text, int16_t font, int16_t size, int16_t face) {
    TextFont(font);
    TextSize(size);
    TextFace(face);
    return TextWidth(text.data(), 0, (int16_t)text.size());
}

// SectRect reports no intersection for rectangles that merely share an edge, so items placed
// directly side by side pass. The intersection itself is not needed.
bool Overlap(const Rect &a, const Rect &b) {
    Rect s;
    return SectRect(&a, &b, &s);
}

// What the module's bit-copy procedure does to a 32-bit picture before the copy.
void FaceBits(BitMap *src, const Rect *s, const Rect *d, int16_t mode, RgnHandle mask) {
    // The two top bits of rowBytes tell a PixMap from a plain BitMap, so the cast is made only
    // once the first test holds. One-bit pictures and other depths go straight to StdBits
    // unchanged.
    if ((src->rowBytes & 0xC000) == 0x8000 && ((PixMap *)src)->pixelSize == 32) {
        uint32_t *p = (uint32_t *)src->baseAddr;
        // Counts 32-bit pixels over whole rows, padding included: 15 rows of 64 bytes give 15 * 64
        // / 4 = 240. The mask strips the flag bits from rowBytes, which would otherwise inflate
        // the count.
        int n = (s->bottom - s->top) * (src->rowBytes & kRowBytesMask) / 4;
        for (int i = 0; i < n; i++)
            if (p[i] == kKey) p[i] = kFace;
    }
    // The standard procedure does the actual copy, after the source pixels have been changed in
    // place.
    StdBits(src, s, d, mode, mask);
}

// Shares one open resource file among the tests of the suite, while the window and its drawing
// procedures belong to a single test. Tests that draw call OpenCanvas themselves; in the others
// win stays null.
class UiResources : public ::testing::Test {
protected:
    // Reference number of the open resource file; -1 means it is not open.
    static int16_t ref_;
    WindowPtr win = nullptr;
    QDProcs procs{};

    // Runs once before the first test. The backend starts before anything else is used, and its
    // 1024 by 768 screen has room for the widest canvas here, which is 1000 wide and begins at x =
    // 10.
    static void SetUpTestSuite() {
        SetHeadlessRealSleep(false);
        StartHeadlessBackend(1024, 768, nullptr, nullptr);
        std::string path = std::string(ZY_BIN_DIR) + "/Restore.rsrc";
        ref_ = OpenResFilePath(path.c_str(), fsRdPerm);
        if (ref_ != -1) SetResourceFlipper(ref_, nullptr);
    }
    static void TearDownTestSuite() {
        if (ref_ != -1) CloseResFile(ref_);
        ref_ = -1;
    }
    void SetUp() override {
        // A fatal failure in SetUp makes the framework skip the test body, so no test runs against
        // a file that did not open.
        ASSERT_NE(ref_, -1) << "cannot open " ZY_BIN_DIR "/Restore.rsrc, status " << ResError();
        // Get1Resource searches just the current resource file, so this file is made current again
        // before each test.
        UseResFile(ref_);
    }
    void TearDown() override {
        if (win) DisposeWindow(win);
    }
    // A window with the module's face colour and its bit-copy behaviour, current port.
    void OpenCanvas(int16_t width, int16_t height) {
        // Rect fields run top, left, bottom, right: a 640 by 260 canvas becomes {40, 10, 300,
        // 650}.
        Rect r{40, 10, (int16_t)(40 + height), (int16_t)(10 + width)};
        win = NewWindow(nullptr, &r, (const unsigned char *)"\x07Preview", true, documentProc, kFrontMost, false, 0);
        SetPortWindowPort(win);
        // Fills in the whole table with the standard procedures first; replacing bitsProc before
        // this call would lose FaceBits.
        SetStdProcs(&procs);
        procs.bitsProc = FaceBits;
        SetPortProcs(GetWindowPort(win), &procs);
        // EraseRect paints with the background colour, so the face has to be set before the erase.
        SetFace();
        Rect all{0, 0, height, width};
        EraseRect(&all);
    }
    // Also called to bring the face back after a test has switched the background to white.
    static void SetFace() {
        RGBColor c;
        PixelToRGB(kFace, &c);
        RGBBackColor(&c);
    }
    static uint32_t Pixel(int h, int v) { return LocalPixel(h, v); }
    // The flush comes first so that what has been drawn so far is on the screen when the picture
    // is taken.
    static void Save(const std::string &name) {
        std::string d = zytest::TestOutputDir();
        FlushScreen();
        SaveScreenshot((d + "/" + name).c_str());
    }
};
int16_t UiResources::ref_ = -1;

// Checks the dialogs in two ways: opened through the dialog layer for item types and boxes, then
// through ReadItems for the placeholders in the stored texts.
TEST_F(UiResources, EveryDialogOpensWithTheItemsTheModuleUses) {
    struct Case {
        int16_t id;
        std::vector<std::pair<int16_t, int16_t>> items;   // item, type
    };
    const Case cases[] = {
        {kAboutDialog, {{1, kButtonItem}}},                        // about box
        {kAlertDialog, {{1, kButtonItem}, {5, userItem}}},         // alert, 5 the explanation
        {kQuestionDialog, {{1, kButtonItem}, {2, kButtonItem}}},   // question
        {kCannotStartDialog, {{1, kButtonItem}}},                  // run refused
        {kGoToDateDialog, {{1, kButtonItem}, {5, editText}, {6, editText}, {7, kButtonItem}}},   // date
        {kGetFileDialog, {{1, kButtonItem}, {2, kButtonItem}, {3, userItem}, {4, statText},   // get-file
                          {5, editText}, {6, kButtonItem}}},
        {kReplaceDialog, {{1, kButtonItem}, {2, kButtonItem}, {3, statText}}},   // replace a file?
        {kModuleWindow, {{1, kButtonItem}, {2, kButtonItem}}},
        {kWideModuleWindow, {{1, kButtonItem}, {2, kButtonItem}}},
    };
    // Item numbers not listed for a dialog are not checked, so a template may hold further items
    // without failing here.
    for (const Case &c : cases) {
        DialogPtr d = GetNewDialog(c.id, nullptr, kFrontMost);
        // Fatal, because the item queries below need a dialog.
        ASSERT_NE(d, nullptr) << "dialog " << c.id;
        for (const auto &it : c.items) {
            int16_t type;
            void *h;
            Rect box;
            GetDialogItem(d, it.first, &type, &h, &box);
            EXPECT_EQ(type & 0x7F, it.second) << "dialog " << c.id << " item " << it.first;
            EXPECT_FALSE(EmptyRect(&box)) << "dialog " << c.id << " item " << it.first;
        }
        DisposeDialog(d);
    }
    // Texts the module substitutes must be shown somewhere.
    auto shows = [](int16_t id, const char *param) {
        // True when at least one static text of the template contains the placeholder; which item
        // holds it does not matter.
        for (const Item &it : ReadItems(id))
            if (it.type == statText && it.text.find(param) != std::string::npos) return true;
        return false;
    };
    // These are the alert's required placeholders; ^2 is not asked for.
    EXPECT_TRUE(shows(kAlertDialog, "^0") && shows(kAlertDialog, "^1") && shows(kAlertDialog, "^3"));
    EXPECT_TRUE(shows(kQuestionDialog, "^0") && shows(kQuestionDialog, "^1"));
    EXPECT_TRUE(shows(kAboutDialog, "^0")) << "the version";
    EXPECT_TRUE(shows(kGetFileDialog, "^0")) << "the prompt of the open dialog";
    EXPECT_TRUE(shows(kReplaceDialog, "^0") && shows(kReplaceDialog, "^1")) << "the file and its folder";
}

TEST_F(UiResources, ModuleWindowItemsHaveTheirRoles) {
    for (int16_t id : {kModuleWindow, kWideModuleWindow}) {
        std::vector<Item> items = ReadItems(id);
        // The highest item number used below is 24, and the lambda indexes without a bounds check,
        // so a shorter list has to stop the test here.
        ASSERT_GE(items.size(), 24u) << id;
        Rect dlog = DialogRect(id);
        // Item numbers count from 1, vector positions from 0.
        auto item = [&](int n) -> const Item & { return items[n - 1]; };
        EXPECT_EQ(item(1).type, kButtonItem) << id;
        EXPECT_EQ(item(2).type, kButtonItem) << id;
        EXPECT_EQ(item(4).type, picItem) << id;
        EXPECT_EQ(item(4).picture, kEmblemPict) << id;
        EXPECT_EQ(item(20).type, picItem) << id;
        EXPECT_EQ(item(20).picture, kToggleHiddenPict) << id << ": the list starts hidden";
        for (int n : {5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 22, 23, 24})
            EXPECT_EQ(item(n).type, statText) << id << " item " << n;
        for (int n : {5, 6, 7, 8, 9, 10, 11, 12, 14, 15, 16, 23})
            EXPECT_FALSE(item(n).text.empty()) << id << " item " << n << " is a label";
        EXPECT_TRUE(item(13).text.empty()) << id << ": no text, so the module frames it as a progress bar";
        EXPECT_TRUE(item(24).text.empty()) << id << ": the analysis's progress bar";
        EXPECT_NE(item(14).text.find('#'), std::string::npos) << id << ": the entry count goes in place of #";
        // The list's rows: from 145 in the window, up to the scroll bar.
        const Item &list = item(3);
        EXPECT_EQ(list.type, userItem) << id;
        EXPECT_EQ(list.r.top + kStrip, 145) << id;
        EXPECT_EQ(list.r.left, 0) << id;
        // The list leaves 16 pixels for the scroll bar, which reaches one pixel past the window's
        // edge. In a window 640 wide the list would end at 625 and the bar would cover 625 to 641.
        EXPECT_EQ(list.r.right, dlog.right - dlog.left + 1 - 16) << id;
        for (const Item &it : items)
            EXPECT_LE(it.r.right, dlog.right - dlog.left + 1) << id << " item " << it.number << " is outside";
    }
}

// Checks each item against the window height at which it must first appear or must already fit,
// with everything converted to window coordinates.
TEST_F(UiResources, ModuleWindowHeightsShowWhatEachStateNeeds) {
    for (int16_t id : {kModuleWindow, kWideModuleWindow}) {
        std::vector<Item> items = ReadItems(id);
        ASSERT_GE(items.size(), 24u) << id;
        // Returns a moved copy, so the stored rectangles stay as read and can be asked for
        // repeatedly.
        auto r = [&](int n) {
            Rect m = items[n - 1].r;
            OffsetRect(&m, 0, kStrip);
            return m;
        };
        // No journal: the window is item 2's top - 2 high, the template's own height
        // with the strip added; it shows the names, the open button and the analysis.
        const int compact = r(2).top - 2;
        Rect dlog = DialogRect(id);
        // Ties the template's height to item 2. With a template 60 high the compact window is 75,
        // so item 2 has to start at 77 in the window, stored as 62.
        EXPECT_EQ(dlog.bottom - dlog.top + kStrip, compact) << id;
        for (int n : {1, 4, 5, 6, 7, 17, 18, 19, 23, 24})
            EXPECT_LE(r(n).bottom, compact) << id << " item " << n << " is cut off without a journal";
        // Journal open, list hidden: the rest of the top area within 119.
        for (int n : {2, 8, 11, 12, 13, 14, 20, 22}) {
            // Together the two bounds keep these items in the band between the compact height and
            // 119: hidden without a journal, complete once one is open.
            EXPECT_GE(r(n).top, compact) << id << " item " << n << " shows without a journal";
            EXPECT_LE(r(n).bottom, kListHiddenHeight) << id << " item " << n << " is cut off with the list hidden";
        }
        // Column titles: in the header band, bold (their top is below 119).
        for (int n : {9, 10, 15, 16}) {
            // Titles have to start at 121 or lower down, clear of the rules drawn at 119 and 120,
            // and end by 142.
            EXPECT_GT(r(n).top, kListHiddenHeight + 1) << id << " item " << n;
            EXPECT_LE(r(n).bottom, kHeaderRuleBottom) << id << " item " << n;
        }
        // Nothing drawn overlaps: neither two items nor an item and the counter the
        // integration draws at {100, 370, 110, 470}.
        const Rect counter{100, 370, 110, 470};
        // Compares each pair once. User items are left out because the layout draws nothing for
        // them itself. The counter's rectangle is already in window coordinates, so items go
        // through r() before the comparison.
        for (size_t a = 0; a < items.size(); a++) {
            if (items[a].type == userItem) continue;
            EXPECT_FALSE(Overlap(r((int)a + 1), counter)) << id << " item " << a + 1 << " is under the counter";
            for (size_t b = a + 1; b < items.size(); b++) {
                if (items[b].type == userItem) continue;
                EXPECT_FALSE(Overlap(r((int)a + 1), r((int)b + 1))) << id << " items " << a + 1 << " and " << b + 1;
            }
        }
    }
}

// Ties two resources together: the column table the rows are drawn from and the wide window's
// template. Moving a column or resizing the window means changing both.
TEST_F(UiResources, WideWindowFitsTheListColumns) {
    std::vector<int16_t> col = Ofst();
    // kMinwidth, the last index used, is 10.
    ASSERT_GE(col.size(), 11u);
    Rect dlog = DialogRect(kWideModuleWindow);
    const int width = dlog.right - dlog.left;
    EXPECT_EQ(col[kListright], width + 1 - 16) << "the scroll bar's left edge";
    EXPECT_EQ(col[kMinwidth], width + 1);
    std::vector<Item> items = ReadItems(kWideModuleWindow);
    ASSERT_GE(items.size(), 24u);
    // Titles are drawn from left + 2, where the rows draw their texts.
    EXPECT_EQ(items[9 - 1].r.left + 2, col[kKindcol]);
    // The rows' texts in this column start 4 pixels in from the column's offset, and the title has
    // to line up with them.
    EXPECT_EQ(items[10 - 1].r.left + 2, col[kTablecol] + 4);
    EXPECT_EQ(items[16 - 1].r.left + 2, col[kValuescol] + 4);
    EXPECT_LE(items[10 - 1].r.right, col[kValuescol] - 63) << "the table column";
    // Leaves at least 40 pixels for the numbers, measured from the label's left edge. With the
    // column at 300 they end at 295, so the label may start no further right than 255.
    EXPECT_LE(items[15 - 1].r.left, col[kValuescol] - 5 - 40) << "record numbers end at valuescol - 5";
    EXPECT_LE(items[16 - 1].r.right, col[kUsercol] - 5) << "the values column";
}

// Measures the texts of both windows first, then draws the wide window into a picture for a person
// to look at.
TEST_F(UiResources, TextsFitTheirItemsAndTheWindowLooksLaidOut) {
    const int16_t kListSize = 11;   // size 9, drawn 11 pixels high
    // Opened before the measuring, since Width needs a current port.
    OpenCanvas(640, 260);
    for (int16_t id : {kModuleWindow, kWideModuleWindow}) {
        std::vector<Item> items = ReadItems(id);
        ASSERT_GE(items.size(), 24u) << id;
        for (const Item &it : items) {
            if (it.type != statText || it.text.empty()) continue;
            std::string text = it.text;
            size_t hash = text.find('#');
            // Measures with a six-digit count in place of the mark, so the label has to have room
            // for large journals.
            if (hash != std::string::npos) text.replace(hash, 1, "999999");
            // Column titles lie below 119 and are drawn bold, which is wider, so they are measured
            // bold too. The drawing further down applies the same rule.
            int16_t face = it.r.top + kStrip > kListHiddenHeight ? bold : normal;
            // The extra 2 is the left inset at which the text is drawn.
            EXPECT_LE(Width(text, kApplFont, kListSize, face) + 2, it.r.right - it.r.left)
                << id << " item " << it.number << " \"" << text << "\"";
            EXPECT_GE(it.r.bottom - it.r.top, 14) << id << " item " << it.number << " is lower than a line";
        }
        // Button titles, including those the module sets (open, close, stop, integrate).
        std::vector<std::string> titles = {items[0].text, items[1].text};
        // The module puts these strings on its buttons at run time, so each has to fit as well as
        // the template's own titles. Item 1's width is the measure for all of them, with 12 pixels
        // to spare.
        for (int16_t i = 1; i <= 6; i++) titles.push_back(Str(kButtonStrings, i));
        for (const std::string &t : titles)
            EXPECT_LE(Width(t, kSystemFont, 12, normal) + 12, items[0].r.right - items[0].r.left)
                << id << " \"" << t << "\"";
    }

    // The wide window as the module draws it with a journal open and the list shown.
    std::vector<Item> items = ReadItems(kWideModuleWindow);
    std::map<int, std::string> sample = {{17, "Inventory data"}, {18, "Inventory"}, {19, "Inventory 12.journal"}, {22, "57"}};
    for (const Item &it : items) {
        Rect m = it.r;
        OffsetRect(&m, 0, kStrip);
        if (it.type == kButtonItem) {
            std::string t = it.text;
            unsigned char title[256];
            // Builds a Pascal string, length byte first. An item's text length is itself stored in
            // one byte, so it fits.
            title[0] = (unsigned char)t.size();
            memcpy(title + 1, t.data(), t.size());
            NewControl(win, &m, title, true, 0, 0, 1, pushButProc, 0);
        } else if (it.type == picItem) {
            // Goes through the port's bitsProc, so key pixels come out in the face colour.
            if (PicHandle p = GetPicture(it.picture)) DrawPicture(p, &m);
        } else if (it.type == statText) {
            // Asking count first keeps operator[] from adding an empty entry, which would replace
            // the item's own text.
            std::string t = sample.count(it.number) ? sample[it.number] : it.text;
            if (it.number == 23 || it.number == 24) continue;   // only while analysing
            size_t hash = t.find('#');
            if (hash != std::string::npos) t.replace(hash, 1, "1234");
            EraseRect(&m);
            // An item still without text at this point is a progress bar, such as item 13, and
            // gets a frame.
            if (t.empty()) {
                FrameRect(&m);
                continue;
            }
            TextFont(kApplFont);
            TextSize(kListSize);
            TextFace(m.top > kListHiddenHeight ? bold : normal);
            // The baseline sits 3 pixels above the item's bottom, leaving room for descenders.
            MoveTo(m.left + 2, m.bottom - 3);
            DrawText(t.data(), 0, (int16_t)t.size());
            TextFace(normal);
        }
    }
    // The double rules above and below the column titles.
    for (int y : {119, 120, 142, 144}) {
        MoveTo(0, (int16_t)y);
        LineTo(641, (int16_t)y);
    }
    // Comes after the items and rules, and before the picture is saved, so the buttons are in it.
    DrawControls(win);
    Save("module_window.png");
    // The emblem sits on the face colour: its corner is key, drawn as face.
    Rect emblem = items[4 - 1].r;
    EXPECT_EQ(Pixel(emblem.left, emblem.top + kStrip), kFace & 0x00FFFFFF);
}

// Checks the menus as stored, then inserts the command menu to see that its keys lead to the right
// items.
TEST_F(UiResources, MenusCarryTheCommandsWithTheirKeys) {
    MenuHandle about = GetMenu(kAboutMenu);
    ASSERT_NE(about, 0u);
    ASSERT_GE(CountMenuItems(about), 1);
    EXPECT_TRUE(IsItemEnabled(about, 1)) << "the about box";
    EXPECT_EQ(GetItemCmd(about, 1), 0);

    MenuHandle m = GetMenu(kCommandMenu);
    ASSERT_NE(m, 0u);
    ASSERT_EQ(CountMenuItems(m), 8);
    struct Row {
        int16_t item;
        char key;
        bool enabled;   // with no journal open, as the module starts
    };
    // A key of 0 stands for a separator. Just opening and quitting are enabled at the start.
    const Row rows[] = {{1, 'O', true},  {2, 0, false},  {3, 'L', false}, {4, 'F', false},
                        {5, 'G', false}, {6, 'E', false}, {7, 0, false},  {8, 'Q', true}};
    for (const Row &r : rows) {
        EXPECT_EQ(GetItemCmd(m, r.item), r.key) << "item " << r.item;
        EXPECT_EQ(IsItemEnabled(m, r.item), r.enabled) << "item " << r.item;
        unsigned char t[256];
        GetMenuItemText(m, r.item, t);
        // Compares two conditions, so it fails both for a command without a key and for a
        // separator that has one.
        EXPECT_EQ(PStr(t) == "-", r.key == 0) << "items without a command are separators";
    }
    unsigned char t[256];
    GetMenuItemText(m, 1, t);
    // The menu text and the button string are kept in step: items 1 and 3 use the strings with the
    // same index.
    EXPECT_EQ(PStr(t), Str(kButtonStrings, 1)) << "item 1 starts as the open command";
    GetMenuItemText(m, 3, t);
    EXPECT_EQ(PStr(t), Str(kButtonStrings, 3)) << "item 3 starts as show list";

    // MenuKey looks through the menus in the menu bar, so the menu has to be inserted first.
    InsertMenu(m, 0);
    // The result packs the menu id in the high 16 bits and the item number in the low 16. The
    // lower-case letter has to find the key stored as a capital.
    EXPECT_EQ(MenuKey('q'), (kCommandMenu << 16) | 8);
    EXPECT_EQ(MenuKey('O'), (kCommandMenu << 16) | 1);
    EXPECT_EQ(MenuKey('e'), 0) << "export is disabled without a journal";
    // The same key is tried again after enabling, which shows that the 0 above came from the
    // disabled state and not from a missing key.
    EnableItem(m, 6);
    EXPECT_EQ(MenuKey('e'), (kCommandMenu << 16) | 6);
    // The menu bar outlasts the test, so the menu is taken out again.
    DeleteMenu(kCommandMenu);

    Handle mdef = Get1Resource(FOURCC('M', 'D', 'E', 'F'), 256);
    ASSERT_NE(mdef, 0u) << "the strip writes its size and font into it";
    EXPECT_GE(GetHandleSize(mdef), 16);
}

// Draws each picture twice: once at its size, where its pixels are checked, and once enlarged for
// the saved image. The pixels are kept so that pictures can be compared with one another at the
// end.
TEST_F(UiResources, PicturesAreDrawnAtTheirSizeOnTheFaceColour) {
    struct Pic {
        int16_t id;
        int width, height;
        bool colour;
    };
    const Pic pics[] = {
        {kToggleHiddenPict, 16, 15, true}, {kToggleShownPict, 16, 15, true}, {kEmblemPict, 32, 32, true},
        {kColourIconBase + 1, 16, 15, true}, {kColourIconBase + 2, 16, 15, true}, {kColourIconBase + 3, 16, 15, true},
        {kColourIconBase + 5, 16, 15, true}, {kColourIconBase + 6, 16, 15, true},
        {kMonoIconBase + 1, 16, 15, false}, {kMonoIconBase + 2, 16, 15, false}, {kMonoIconBase + 3, 16, 15, false},
        {kMonoIconBase + 5, 16, 15, false}, {kMonoIconBase + 6, 16, 15, false},
    };
    OpenCanvas(1000, 200);
    // Pixels by picture id, row by row from the top left, so two pictures of one size can be
    // compared as vectors.
    std::map<int16_t, std::vector<uint32_t>> drawn;
    int x = 10;
    for (const Pic &p : pics) {
        PicHandle h = GetPicture(p.id);
        ASSERT_NE(h, 0u) << p.id;
        Rect f;
        ASSERT_TRUE(GetPictureFrame(h, &f)) << p.id;
        EXPECT_EQ(f.right - f.left, p.width) << p.id;
        EXPECT_EQ(f.bottom - f.top, p.height) << p.id;
        uint16_t kind;
        memcpy(&kind, (const uint8_t *)HDeref(h) + 16, 2);
        EXPECT_EQ(kind, p.colour ? 3 : 1) << p.id << ": 32-bit for colour screens, 1-bit for the others";

        // At its size, on the face colour (colour) or on white (monochrome rows).
        if (!p.colour) {
            // Monochrome pictures are judged against white, so white has to be the background
            // before the erase.
            RGBColor white{0xFFFF, 0xFFFF, 0xFFFF};
            RGBBackColor(&white);
        }
        Rect at{10, (int16_t)x, (int16_t)(10 + p.height), (int16_t)(x + p.width)};
        // Gives pixels the picture leaves untouched a known colour; the counts below rely on it.
        EraseRect(&at);
        DrawPicture(h, &at);
        EXPECT_EQ(QDError(), noErr) << p.id;
        std::vector<uint32_t> px;
        int shown = 0;
        for (int v = at.top; v < at.bottom; v++)
            for (int u = at.left; u < at.right; u++) {
                uint32_t c = Pixel(u, v);
                px.push_back(c);
                EXPECT_NE(c, kKey) << p.id << " at " << u - x << "," << v - 10 << ": the key shows";
                // Counts pixels that differ from the background. A 16 by 15 icon has 240 in total
                // and needs at least 17 that differ.
                if (c != (p.colour ? kFace : 0xFFFFFFu)) shown++;
            }
        EXPECT_GT(shown, 16) << p.id << " shows hardly anything";
        if (p.colour) {
            // Face-coloured pixels show that the transparent area is there and was replaced.
            EXPECT_NE(std::count(px.begin(), px.end(), kFace), 0) << p.id << ": no key, so the face never shows";
        }
        drawn[p.id] = px;
        // Enlarged, for the look.
        Rect big{40, (int16_t)x, (int16_t)(40 + p.height * 3), (int16_t)(x + p.width * 3)};
        // Drawn after the pixels are read: the 32-pixel emblem ends at row 42, two rows into its
        // enlarged copy, which starts at 40.
        DrawPicture(h, &big);
        // Undoes the white background of a monochrome picture before the next one is drawn.
        SetFace();
        // Steps past the enlarged copy and a gap of 8: 56 for an icon, 104 for the emblem. The
        // thirteen pictures end at x = 786, inside the 1000-pixel canvas.
        x += p.width * 3 + 8;
    }
    Save("pictures.png");
    // Icons that stand for different things must look different.
    auto icons = [](int16_t base) {
        std::vector<int16_t> ids;
        // The kinds skip 4, matching the ids in the table above.
        for (int kind : {1, 2, 3, 5, 6}) ids.push_back((int16_t)(base + kind));
        return ids;
    };
    for (auto set :
         {icons(kColourIconBase), icons(kMonoIconBase), std::vector<int16_t>{kToggleHiddenPict, kToggleShownPict}})
        for (size_t a = 0; a < set.size(); a++)
            for (size_t b = a + 1; b < set.size(); b++)
                EXPECT_NE(drawn[set[a]], drawn[set[b]]) << set[a] << " and " << set[b] << " look the same";
    // Items 4 and 20 hold their pictures at their size, not scaled.
    for (int16_t id : {kModuleWindow, kWideModuleWindow}) {
        std::vector<Item> items = ReadItems(id);
        ASSERT_GE(items.size(), 20u);
        for (int n : {4, 20}) {
            Rect f;
            ASSERT_TRUE(GetPictureFrame(GetPicture(items[n - 1].picture), &f));
            // DrawPicture scales to the rectangle it is given, so an item of another size would
            // distort its picture.
            EXPECT_EQ(items[n - 1].r.right - items[n - 1].r.left, f.right - f.left) << id << " item " << n;
            EXPECT_EQ(items[n - 1].r.bottom - items[n - 1].r.top, f.bottom - f.top) << id << " item " << n;
        }
    }
}

TEST_F(UiResources, PatternList256IsSolidThenGrey) {
    Handle h = Get1Resource(FOURCC('P', 'A', 'T', '#'), 256);
    ASSERT_NE(h, 0u);
    uint16_t count;
    memcpy(&count, HDeref(h), 2);
    ASSERT_GE(count, 2);
    Pattern p;
    // Pattern indices count from 1. The first has every bit set, which is solid.
    GetIndPattern(&p, 256, 1);
    for (uint8_t b : p.pat) EXPECT_EQ(b, 0xFF);
    GetIndPattern(&p, 256, 2);
    int bits = 0;
    for (uint8_t b : p.pat)
        for (int i = 0; i < 8; i++) bits += (b >> i) & 1;
    // A pattern has 8 bytes, 64 bits in all. Between 9 and 55 set bits pass, so an even half-tone
    // with 32 does.
    EXPECT_GT(bits, 8) << "grey, not white";
    EXPECT_LT(bits, 56) << "grey, not black";
}

// Needs neither the backend nor the resource file, so it stands outside the fixture and reads the
// help folder of the source tree.
TEST(HelpFile, TopicTableNamesAnchorsOfTheHelpDocument) {
    const std::string folder = std::string(ZY_SOURCE_DIR) + "/resources/help";
    std::ifstream table(folder + "/topics.txt");
    ASSERT_TRUE(table.good()) << folder << "/topics.txt";
    std::map<long, std::pair<std::string, std::string>> topics;   // number -> file, anchor
    std::string line;
    while (std::getline(table, line)) {
        // Blank lines and lines starting with # are comments in the table.
        if (line.empty() || line[0] == '#') continue;
        std::istringstream in(line);
        long number;
        std::string target;
        // Each remaining line needs a number and a target separated by white space; further words
        // on the line are ignored.
        ASSERT_TRUE(in >> number >> target) << line;
        size_t hash = target.find('#');
        ASSERT_NE(hash, std::string::npos) << line;
        // Checked before the assignment, which would silently replace the earlier entry.
        EXPECT_EQ(topics.count(number), 0u) << "topic " << number << " twice";
        // Splits at the first #: a target page.html#open gives the file page.html and the anchor
        // open.
        topics[number] = {target.substr(0, hash), target.substr(hash + 1)};
    }
    // F1 opens 1004; the contents (0) and every command have their topic.
    for (long n : {0L, 1004L, 1101L, 1102L, 1103L, 1104L, 1105L, 1106L, 1107L, 1108L})
        EXPECT_EQ(topics.count(n), 1u) << "topic " << n;
    for (const auto &t : topics) {
        std::ifstream f(folder + "/" + t.second.first);
        ASSERT_TRUE(f.good()) << t.second.first;
        std::string html((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        // Searches for the literal text id="...", so an anchor written with single quotes or as a
        // name attribute does not count.
        EXPECT_NE(html.find("id=\"" + t.second.second + "\""), std::string::npos)
            << "topic " << t.first << ": no anchor " << t.second.second;
    }
}

}  // namespace
