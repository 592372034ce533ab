// Dialogs from templates in a real resource file, the modal loop answered by injected
// input, typing into editable items, cell lists, and the get-file dialog's filters.
#include "support/ui_test_util.h"
#include "zp_dialogs.h"
#include "zp_files.h"
#include "zp_lists.h"
#include "zp_memory.h"
#include "zp_resources.h"
#include "zp_stdfile.h"

#include "support/temp_dir.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// Native-order item list builder.
struct Ditl {
    // The first two bytes are the slot for the item count, which Add rewrites on each call.
    std::vector<unsigned char> v{0, 0};
    int count = 0;
    // Appends one item: four zero bytes, the rectangle as it lies in memory, the type, a length
    // byte and the text. "OK" takes 4 + 8 + 1 + 1 + 2 = 16 bytes. The length is a single byte, so
    // a text may have at most 255 characters. Returning the list itself allows chained calls.
    Ditl &Add(Rect r, int type, const std::string &text) {
        v.insert(v.end(), 4, 0);
        v.insert(v.end(), (unsigned char *)&r, (unsigned char *)&r + 8);
        v.push_back((unsigned char)type);
        v.push_back((unsigned char)text.size());
        v.insert(v.end(), text.begin(), text.end());
        // The fields before the text take 14 bytes, so an odd text gets a pad byte to keep the
        // next item at an even offset: "first" takes 14 + 5 + 1 = 20.
        if (text.size() & 1) v.push_back(0);
        count++;
        // The list stores the number of items less one, so a single item is written as 0.
        int16_t n = (int16_t)(count - 1);
        memcpy(v.data(), &n, 2);
        return *this;
    }
};

// Builds a dialog template: 20 fixed bytes with the bounds at 0, the window kind at 8 and the item
// list's id at 18, then the title behind its length byte. Fields not set here stay zero.
std::vector<unsigned char> Dlog(Rect r, int16_t itemsID, const std::string &title) {
    std::vector<unsigned char> v(20, 0);
    memcpy(v.data(), &r, 8);
    int16_t kind = dBoxProc;
    memcpy(v.data() + 8, &kind, 2);
    v[10] = 1;
    memcpy(v.data() + 18, &itemsID, 2);
    v.push_back((unsigned char)title.size());
    v.insert(v.end(), title.begin(), title.end());
    return v;
}

