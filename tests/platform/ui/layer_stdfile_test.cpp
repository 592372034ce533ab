// The file dialogs between the file system's UTF-8 names and the module's
// Windows-1252: what the get-file dialog offers, what a click or a typed name hands
// back, and that the name handed back opens the very file that was offered.
#include "support/ui_test_util.h"
#include "zp_backend.h"
#include "zp_dialogs.h"
#include "zp_files.h"
#include "zp_stdfile.h"

#include "support/temp_dir.h"

#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

const OSType kJournal = FOURCC('Z', 'L', 'O', 'G');

struct Seen {
    std::string name;
    OSType type;
};
std::vector<Seen> g_seen;

bool Record(const FileCatalogInfo *info) {
    if (!info->isFolder) g_seen.push_back(Seen{std::string((const char *)info->name + 1, info->name[0]), info->fileType});
    return false;
}

// Clicks row g_row of the file list once the dialog is up, then confirms with Return.
int16_t g_row = -1;
int16_t ClickRowHook(int16_t item, DialogPtr d) {
    if (item == -1 && g_row >= 0) {
        int16_t type;
        void *h;
        Rect box;
        GetDialogItem(d, 3, &type, &h, &box);
        SetPortWindowPort(d);
        Point p{(int16_t)(box.top + g_row * 16 + 8), (int16_t)(box.left + 30)};
        LocalToGlobal(&p);
        Gesture({p});
        InjectKey(kReturnChar, kKeyReturn, 0);
    }
    return item;
}

std::string Counted(const unsigned char *s) { return std::string((const char *)s + 1, s[0]); }

class StdFileNames : public UiFixture {
protected:
    zytest::TempDir temp{"zy-ui-stdfile"};   // removed after TearDown
    const std::string dir = temp.path;
    int16_t vref = 0;
    void SetUp() override {
        UiFixture::SetUp();
        vref = VolumeForFolder(dir.c_str());
        SetStandardFileFolder(vref);
        g_seen.clear();
        g_row = -1;
    }
    void TearDown() override {
        SetStandardFileFolder(0);
        UiFixture::TearDown();
    }
    void Make(const std::string &utf8Name, const std::string &content) {
        FILE *f = fopen((dir + "/" + utf8Name).c_str(), "w");
        ASSERT_NE(f, nullptr) << utf8Name;
        fputs(content.c_str(), f);
        fclose(f);
    }
    // The contents of the file a reply names, read through the layer.
    std::string Contents(const SFReply &reply) {
        int16_t ref = 0;
        if (FSOpen(reply.fName, reply.vRefNum, &ref) != noErr) return "(cannot open)";
        char buf[64];
        int32_t n = sizeof buf;
        FSRead(ref, &n, buf);
        FSClose(ref);
        return std::string(buf, (size_t)n);
    }
};

