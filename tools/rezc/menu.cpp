// zyrezc: menus (MENU), in the layout the window layer reads
// (platform/src/menu_resource.cpp).
//
// menu ID ["name"]
//   title "text"
//   item "text" [key X] [mark X] [disabled]
//   separator                       a disabled "-" line
//   disabled                        the whole menu
// end
#include "rezc.h"

namespace rezc {

namespace {

// The enable flags hold bit i for item i up to 31; later items are always enabled.
const int kLastFlaggedItem = 31;

// A key or mark left at 0 is still written by MenuBlock as a 0 byte, so each item has both bytes
// whether they were given or not.
struct MenuItem {
    std::string text;
    uint8_t key = 0, mark = 0;
    bool disabled = false;
};

// Filled line by line by MenuLine and written out by MenuBlock only after the whole body has been
// read, since the enable flags come before the items in the output. hasTitle is kept apart from
// title so that the duplicate check doesn't depend on the text.
struct MenuState {
    bool hasTitle = false, menuDisabled = false;
    std::string title;
    std::vector<MenuItem> items;
};

// A key or mark: one character, as a word or quoted.
bool OneChar(const Cursor &cur, const Line &line, size_t at, const char *what, uint8_t *c) {
    // The caller passes the index after the keyword, which is one past the end when "key" or
    // "mark" is the last word on the line.
    if (at >= line.tokens.size()) return Fail(cur, line.number, std::string(what) + " needs its character");
    const Token &t = line.tokens[at];
    // When the conversion failed there is no usable text, so this has to come before the length
    // test.
    if (!t.convError.empty()) return Fail(cur, line.number, t.convError);
    // A quoted token's text is already Windows-1252, one byte per character, so size 1 means
    // exactly one character even if the source needed several UTF-8 bytes for it.
    if (t.text.size() != 1) return Fail(cur, line.number, std::string(what) + " is one character, not '" + t.text + "'");
    *c = (uint8_t)t.text[0];
    return true;
}

// "title" and "disabled" change the menu and return early. "separator" and "item" both build an
// item and meet at the end, where the flag limit is checked once for the two of them.
bool MenuLine(const Cursor &cur, const Line &line, void *state) {
    MenuState *s = (MenuState *)state;
    const Token &first = line.tokens[0];
    const std::string &k = first.text;
    if (first.kind != Token::Word) return Fail(cur, line.number, "expected title, item, separator or disabled");
    if (k == "title") {
        if (s->hasTitle) return Fail(cur, line.number, "'title' given twice");
        if (line.tokens.size() != 2) return Fail(cur, line.number, "title takes one quoted text");
        // 255 is the longest text whose length fits the single byte MenuBlock writes before it.
        if (!StringValue(cur, line, line.tokens[1], 255, &s->title)) return false;
        s->hasTitle = true;
        return true;
    }
    if (k == "disabled") {
        if (line.tokens.size() != 1) return Fail(cur, line.number, "disabled alone disables the whole menu");
        s->menuDisabled = true;
        return true;
    }
    MenuItem item;
    if (k == "separator") {
        if (line.tokens.size() != 1) return Fail(cur, line.number, "a separator takes nothing");
        item.text = "-";
        item.disabled = true;
    } else if (k == "item") {
        if (line.tokens.size() < 2) return Fail(cur, line.number, "expected: item \"text\" [key X] [mark X] [disabled]");
        if (!StringValue(cur, line, line.tokens[1], 255, &item.text)) return false;
        // A zero length byte ends the item list, so an item with no text would read as the end of
        // the menu.
        if (item.text.empty()) return Fail(cur, line.number, "an item's text cannot be empty");
        bool sawKey = false, sawMark = false;
        for (size_t i = 2; i < line.tokens.size(); i++) {
            const Token &t = line.tokens[i];
            if (t.kind == Token::Word && t.text == "key" && !sawKey) {
                // The increment steps over the keyword, and the loop's own increment then steps
                // over the character.
                if (!OneChar(cur, line, ++i, "key", &item.key)) return false;
                sawKey = true;
            } else if (t.kind == Token::Word && t.text == "mark" && !sawMark) {
                if (!OneChar(cur, line, ++i, "mark", &item.mark)) return false;
                sawMark = true;
            } else if (t.kind == Token::Word && t.text == "disabled" && !item.disabled) {
                item.disabled = true;
            } else {
                // A repeated option lands here too, because the branches above stop matching once
                // their option has been seen.
                return Fail(cur, line.number, "unexpected '" + t.text + "' in an item (key X, mark X, disabled, once each)");
            }
        }
    } else {
        return Fail(cur, line.number, "unknown keyword '" + k + "' in a menu (title, item, separator, disabled)");
    }
    // size() + 1 is the number this item will get: with 30 items stored a disabled one becomes
    // item 31 and passes, with 31 stored it is refused. Separators are disabled items, so the same
    // limit holds for them.
    if (item.disabled && (int)s->items.size() + 1 > kLastFlaggedItem)
        return Fail(cur, line.number, "only items 1 to 31 can be disabled");
    s->items.push_back(item);
    return true;
}

}  // namespace

bool MenuBlock(Cursor &cur, const Line &head, Resource *out) {
    out->type = FourCC("MENU");
    if (!ParseIdAndName(cur, head, 1, out)) return false;
    MenuState s;
    if (!ReadBody(cur, head, MenuLine, &s)) return false;
    if (!s.hasTitle) return Fail(cur, head.number, "a menu needs its title");
    // Bit 0 stands for the whole menu, and the item at index i has bit i + 1. With only the second
    // item disabled, bit 2 is cleared and the flags are 0xFFFFFFFB. The loop stops at index 30, so
    // the shift never goes past 31.
    uint32_t flags = 0xFFFFFFFFu;
    if (s.menuDisabled) flags &= ~1u;
    for (size_t i = 0; i < s.items.size() && i < (size_t)kLastFlaggedItem; i++)
        if (s.items[i].disabled) flags &= ~(1u << (i + 1));
    std::vector<uint8_t> &d = out->data;
    PutBE16(&d, (uint32_t)(uint16_t)out->id);
    PutBE16(&d, 0);   // width and height: worked out when drawn
    PutBE16(&d, 0);
    PutBE16(&d, 0);   // standard definition
    PutBE16(&d, 0);
    PutBE32(&d, flags);
    d.push_back((uint8_t)s.title.size());
    d.insert(d.end(), s.title.begin(), s.title.end());
    for (const MenuItem &item : s.items) {
        d.push_back((uint8_t)item.text.size());
        d.insert(d.end(), item.text.begin(), item.text.end());
        d.push_back(0);           // icon
        d.push_back(item.key);
        d.push_back(item.mark);
        d.push_back(0);           // style
    }
    // A zero where the next item's length would be ends the list.
    d.push_back(0);
    return true;
}

}  // namespace rezc
