// zyrezc: dialog and window templates (DLOG) and their item lists (DITL), in the
// layouts the window layer reads (platform/include/zp_dialogs.h).
//
// dlog ID ["name"]
//   rect T L B R           required: the window's rectangle on the screen
//   kind N                 window kind, default 1 (a dialog frame)
//   visible yes|no         default yes
//   closebox yes|no        default no
//   refcon N               default 0
//   items ID               the item list, default the template's own id
//   title "text"           default empty
// end
//
// ditl ID ["name"]
//   N TYPE T L B R [DATA] [disabled]
// end
// Items are numbered from 1 in order (the number is written to be read, and checked).
// TYPE and DATA: button, checkbox, radio, statictext, edittext with a quoted text
// (optional, empty when left out); useritem with none; picture with a PICT id.
#include "rezc.h"

namespace rezc {

namespace {

// The initial values are what gets written when a line is left out. hasItems is needed because any
// 16-bit number, 0 included, may be given as the item list's id.
struct DialogState {
    bool hasRect = false;
    int16_t rect[4] = {0, 0, 0, 0};
    int16_t kind = 1;
    bool visible = true, closeBox = false;
    int32_t refCon = 0;
    bool hasItems = false;
    int16_t items = 0;
    std::string title;
    std::vector<std::string> seen;
};

// Reads top, left, bottom, right from tokens[at] on. Only a minimum count is checked, because an
// item line goes on after its rectangle; a caller that allows nothing more must check that itself.
bool RectValues(const Cursor &cur, const Line &line, size_t at, int16_t *r) {
    if (line.tokens.size() < at + 4) return Fail(cur, line.number, "a rectangle is four numbers: top left bottom right");
    for (int i = 0; i < 4; i++) {
        int64_t v;
        if (!ParseInteger(cur, line, line.tokens[at + i], -32768, 32767, &v)) return false;
        r[i] = (int16_t)v;
    }
    // Equal edges pass, so items may have empty rectangles. DialogLine adds its own stricter test
    // for the window.
    if (r[2] < r[0] || r[3] < r[1])
        return Fail(cur, line.number, "rectangle with bottom above top or right left of left");
    return true;
}

// Each branch stores its value in the state, and the keyword is recorded as seen at the bottom
// once the line has been accepted. Lines may come in any order, but each keyword only once.
bool DialogLine(const Cursor &cur, const Line &line, void *state) {
    DialogState *s = (DialogState *)state;
    const Token &first = line.tokens[0];
    const std::string &k = first.text;
    if (first.kind != Token::Word) return Fail(cur, line.number, "expected a keyword of a dlog block");
    for (const std::string &done : s->seen)
        if (done == k) return Fail(cur, line.number, "'" + k + "' given twice");
    int64_t v;
    if (k == "rect") {
        if (line.tokens.size() != 5) return Fail(cur, line.number, "rect takes four numbers: top left bottom right");
        if (!RectValues(cur, line, 1, s->rect)) return false;
        if (s->rect[2] == s->rect[0] || s->rect[3] == s->rect[1])
            return Fail(cur, line.number, "a window's rectangle cannot be empty");
        s->hasRect = true;
    } else if (k == "kind" || k == "items") {
        if (line.tokens.size() != 2) return Fail(cur, line.number, k + " takes one number");
        if (!ParseInteger(cur, line, line.tokens[1], -32768, 32767, &v)) return false;
        if (k == "kind") s->kind = (int16_t)v;
        else {
            s->items = (int16_t)v;
            s->hasItems = true;
        }
    } else if (k == "refcon") {
        if (line.tokens.size() != 2) return Fail(cur, line.number, "refcon takes one number");
        // The range is that of int32_t, so the cast below loses nothing.
        if (!ParseInteger(cur, line, line.tokens[1], INT32_MIN, INT32_MAX, &v)) return false;
        s->refCon = (int32_t)v;
    } else if (k == "visible" || k == "closebox") {
        if (line.tokens.size() != 2) return Fail(cur, line.number, k + " takes yes or no");
        if (!FlagValue(cur, line, line.tokens[1], k == "visible" ? &s->visible : &s->closeBox)) return false;
    } else if (k == "title") {
        if (line.tokens.size() != 2) return Fail(cur, line.number, "title takes one quoted text");
        // The length is written as one byte, hence at most 255.
        if (!StringValue(cur, line, line.tokens[1], 255, &s->title)) return false;
    } else {
        return Fail(cur, line.number, "unknown keyword '" + k + "' in a dlog block");
    }
    s->seen.push_back(k);
    return true;
}

// code is the byte written for the item, and data says what may follow the rectangle on the source
// line. ItemLine switches on data, so a new type with one of these three kinds of data needs only
// a table row.
struct ItemType {
    const char *word;
    uint8_t code;
    enum { Text, None, PictureId } data;
};
// Codes must stay below 0x80, because ItemLine uses that bit to mark a disabled item.
const ItemType kItemTypes[] = {
    {"button", 4, ItemType::Text},     {"checkbox", 5, ItemType::Text},
    {"radio", 6, ItemType::Text},      {"statictext", 8, ItemType::Text},
    {"edittext", 16, ItemType::Text},  {"useritem", 0, ItemType::None},
    {"picture", 64, ItemType::PictureId},
};

// The encoded items are collected apart from the resource because the count goes in front of them
// and is known only at the end.
struct ItemListState {
    int count = 0;
    std::vector<uint8_t> items;
};

// Checks one item line and appends its encoded form. The first six tokens are fixed: number, type
// and four coordinates, so optional data starts at index 6.
bool ItemLine(const Cursor &cur, const Line &line, void *state) {
    ItemListState *s = (ItemListState *)state;
    if (line.tokens.size() < 6) return Fail(cur, line.number, "expected: N TYPE top left bottom right [data] [disabled]");
    int64_t n;
    if (!ParseInteger(cur, line, line.tokens[0], 1, 32767, &n)) return false;
    // Since n is at most 32767 and must follow the count, the list can never outgrow the 16-bit
    // count ItemListBlock writes.
    if (n != s->count + 1)
        return Fail(cur, line.number, "item " + std::to_string(n) + " where item " + std::to_string(s->count + 1) +
                                          " comes next (items are numbered from 1 in order)");
    const ItemType *type = nullptr;
    for (const ItemType &t : kItemTypes)
        if (line.tokens[1].kind == Token::Word && line.tokens[1].text == t.word) type = &t;
    if (type == nullptr)
        return Fail(cur, line.number, "unknown item type '" + line.tokens[1].text +
                                          "' (button, checkbox, radio, statictext, edittext, useritem, picture)");
    int16_t r[4];
    if (!RectValues(cur, line, 2, r)) return false;
    size_t at = 6;
    bool disabled = false;
    // Only a bare word counts, so a button whose quoted text is "disabled" stays enabled and keeps
    // that text.
    if (line.tokens.size() > at && line.tokens.back().kind == Token::Word && line.tokens.back().text == "disabled") {
        disabled = true;
    }
    // One past the last data token. For 1 button 0 0 20 60 "OK" disabled there are 8 tokens, so
    // dataEnd is 7 and the only data token is at index 6.
    size_t dataEnd = line.tokens.size() - (disabled ? 1 : 0);
    std::vector<uint8_t> data;
    switch (type->data) {
    case ItemType::Text:
        if (dataEnd > at + 1) return Fail(cur, line.number, "unexpected text after the item's text");
        // Without a text token data stays empty and the item is written with length 0.
        if (dataEnd == at + 1) {
            std::string text;
            if (!StringValue(cur, line, line.tokens[at], 255, &text)) return false;
            data.assign(text.begin(), text.end());
        }
        break;
    case ItemType::None:
        if (dataEnd != at) return Fail(cur, line.number, "a user item takes no text");
        break;
    case ItemType::PictureId: {
        if (dataEnd != at + 1) return Fail(cur, line.number, "a picture item takes its PICT id");
        int64_t id;
        if (!ParseInteger(cur, line, line.tokens[at], -32768, 32767, &id)) return false;
        // The id is the item's data, so its length byte will be 2. A negative id keeps its 16-bit
        // pattern.
        PutBE16(&data, (uint32_t)(uint16_t)id);
        break;
    }
    }
    std::vector<uint8_t> &d = s->items;
    d.insert(d.end(), 4, 0);   // not read by the layer
    for (int16_t v : r) PutBE16(&d, (uint32_t)(uint16_t)v);
    // A disabled button is 4 | 0x80 = 0x84.
    d.push_back((uint8_t)(type->code | (disabled ? 0x80 : 0)));
    d.push_back((uint8_t)data.size());
    d.insert(d.end(), data.begin(), data.end());
    // The fixed part is 14 bytes, so padding odd data keeps each item at an even offset. The
    // length byte doesn't count the pad: three characters are stored as length 3 and take 4 bytes.
    if (data.size() & 1) d.push_back(0);
    s->count++;
    return true;
}

}  // namespace

// The body's lines may come in any order, so everything is gathered in the state first and then
// written in the layout's fixed order.
bool DialogBlock(Cursor &cur, const Line &head, Resource *out) {
    out->type = FourCC("DLOG");
    if (!ParseIdAndName(cur, head, 1, out)) return false;
    DialogState s;
    if (!ReadBody(cur, head, DialogLine, &s)) return false;
    if (!s.hasRect) return Fail(cur, head.number, "a dlog needs its rect");
    std::vector<uint8_t> &d = out->data;
    for (int16_t v : s.rect) PutBE16(&d, (uint32_t)(uint16_t)v);
    PutBE16(&d, (uint32_t)(uint16_t)s.kind);
    d.push_back(s.visible ? 1 : 0);
    d.push_back(0);
    d.push_back(s.closeBox ? 1 : 0);
    d.push_back(0);
    PutBE32(&d, (uint32_t)s.refCon);
    // Without an "items" line the template points to the item list that has its own id.
    PutBE16(&d, (uint32_t)(uint16_t)(s.hasItems ? s.items : out->id));
    d.push_back((uint8_t)s.title.size());
    d.insert(d.end(), s.title.begin(), s.title.end());
    // The part up to and including the title's length is 21 bytes, so a title of even length needs
    // the pad: an empty one ends at 22 bytes, a three-letter one at 24 with no pad.
    if (d.size() & 1) d.push_back(0);
    return true;
}

bool ItemListBlock(Cursor &cur, const Line &head, Resource *out) {
    out->type = FourCC("DITL");
    if (!ParseIdAndName(cur, head, 1, out)) return false;
    ItemListState s;
    if (!ReadBody(cur, head, ItemLine, &s)) return false;
    // The count is stored less one, so three items are written as 2. An empty list would come out
    // as 0xFFFF, which is why it is refused here.
    if (s.count == 0) return Fail(cur, head.number, "an item list needs at least one item");
    PutBE16(&out->data, (uint32_t)(s.count - 1));
    out->data.insert(out->data.end(), s.items.begin(), s.items.end());
    return true;
}

}  // namespace rezc