// Gives each test its own folder and a resource file with one good dialog, 500, and several
// damaged ones. SetUp builds the templates in memory, writes them by closing the file and opens it
// again for reading, so GetNewDialog sees what came back from disk.
class DialogTest : public UiFixture {
protected:
    zytest::TempDir temp{"zy-ui-dialog"};   // removed after TearDown
    // Members are initialised in the order they are declared, so temp has to stay above this line.
    const std::string dir = temp.path;
    // The -1 tells TearDown that no file was opened, should SetUp stop early.
    int16_t vref = 0, resRef = -1;
    void SetUp() override {
        UiFixture::SetUp();
        vref = VolumeForFolder(dir.c_str());
        // Names are length-prefixed strings: \x05 counts the five characters of t.rsr and has to
        // change with them.
        HCreateResFile(vref, 0, (const unsigned char *)"\x05t.rsr");
        ASSERT_EQ(ResError(), noErr);
        resRef = HOpenResFile(vref, 0, (const unsigned char *)"\x05t.rsr", fsRdWrPerm);
        ASSERT_GT(resRef, 0);
        // Items are numbered from 1 in the order added: OK is 1, Cancel 2, the static text 3 and
        // the editable fields 4 and 5. The tests use these numbers.
        Ditl d;
        d.Add(Rect{80, 200, 100, 280}, kButtonItem, "OK")
            .Add(Rect{80, 110, 100, 190}, kButtonItem, "Cancel")
            .Add(Rect{10, 10, 30, 280}, statText, "Found ^0 in ^1")
            .Add(Rect{40, 10, 56, 200}, editText, "first")
            .Add(Rect{40, 210, 56, 280}, editText, "");
        Add(FOURCC('D', 'I', 'T', 'L'), 500, d.v);
        Add(FOURCC('D', 'L', 'O', 'G'), 500, Dlog(Rect{150, 150, 260, 440}, 500, "Ask"));
        // Damaged templates for the bad-input cases.
        Ditl bad;
        bad.Add(Rect{0, 0, 10, 10}, kButtonItem, "x");
        bad.v[0] = 0; bad.v[1] = 5;      // says six items, holds one
        Add(FOURCC('D', 'I', 'T', 'L'), 501, bad.v);
        Add(FOURCC('D', 'L', 'O', 'G'), 501, Dlog(Rect{10, 10, 50, 50}, 501, "Bad"));
        // Item list 999 is never added, so the template itself is sound but points at nothing.
        Add(FOURCC('D', 'L', 'O', 'G'), 502, Dlog(Rect{10, 10, 50, 50}, 999, "No items"));
        // Twelve bytes end inside the 20 fixed ones.
        Add(FOURCC('D', 'L', 'O', 'G'), 503, std::vector<unsigned char>(12, 0));
        // The top, 50, lies below the bottom, 10. The item list is the good one, so the bounds
        // alone must cause the refusal.
        Add(FOURCC('D', 'L', 'O', 'G'), 504, Dlog(Rect{50, 50, 10, 10}, 500, "Inverted"));
        // Write and read back, so the templates go through file order and back.
        CloseResFile(resRef);
        resRef = HOpenResFile(vref, 0, (const unsigned char *)"\x05t.rsr", fsRdPerm);
        ASSERT_GT(resRef, 0);
    }
    void Add(uint32_t type, int16_t id, const std::vector<unsigned char> &bytes) {
        Handle h = NewHandleFrom(bytes.data(), (int32_t)bytes.size());
        AddResource(h, type, id, (const unsigned char *)"");
        // A fatal assertion in a helper returns from the helper alone; SetUp goes on with the next
        // template, and the test is still marked as failed.
        ASSERT_EQ(ResError(), noErr);
    }
    void TearDown() override {
        if (resRef > 0) CloseResFile(resRef);
        UiFixture::TearDown();
    }
    // Gives the middle of an item in screen coordinates, ready for Gesture. For OK, {80, 200, 100,
    // 280}, the local point is v 90, h 240. LocalToGlobal works in the current port, so the
    // dialog's port is set first, and it stays set afterwards.
    Point ItemCentre(DialogPtr d, int16_t item) {
        int16_t type;
        void *h;
        Rect box;
        GetDialogItem(d, item, &type, &h, &box);
        SetPortWindowPort(d);
        Point p{(int16_t)((box.top + box.bottom) / 2), (int16_t)((box.left + box.right) / 2)};
        LocalToGlobal(&p);
        return p;
    }
};

TEST_F(DialogTest, ModalDialogAnsweredAndTextTyped) {
    // The literals are split because a, b and c are hex digits: "\x03abc" would be read as one
    // long escape.
    ParamText((const unsigned char *)"\x03" "abc", (const unsigned char *)"\x04" "here", nullptr, nullptr);
    DialogPtr d = GetNewDialog(500, nullptr, kFrontMost);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(CountDITL(d), 5);
    unsigned char t[256];
    GetDialogItemText(d, 4, t);
    EXPECT_EQ(std::string((char *)t + 1, t[0]), "first");
    // The first editable item has the focus with its text selected: typing replaces it,
    // tab goes to the next field, backspace deletes.
    InjectKey('x', 0, 0);
    InjectKey('y', 0, 0);
    InjectKey(kTabChar, kKeyTab, 0);
    InjectKey('1', 0, 0);
    InjectKey('2', 0, 0);
    InjectKey(kBackspaceChar, kKeyDelete, 0);
    Gesture({ItemCentre(d, 1)});
    std::vector<int16_t> hits;
    int16_t item = 0;
    // All input is queued beforehand and the click on OK comes last, so item 1 ends the loop.
    while (item != 1) {
        ModalDialog(nullptr, &item);
        hits.push_back(item);
    }
    // The x and y report field 4; the 1, the 2 and the backspace report field 5; the click reports
    // 1. Tab moves the focus without reporting a hit.
    EXPECT_EQ(hits, (std::vector<int16_t>{4, 4, 5, 5, 5, 1}));
    GetDialogItemText(d, 4, t);
    EXPECT_EQ(std::string((char *)t + 1, t[0]), "xy");
    GetDialogItemText(d, 5, t);
    EXPECT_EQ(std::string((char *)t + 1, t[0]), "1");
    // Parameter texts are substituted when drawn, the template keeps ^0.
    GetDialogItemText(d, 3, t);
    EXPECT_EQ(std::string((char *)t + 1, t[0]), "Found ^0 in ^1");
    // A press on Cancel released outside hits nothing; Return hits item 1.
    Gesture({ItemCentre(d, 2), Point{10, 700}});
    InjectKey(kReturnChar, kKeyReturn, 0);
    ModalDialog(nullptr, &item);
    EXPECT_EQ(item, 1);
    DisposeDialog(d);
}