TEST_F(StdFileNames, GetFileOffersExactNamesOnlyAndHandsThemBackInTheModulesSet) {
    const std::string longAccented = [] {
        std::string s;
        for (int i = 0; i < 40; i++) s += "\xC3\xA9";   // 40 characters, 80 bytes on disk
        return s + ".journal";
    }();
    struct Case {
        std::string onDisk;   // UTF-8
        bool offered;
        std::string module;   // Windows-1252, when offered
    } cases[] = {
        {"\xC3\xA9t\xC3\xA9.journal", true, "\xE9t\xE9.journal"},
        {"\xE2\x82\xAC" "5.journal", true, "\x80" "5.journal"},          // the euro sign has a byte of its own
        {"\xC2\x81u.journal", true, "\x81u.journal"},                     // undefined byte, kept as its control
        {"?x.journal", true, "?x.journal"},
        {"\xC5\x81x.journal", false, ""},                                 // its '?' form names the file above
        {"\xE6\x97\xA5.journal", false, ""},                              // no 8-bit form at all
        {"bad\xFF.journal", false, ""},                                   // not UTF-8
        {longAccented, true, std::string(40, '\xE9') + ".journal"},     // 48 characters for the module
        {std::string(60, 'a') + ".journal", false, ""},                   // 68: more than a reply holds
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) Make(cases[i].onDisk, "file " + std::to_string(i));

    // What is offered, with its type read under its module name.
    InjectKey(kEscapeChar, kKeyEscape, 0);
    SFReply reply;
    CustomGetFile(Point{100, 100}, nullptr, Record, 1, &kJournal, nullptr, &reply, 0, nullptr);
    EXPECT_FALSE(reply.good);
    std::vector<std::string> offered, expected;
    for (const Seen &s : g_seen) {
        offered.push_back(s.name);
        EXPECT_EQ(s.type, kJournal) << s.name;
    }
    std::vector<std::string> listOrder;   // rows follow the names on disk, greyed ones too
    for (const Case &c : cases) listOrder.push_back(c.onDisk);
    std::sort(listOrder.begin(), listOrder.end());
    for (const Case &c : cases)
        if (c.offered) expected.push_back(c.module);
    std::sort(offered.begin(), offered.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(offered, expected);

    // A click on each row, and the same name typed, give the module's name, and that
    // name opens the file that was shown.
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
        const Case &c = cases[i];
        if (!c.offered) continue;
        SCOPED_TRACE(c.module);
        ClearInjectedInput();
        g_row = (int16_t)(std::find(listOrder.begin(), listOrder.end(), c.onDisk) - listOrder.begin());
        CustomGetFile(Point{100, 100}, nullptr, nullptr, 1, &kJournal, ClickRowHook, &reply, 0, nullptr);
        ASSERT_TRUE(reply.good);
        EXPECT_EQ(Counted(reply.fName), c.module);
        EXPECT_EQ(reply.fType, kJournal);
        EXPECT_EQ(Contents(reply), "file " + std::to_string(i));

        ClearInjectedInput();
        g_row = -1;
        for (unsigned char ch : c.module) InjectKey(ch, 0, 0);
        InjectKey(kReturnChar, kKeyReturn, 0);
        CustomGetFile(Point{100, 100}, nullptr, nullptr, 1, &kJournal, nullptr, &reply, 0, nullptr);
        ASSERT_TRUE(reply.good);
        EXPECT_EQ(Counted(reply.fName), c.module);
        EXPECT_EQ(Contents(reply), "file " + std::to_string(i));
    }

    // A typed name of no file opens nothing.
    ClearInjectedInput();
    for (char ch : std::string("none.journal")) InjectKey((unsigned char)ch, 0, 0);
    InjectKey(kReturnChar, kKeyReturn, 0);
    InjectKey(kEscapeChar, kKeyEscape, 0);
    CustomGetFile(Point{100, 100}, nullptr, nullptr, 1, &kJournal, nullptr, &reply, 0, nullptr);
    EXPECT_FALSE(reply.good);
}

// What the folder line (item 4) said at each step of the dialog, and a picture of the
// dialog once Return was refused.
std::vector<std::string> g_lines;
std::string g_picture;
int g_rowInk[3];   // the darkest red level in the text of rows 0 to 2, once the list was clicked

// The darkest red level in the text part of a row of the list (local to the dialog).
int RowInk(DialogPtr d, int16_t row) {
    int16_t type;
    void *h;
    Rect box;
    GetDialogItem(d, 3, &type, &h, &box);
    SetPortWindowPort(d);
    int darkest = 255;
    for (int v = box.top + row * 16 + 2; v < box.top + row * 16 + 14; v++)
        for (int x = box.left + 4; x < box.left + 120; x++) darkest = std::min<int>(darkest, (int)(LocalPixel(x, v) >> 16));
    return darkest;
}

