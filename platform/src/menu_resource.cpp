// Menus as Handles holding the MENU layout in native order:
//
// | Offset | Size | Content |
// |---|---|---|
// | 0 | 2 | menu id |
// | 2, 4 | 2 each | width, height (computed when drawn; 0 in the file) |
// | 6 | 2 | definition (0) |
// | 8 | 2 | 0 |
// | 10 | 4 | enable flags: bit 0 the whole menu, bit i item i (items past 31 are enabled) |
// | 14 | 1 + n | title, counted string |
// | then | | per item: text (counted string, length >= 1), then icon, key, mark, style (1 byte each) |
// | end | 1 | 0 |
//
// Every reader checks the walk against the handle's size, so a damaged MENU gives no
// menu (GetMenu) or no item, never a read past the block.
#include "ui_internal.h"
#include "zp_memory.h"
#include "zp_menus.h"
#include "zp_resources.h"

#include <ctype.h>
#include <string.h>

#include <vector>

namespace {

// Holds an offset rather than a pointer, so it survives the block moving. A Splice at or before it
// makes it out of date.
struct Item {
    int32_t at;     // offset of its text
    int len;
};

// Offsets of the items; false when the layout runs past the block.
bool Walk(MenuHandle m, std::vector<Item> *items, int32_t *endOffset) {
    // Results count only when true is returned: on false, items may hold the part walked so far
    // and endOffset is not written.
    const unsigned char *d = (const unsigned char *)HDeref(m);
    int32_t size = GetHandleSize(m);
    if (!d || size < 15) return false;
    // The first item follows the title: a 4-letter title puts it at 14 + 1 + 4 = 19.
    int32_t off = 14 + 1 + d[14];
    if (off > size) return false;
    if (items) items->clear();
    while (off < size && d[off] != 0) {
        int len = d[off];
        // An item takes its length byte, its text and 4 attribute bytes, so "Open" at 19 is
        // followed by the next at 28. All of it must lie in the block before it is accepted.
        if (off + 1 + len + 4 > size) return false;
        if (items) items->push_back(Item{off, len});
        off += 1 + len + 4;
    }
    if (off >= size) return false;   // no terminator
    if (endOffset) *endOffset = off;
    return true;
}

// Does no check of its own, so callers validate the menu first. memcpy is used because offset 10
// is not a multiple of 4.
uint32_t Flags(MenuHandle m) {
    uint32_t f;
    memcpy(&f, (unsigned char *)HDeref(m) + 10, 4);
    return f;
}
void SetFlags(MenuHandle m, uint32_t f) { memcpy((unsigned char *)HDeref(m) + 10, &f, 4); }

// Items count from 1. The whole menu is walked on each call, and out is written only on success.
bool ItemAt(MenuHandle m, int16_t item, Item *out) {
    std::vector<Item> items;
    if (!Walk(m, &items, nullptr) || item < 1 || item > (int)items.size()) return false;
    *out = items[item - 1];
    return true;
}

// Replaces len bytes at off by the given bytes, moving the rest.
bool Splice(MenuHandle m, int32_t off, int32_t len, const unsigned char *bytes, int32_t n) {
    int32_t size = GetHandleSize(m);
    int32_t newSize = size - len + n;
    // Growing comes before the move, because the tail needs the room; shrinking comes after it,
    // because cutting first would lose the tail's last bytes. If growth fails, the block is
    // unchanged and the menu stays whole.
    if (n > len) {
        SetHandleSize(m, newSize);
        if (MemError()) return false;
    }
    // Fetched only after the resize, which may have moved the block.
    unsigned char *d = (unsigned char *)HDeref(m);
    memmove(d + off + n, d + off + len, size - off - len);
    memcpy(d + off, bytes, n);
    if (n < len) SetHandleSize(m, newSize);
    return true;
}

}  // namespace

namespace zpui {
bool MenuValid(MenuHandle m) { return m && Walk(m, nullptr, nullptr); }
}

// The size is the 14 fixed bytes, the title's length byte, its text and the terminator: 20 for
// "File". The block comes zeroed, so width, height and terminator need no writing. All flags start
// set, so items appended later are enabled.
MenuHandle NewMenu(int16_t menuID, ConstStringPtr title) {
    int tl = title ? title[0] : 0;
    Handle h = NewHandleClear(14 + 1 + tl + 1);
    if (!h) return 0;
    unsigned char *d = (unsigned char *)HDeref(h);
    memcpy(d, &menuID, 2);
    uint32_t all = 0xFFFFFFFF;
    memcpy(d + 10, &all, 4);
    d[14] = (unsigned char)tl;
    if (tl) memcpy(d + 15, title + 1, tl);
    return h;
}

// Hands out the resource's own handle rather than a copy, so edits to the menu change that block.
MenuHandle GetMenu(int16_t resourceID) {
    Handle h = GetResource(FOURCC('M', 'E', 'N', 'U'), resourceID);
    if (!h || !zpui::MenuValid(h)) return 0;
    return h;
}

void DisposeMenu(MenuHandle m) {
    if (!m) return;
    // Taken off the menu list while the block still exists, since the id is read from it.
    DeleteMenu(GetMenuID(m));
    int16_t id;
    OSType type;
    unsigned char name[256];
    GetResInfo(m, &id, &type, name);
    // A handle known as a MENU resource goes back to the resource code; one made by NewMenu is
    // disposed of directly.
    if (ResError() == noErr && type == FOURCC('M', 'E', 'N', 'U')) ReleaseResource(m);
    else DisposeHandle(m);
}