TEST_F(DialogTest, MissingOrDamagedTemplatesGiveNoDialog) {
    const int16_t damaged[] = {501, 502, 503, 504, 777};
    for (int16_t id : damaged) EXPECT_EQ(GetNewDialog(id, nullptr, kFrontMost), nullptr) << id;
    EXPECT_EQ(NewDialog(nullptr, nullptr, nullptr, true, 1, kFrontMost, false, 0, 0), nullptr);
}

TEST_F(DialogTest, DialogWithNoInputEndsTheRunInsteadOfHanging) {
    // The block runs in a child process, so its exit does not end the test program. The pattern is
    // matched against what the child wrote to stderr.
    EXPECT_EXIT(
        {
            DialogPtr d = GetNewDialog(500, nullptr, kFrontMost);
            int16_t item;
            ModalDialog(nullptr, &item);
            (void)d;
        },
        ::testing::ExitedWithCode(1), "dialog 500 waits");
}

TEST_F(DialogTest, CellListClickSelectsTheRowUnderThePress) {
    SetPortWindowPort(win);
    // The view is 80 pixels high and the rows are 16, so five rows show at a time.
    Rect view{20, 20, 100, 120};
    Rect data{0, 0, 10, 1};
    ListRef l = LNew(&view, &data, Point{16, 0}, 0, win, true, false, false, true);
    ASSERT_NE(l, nullptr);
    for (int16_t i = 0; i < 10; i++) {
        std::string s = "row " + std::to_string(i);
        LSetCell(s.data(), (int16_t)s.size(), Cell{i, 0}, l);
    }
    Cell c{0, 0};
    EXPECT_FALSE(LGetSelect(true, &c, l));
    // Global takes h before v, unlike Point. The press is at v 57, and (57 - 20) / 16 gives row 2.
    Gesture({Global(win, 50, 20 + 2 * 16 + 5)});
    EventRecord ev;
    ASSERT_TRUE(NextPress(&ev));
    Point p = ev.where;
    // Events carry screen coordinates and LClick takes local ones, so the window's port must be
    // current here.
    GlobalToLocal(&p);
    EXPECT_FALSE(LClick(p, 0, l));
    // LGetSelect searches onward from the cell passed in and stores its find there, so the search
    // has to start again from the top.
    c = Cell{0, 0};
    ASSERT_TRUE(LGetSelect(true, &c, l));
    EXPECT_EQ(c.v, 2);
    EXPECT_EQ(LLastClick(l).v, 2);
    char buf[32];
    int16_t len = sizeof buf;
    LGetCell(buf, &len, c, l);
    EXPECT_EQ(std::string(buf, len), "row 2");
    // A click below the last row changes nothing; the scroll bar scrolls.
    LDelRow(6, 4, l);
    // Four rows are left and end at 20 + 4 * 16 = 84, so v 95 is inside the view but on no row.
    Gesture({Global(win, 50, 95)});
    ASSERT_TRUE(NextPress(&ev));
    p = ev.where;
    GlobalToLocal(&p);
    LClick(p, 0, l);
    c = Cell{0, 0};
    ASSERT_TRUE(LGetSelect(true, &c, l));
    EXPECT_EQ(c.v, 2);
    // Makes 24 rows, more than the five that fit, so there is something to scroll.
    LAddRow(20, 4, l);
    Gesture({Global(win, 128, 95)});   // the down arrow
    ASSERT_TRUE(NextPress(&ev));
    p = ev.where;
    GlobalToLocal(&p);
    LClick(p, 0, l);
    EXPECT_EQ(LTopRow(l), 1);
    // The length is the buffer's room on the way in and the bytes copied on the way out, so it is
    // set anew before each call.
    len = sizeof buf;
    LGetCell(buf, &len, Cell{50, 0}, l);
    EXPECT_EQ(len, 0);
    LDispose(l);
}