int16_t NoteLineHook(int16_t item, DialogPtr d) {
    item = ClickRowHook(item, d);
    if (item == -1) {
        InjectKey(kEscapeChar, kKeyEscape, 0);   // once Return did not close it
        return item;
    }
    if (item == 3)
        for (int16_t row = 0; row < 3; row++) g_rowInk[row] = RowInk(d, row);
    unsigned char text[256];
    GetDialogItemText(d, 4, text);
    g_lines.push_back(Counted(text));
    if (item == 2 && !g_picture.empty()) SaveScreenshot(g_picture.c_str());
    return item;
}

// Files of an offered type whose names cannot be handed back (64 characters or more,
// or none in Windows-1252) are listed greyed, in their place among the others; a
// click on one, and Return, say in the dialog why it cannot be chosen and leave the
// dialog open; a name of 63 characters is chosen as before. Invisible files and other
// types stay out of the list, whatever their names.
TEST_F(StdFileNames, NamesThatCannotBeChosenAreListedGreyedAndSayWhy) {
    const std::string name63 = std::string(55, 'm') + ".journal", name64 = std::string(56, 'n') + ".journal";
    const std::string tooLong = "Name of 64 characters or more: rename the file to choose it.";
    Make(name63, "63");
    Make(name64, "64");
    Make("\xE6\x97\xA5.journal", "cjk");
    Make(std::string(70, 'z') + ".txt", "other type");
    Make("." + std::string(70, 'h') + ".journal", "invisible");
    struct Case {
        int16_t row;
        bool chosen;
        std::string says;   // in the folder line after the click ("" : the folder)
    } cases[] = {
        {1, false, tooLong},
        {2, false, "Name with unusable characters: rename the file to choose it."},
        {0, true, ""},
        {3, false, ""},   // no fourth row: nothing is selected, nothing said
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.row);
        ClearInjectedInput();
        g_row = c.row;
        g_lines.clear();
        g_picture = c.row == 1 ? TestOutputDir() + "/stdfile_refused_name.png" : "";
        SFReply reply;
        CustomGetFile(Point{100, 100}, nullptr, nullptr, 1, &kJournal, NoteLineHook, &reply, 0, nullptr);
        EXPECT_EQ(reply.good, c.chosen);
        ASSERT_FALSE(g_lines.empty());
        if (c.chosen) {
            EXPECT_EQ(Counted(reply.fName), name63);
            EXPECT_EQ(Contents(reply), "63");
            continue;
        }
        for (const std::string &line : g_lines) EXPECT_EQ(line, c.says.empty() ? dir : c.says);
        if (c.row == 2) {
            // The list was drawn when the dialog came up and stays drawn: the name that
            // can be chosen in black, the other two greyed (the selected one inverted).
            EXPECT_LT(g_rowInk[0], 0x40);
            EXPECT_GT(g_rowInk[1], 0x60);
            EXPECT_LT(g_rowInk[1], 0xB0);
        }
    }
    EXPECT_TRUE(std::filesystem::exists(TestOutputDir() + "/stdfile_refused_name.png"));

    // Typed, such a name is refused the same way.
    ClearInjectedInput();
    g_row = -1;
    g_lines.clear();
    g_picture.clear();
    for (char ch : name64) InjectKey((unsigned char)ch, 0, 0);
    InjectKey(kReturnChar, kKeyReturn, 0);
    SFReply reply;
    CustomGetFile(Point{100, 100}, nullptr, nullptr, 1, &kJournal, NoteLineHook, &reply, 0, nullptr);
    EXPECT_FALSE(reply.good);
    ASSERT_FALSE(g_lines.empty());
    EXPECT_EQ(g_lines.back(), tooLong);

    // Only the file that can be handed back reaches the caller's filter.
    g_seen.clear();
    ClearInjectedInput();
    InjectKey(kEscapeChar, kKeyEscape, 0);
    CustomGetFile(Point{100, 100}, nullptr, Record, 1, &kJournal, nullptr, &reply, 0, nullptr);
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].name, name63);
}