// Items are split at semicolons; a slash gives the next character as command key, and an opening
// parenthesis disables the item. "Open/O;(Save;-" adds Open with key O, a disabled Save and a
// disabled separator.
void AppendMenu(MenuHandle m, ConstStringPtr data) {
    int32_t end;
    if (!data || !Walk(m, nullptr, &end)) return;
    int i = 1, n = data[0];
    while (i <= n) {
        unsigned char text[256];
        int tl = 0;
        unsigned char key = 0;
        bool disabled = false;
        while (i <= n && data[i] != ';') {
            unsigned char c = data[i];
            // A slash that is the very last character has no key after it and stays in the text.
            if (c == '/' && i < n) { key = data[++i]; i++; continue; }
            if (c == '(') { disabled = true; i++; continue; }
            text[1 + tl++] = c;
            i++;
        }
        i++;   // past ';'
        // An empty item must not be stored: its zero length byte would read as the end of the
        // menu.
        if (tl == 0) continue;
        text[0] = (unsigned char)tl;
        // Fits the longest item exactly: 1 length byte, 255 of text and 4 attributes.
        unsigned char rec[260];
        memcpy(rec, text, tl + 1);
        rec[tl + 1] = 0;
        rec[tl + 2] = key;
        rec[tl + 3] = 0;
        rec[tl + 4] = 0;
        // Inserted in front of the terminator, which moves along behind it. On failure the items
        // already added remain.
        if (!Splice(m, end, 0, rec, tl + 5)) return;
        end += tl + 5;
        int16_t count = CountMenuItems(m);
        if (disabled || (tl == 1 && text[1] == '-')) DisableItem(m, count);
    }
}

int16_t CountMenuItems(MenuHandle m) {
    std::vector<Item> items;
    return Walk(m, &items, nullptr) ? (int16_t)items.size() : 0;
}

int16_t GetMenuID(MenuHandle m) {
    if (!zpui::MenuValid(m)) return 0;
    int16_t id;
    memcpy(&id, HDeref(m), 2);
    return id;
}

void GetMenuTitle(MenuHandle m, unsigned char *title) {
    title[0] = 0;
    if (!zpui::MenuValid(m)) return;
    const unsigned char *d = (const unsigned char *)HDeref(m);
    memcpy(title, d + 14, d[14] + 1);
}

void GetMenuItemText(MenuHandle m, int16_t item, unsigned char *text) {
    Item it;
    text[0] = 0;
    if (!ItemAt(m, item, &it)) return;
    memcpy(text, (const unsigned char *)HDeref(m) + it.at, it.len + 1);
}

// Empty text is refused, as a zero length would end the item list there. Only the length byte and
// text are replaced; icon, key, mark and style move with the tail.
void SetMenuItemText(MenuHandle m, int16_t item, ConstStringPtr text) {
    Item it;
    if (!text || text[0] == 0 || !ItemAt(m, item, &it)) return;
    Splice(m, it.at, it.len + 1, text, text[0] + 1);
}

// Item 0 stands for the whole menu. Items past 31 have no bit, so the call does nothing for them.
void EnableItem(MenuHandle m, int16_t item) {
    if (!zpui::MenuValid(m) || item < 0 || item > 31) return;
    SetFlags(m, Flags(m) | (1u << item));
}
void DisableItem(MenuHandle m, int16_t item) {
    if (!zpui::MenuValid(m) || item < 0 || item > 31) return;
    SetFlags(m, Flags(m) & ~(1u << item));
}
bool IsItemEnabled(MenuHandle m, int16_t item) {
    if (!zpui::MenuValid(m)) return false;
    uint32_t f = Flags(m);
    // With bit 0 clear, every item counts as disabled, whatever its own bit says.
    if (!(f & 1)) return false;
    if (item > 31) return true;
    return item >= 1 && item <= CountMenuItems(m) && (f >> item) & 1;
}

void SetItemCmd(MenuHandle m, int16_t item, int16_t key) {
    Item it;
    // Skips the length byte, the text and the icon: for "Open" at 19 the key is at 25, with the
    // mark after it at 26.
    if (ItemAt(m, item, &it)) ((unsigned char *)HDeref(m))[it.at + 1 + it.len + 1] = (unsigned char)key;
}
int16_t GetItemCmd(MenuHandle m, int16_t item) {
    Item it;
    return ItemAt(m, item, &it) ? ((const unsigned char *)HDeref(m))[it.at + 1 + it.len + 1] : 0;
}
void CheckItem(MenuHandle m, int16_t item, bool checked) {
    Item it;
    if (ItemAt(m, item, &it)) ((unsigned char *)HDeref(m))[it.at + 1 + it.len + 2] = checked ? 0x12 : 0;
}

namespace zpui {
// Returns the first enabled item whose key matches, ignoring case. A disabled item does not stop
// the search, so a later one with the same key can still answer; a key byte of 0 means the item
// has none.
int16_t MenuKeyItem(MenuHandle m, int16_t ch) {
    std::vector<Item> items;
    if (!Walk(m, &items, nullptr)) return 0;
    const unsigned char *d = (const unsigned char *)HDeref(m);
    for (size_t i = 0; i < items.size(); i++) {
        unsigned char key = d[items[i].at + 1 + items[i].len + 1];
        if (key && toupper(key) == toupper((unsigned char)ch) && IsItemEnabled(m, (int16_t)(i + 1))) return (int16_t)(i + 1);
    }
    return 0;
}
}  // namespace zpui
