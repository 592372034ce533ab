// Selecting in an editable item of a dialog with the mouse: a click places the caret,
// a drag selects from the press to the release (either way), shift stretches the
// selection; what is typed then replaces the selection.
#include "support/ui_test_util.h"
#include "zp_dialogs.h"
#include "zp_memory.h"

#include <string.h>

#include <string>
#include <vector>

namespace {

Handle Items() {
    std::vector<unsigned char> v(2, 0);
    auto put = [&](Rect r, int type, const std::string &text) {
        v.insert(v.end(), 4, 0);
        v.insert(v.end(), (unsigned char *)&r, (unsigned char *)&r + 8);
        v.push_back((unsigned char)type);
        v.push_back((unsigned char)text.size());
        v.insert(v.end(), text.begin(), text.end());
        if (text.size() & 1) v.push_back(0);
    };
    put(Rect{70, 180, 90, 260}, kButtonItem, "OK");
    put(Rect{20, 20, 36, 260}, editText, "hello world");
    int16_t n = 1;
    memcpy(v.data(), &n, 2);
    return NewHandleFrom(v.data(), (int32_t)v.size());
}

class TextEditMouse : public UiFixture {};

TEST_F(TextEditMouse, DraggingInAnEditableItemSelects) {
    const std::string text = "hello world";
    struct Case {
        const char *name;
        int from, to;         // character offsets of the press and the release
        bool shift;           // a second press, with shift, after a first at offset 2
        int32_t selStart, selEnd;
        const char *typedX;   // the text after typing X
    } cases[] = {
        {"click", 4, 4, false, 4, 4, "hellXo world"},
        {"drag right", 0, 5, false, 0, 5, "X world"},
        {"drag left", 11, 6, false, 6, 11, "hello X"},
        {"shift stretches", 8, 8, true, 2, 8, "heXrld"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ClearInjectedInput();
        Handle items = Items();
        Rect b{150, 150, 250, 430};
        DialogPtr d = NewDialog(nullptr, &b, (const unsigned char *)"", true, dBoxProc, kFrontMost, false, 0, items);
        DisposeHandle(items);
        ASSERT_NE(d, nullptr);
        DrawDialog(d);
        SetPortWindowPort(d);
        int16_t type;
        void *h;
        Rect box;
        GetDialogItem(d, 2, &type, &h, &box);
        auto at = [&](int offset) {
            Point p{(int16_t)(box.top + 8), (int16_t)(box.left + TextWidth(text.data(), 0, (int16_t)offset))};
            LocalToGlobal(&p);
            return p;
        };
        if (c.shift) {
            Gesture({at(2)});
            Point p = at(c.from);
            InjectMouseMove(p);
            InjectMouseDown(p, shiftKey);
            InjectMouseUp(p);
        } else {
            Point mid = at((c.from + c.to) / 2);
            Gesture({at(c.from), mid, at(c.to)});
        }
        int16_t item = 0;
        for (int presses = c.shift ? 2 : 1; presses > 0; presses--) {
            ModalDialog(nullptr, &item);
            EXPECT_EQ(item, 2);
        }
        int32_t s, e;
        TEGetSelect((TEHandle)h, &s, &e);
        EXPECT_EQ(s, c.selStart);
        EXPECT_EQ(e, c.selEnd);
        InjectKey('X', 0, 0);
        ModalDialog(nullptr, &item);
        unsigned char t[256];
        GetDialogItemText(d, 2, t);
        EXPECT_EQ(std::string((char *)t + 1, t[0]), c.typedX);
        DisposeDialog(d);
    }
}

}  // namespace