// Clicks row 1 and confirms, then row 0 and confirms: with folders listed, row 1 is
// the folder and row 0 then the file inside it.
int16_t TwoRowsHook(int16_t item, DialogPtr d) {
    if (item == -1) {
        const int16_t rows[] = {1, 0};
        for (int16_t row : rows) {
            g_row = row;
            ClickRowHook(-1, d);
        }
        InjectKey(kEscapeChar, kKeyEscape, 0);
    }
    return item;
}

TEST_F(StdFileNames, NextTypesDecideOnFoldersAndFilesOfUnknownType) {
    Make("a.journal", "");
    Make("notes", "");   // no extension, no attribute: type '????'
    ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0700), 0);
    Make("sub/in.journal", "");
    struct Case {
        int16_t showFolders, exact;
        const char *chosen;    // by the two clicks
        bool notesOpens;       // typed
    } cases[] = {
        {1, 1, "in.journal", false},
        {0, 1, "a.journal", false},
        {1, 0, "notes", true},        // listed now, before the folder
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.showFolders) + "/" + std::to_string(c.exact));
        ClearInjectedInput();
        SetStandardFileFolder(vref);
        SetNextFileTypes(c.showFolders, c.exact, 1, &kJournal);
        SFReply reply;
        CustomGetFile(Point{100, 100}, nullptr, nullptr, -1, nullptr, TwoRowsHook, &reply, 0, nullptr);
        ASSERT_TRUE(reply.good);
        EXPECT_EQ(Counted(reply.fName), c.chosen);

        ClearInjectedInput();
        for (char ch : std::string("notes")) InjectKey((unsigned char)ch, 0, 0);
        InjectKey(kReturnChar, kKeyReturn, 0);
        InjectKey(kEscapeChar, kKeyEscape, 0);
        SetNextFileTypes(c.showFolders, c.exact, 1, &kJournal);
        CustomGetFile(Point{100, 100}, nullptr, nullptr, -1, nullptr, nullptr, &reply, 0, nullptr);
        EXPECT_EQ(reply.good, c.notesOpens);
    }
}

TEST_F(StdFileNames, PutFileFindsAndNamesFilesInTheModulesSet) {
    Make("\xC3\xA9t\xC3\xA9.txt", "old");
    struct Case {
        std::string typed;   // Windows-1252
        bool exists;
    } cases[] = {{"\xE9t\xE9.txt", true}, {"\xE0 faire.txt", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        ClearInjectedInput();
        for (unsigned char ch : c.typed) InjectKey(ch, 0, 0);
        InjectKey(kReturnChar, kKeyReturn, 0);
        if (c.exists) InjectKey(kReturnChar, kKeyReturn, 0);   // replace it
        SFReply reply;
        CustomPutFile(Point{100, 100}, (const unsigned char *)"\x05Save:", nullptr, nullptr, &reply, 0, nullptr);
        ASSERT_TRUE(reply.good);
        EXPECT_EQ(reply.replacing, c.exists);
        EXPECT_EQ(Counted(reply.fName), c.typed);
        if (!c.exists) {
            ASSERT_EQ(Create(reply.fName, reply.vRefNum, FOURCC('Z', 'y', '0', '6'), FOURCC('T', 'E', 'X', 'T')), noErr);
            EXPECT_EQ(access((dir + "/\xC3\xA0 faire.txt").c_str(), F_OK), 0);
        }
    }
}

}  // namespace

namespace {

// Confirms with Return, then cancels with Escape should Return not close the dialog
// (nothing was selected): a dialog without a choice never waits.
int16_t ReturnHook(int16_t item, DialogPtr) {
    if (item == -1) {
        InjectKey(kReturnChar, kKeyReturn, 0);
        InjectKey(kEscapeChar, kKeyEscape, 0);
    }
    return item;
}

}  // namespace