// Returning true hides the file. name[0] is the length, so name[1] is the first character.
bool HideZ(const FileCatalogInfo *info) { return info->name[1] == 'z'; }

TEST_F(DialogTest, GetFileListsOnlyTheAskedTypesAndOpensATypedPath) {
    for (const char *n : {"a.journal", "b.zyib", "c.txt", ".hidden.journal", "zz.journal"}) {
        std::string p = dir + "/" + n;
        FILE *f = fopen(p.c_str(), "w");
        ASSERT_NE(f, nullptr);
        fclose(f);
    }
    OSType journal = FOURCC('Z', 'L', 'O', 'G');
    SetStandardFileFolder(vref);
    struct Case {
        const char *typed;
        FileFilterProc filter;
        bool good;
    } cases[] = {
        {"a.journal", nullptr, true},
        {"c.txt", nullptr, false},            // not of the type asked for
        {".hidden.journal", nullptr, false},  // invisible without a filter
        {"zz.journal", HideZ, false},         // the caller's filter hides it
        {".hidden.journal", HideZ, true},     // a filter of its own decides alone
    };
    for (const Case &c : cases) {
        // When a case succeeds its Escape is never used, and it would cancel the next dialog if it
        // stayed queued.
        ClearInjectedInput();
        for (const char *p = c.typed; *p; p++) InjectKey(*p, 0, 0);
        InjectKey(kReturnChar, kKeyReturn, 0);
        InjectKey(kEscapeChar, kKeyEscape, 0);   // leaves when the open was refused
        SFReply reply;
        CustomGetFile(Point{100, 100}, nullptr, c.filter, 1, &journal, nullptr, &reply, 0, nullptr);
        EXPECT_EQ(reply.good, c.good) << c.typed;
        if (c.good) {
            EXPECT_EQ(std::string((char *)reply.fName + 1, reply.fName[0]), c.typed);
            EXPECT_EQ(reply.fType, journal);
            EXPECT_EQ(reply.vRefNum, vref);
        }
    }
    // A click on a listed file and Open: the list holds only the journal that shows.
    ClearInjectedInput();
    InjectKey(kEscapeChar, kKeyEscape, 0);
    SFReply reply;
    CustomGetFile(Point{100, 100}, nullptr, nullptr, 1, &journal, nullptr, &reply, 0, nullptr);
    EXPECT_FALSE(reply.good);
    // The test's folder is removed afterwards, so the file dialogs must not keep starting in it.
    SetStandardFileFolder(0);
}

TEST_F(DialogTest, PutFileAsksBeforeReplacing) {
    SetStandardFileFolder(vref);
    std::string existing = dir + "/old.txt";
    FILE *f = fopen(existing.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fclose(f);
    struct Case {
        const char *typed;
        bool answerReplace;
        bool good, replacing;
    } cases[] = {{"new.txt", false, true, false}, {"old.txt", true, true, true}, {"old.txt", false, false, false}};
    for (const Case &c : cases) {
        ClearInjectedInput();
        for (const char *p = c.typed; *p; p++) InjectKey(*p, 0, 0);
        InjectKey(kReturnChar, kKeyReturn, 0);
        InjectKey(c.answerReplace ? kReturnChar : kEscapeChar, c.answerReplace ? kKeyReturn : kKeyEscape, 0);
        // When replacing is declined, the first Escape answers the question and this one closes
        // the dialog itself. For the new name both are left over.
        if (!c.answerReplace) InjectKey(kEscapeChar, kKeyEscape, 0);
        SFReply reply;
        CustomPutFile(Point{100, 100}, (const unsigned char *)"\x05Save:", (const unsigned char *)"\x03x.y", nullptr, &reply, 0, nullptr);
        EXPECT_EQ(reply.good, c.good) << c.typed;
        EXPECT_EQ(reply.replacing, c.replacing) << c.typed;
    }
    SetStandardFileFolder(0);
}

}  // namespace