// Every get-file dialog lists names in natural order: a run of digits counts as its
// number (b.2 before b.10, b.2 before b.02 of the same value), everything else by its
// bytes (capitals first). Each row is clicked and confirmed in turn: the reply names
// the file the row showed.
TEST_F(StdFileNames, NamesAreListedInNaturalOrder) {
    const std::vector<std::string> expected = {"V2",        "b.1.zyib", "b.2.zyib", "b.02.zyib", "b.10.zyib",
                                               "b.zyib",    "v9",       "v10",      "v100"};
    std::vector<std::string> made = expected;
    std::reverse(made.begin(), made.end());
    for (const std::string &name : made) Make(name, name);
    std::vector<std::string> listed;
    for (int16_t row = 0; row < (int16_t)expected.size(); row++) {
        ClearInjectedInput();
        g_row = row;
        SFReply reply;
        CustomGetFile(Point{100, 100}, nullptr, nullptr, -1, nullptr, ClickRowHook, &reply, 0, nullptr);
        ASSERT_TRUE(reply.good) << row;
        listed.push_back(Counted(reply.fName));
        EXPECT_EQ(Contents(reply), listed.back());
    }
    EXPECT_EQ(listed, expected);
}

// SetNextFileSelection: the next get-file dialog opens in the folder given, whatever
// the start folder is, with the file named selected (Return opens it), scrolled into
// view; a name the list does not offer (no such file, a folder, one of another type,
// one that cannot be handed back) selects nothing. The dialog after it is as before.
TEST_F(StdFileNames, NextSelectionOpensInItsFolderWithTheFileSelected) {
    const std::string media = dir + "/media";
    ASSERT_EQ(mkdir(media.c_str(), 0700), 0);
    for (int i = 1; i <= 20; i++) Make("media/b." + std::to_string(i) + ".zyib", "volume " + std::to_string(i));
    Make("media/notes.txt", "notes");
    Make("media/" + std::string(60, 'c') + ".zyib", "too long");
    ASSERT_EQ(mkdir((media + "/b.21.zyib").c_str(), 0700), 0);
    Make("here.zyib", "start folder");
    const OSType backup = FOURCC('Z', 'y', 'i', 'b');
    const int16_t mediaRef = VolumeForFolder(media.c_str());
    struct Case {
        std::string name;
        const char *opened;   // nullptr: nothing selected, the dialog cancelled
    } cases[] = {
        {"b.3.zyib", "volume 3"},
        {"b.18.zyib", "volume 18"},   // below the rows first shown
        {"b.22.zyib", nullptr},
        {"b.21.zyib", nullptr},       // a folder
        {"notes.txt", nullptr},       // not of the type offered
        {std::string(60, 'c') + ".zyib", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ClearInjectedInput();
        unsigned char name[256];
        name[0] = (unsigned char)c.name.size();
        memcpy(name + 1, c.name.data(), c.name.size());
        SetNextFileSelection(mediaRef, name);
        g_seen.clear();
        SFReply reply;
        CustomGetFile(Point{100, 100}, nullptr, Record, 1, &backup, ReturnHook, &reply, 0, nullptr);
        // The dialog looked at the media folder: the 20 volumes and the notes (which the
        // type list then leaves out) reach the filter.
        EXPECT_EQ(g_seen.size(), 21u);
        EXPECT_EQ(reply.good, c.opened != nullptr);
        if (c.opened) {
            EXPECT_EQ(Counted(reply.fName), c.name);
            EXPECT_EQ(reply.vRefNum, mediaRef);
            EXPECT_EQ(Contents(reply), c.opened);
        }
    }
    // Asked once only: the next dialog opens in the start folder and selects nothing.
    ClearInjectedInput();
    g_seen.clear();
    SFReply reply;
    CustomGetFile(Point{100, 100}, nullptr, Record, 1, &backup, ReturnHook, &reply, 0, nullptr);
    EXPECT_FALSE(reply.good);
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].name, "here.zyib");
}
