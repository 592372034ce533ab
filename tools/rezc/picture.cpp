// zyrezc: pictures drawn as pixel art, compiled to our PICT format (one image: a
// 32-bit pixel map, or a 1-bit bitmap for monochrome screens), and pattern lists.
//
// picture ID ["name"]
//   depth 32                 32 (the default) or 1
//   colour C RRGGBB          a palette character and its colour (32 bits)
//   colour C key             C is the transparent key, drawn as the window's face
//   colour C fore|back       1 bit: C is a set (foreground) or clear (background) bit
//   |....|                   one row of pixels per line, top row first
// end
//
// PAT# ID ["name"]
//   pattern HH HH HH HH HH HH HH HH     eight hex bytes, top row first
//   pattern                              or eight rows of eight, X or # set, . clear
//   |X.X.X.X.|
//   ...
// end
#include "rezc.h"

#include <map>

namespace rezc {

namespace {

// The pixel the module's bit-copy procedure replaces by the button-face colour.
const uint32_t kTransparentKey = 0x00FF00FF;
const int kMaxSide = 1024;

// Returns -1 for anything but a hex digit, so callers test the result before doing arithmetic with
// it.
int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A palette character is a one-character word, or a quoted one ('#' must be quoted,
// since it would start a comment).
bool PaletteChar(const Cursor &cur, const Line &line, const Token &tok, char *c) {
    // A bar would end the row in RowText, and a space at the end of a row without a closing bar
    // would be trimmed away, so neither can stand for a pixel. A single-quoted character passes, a
    // double-quoted string does not.
    if (tok.kind == Token::String || tok.text.size() != 1 || tok.text[0] == ' ' || tok.text[0] == '|')
        return Fail(cur, line.number, "a palette character is one character other than space and '|'"
                                      " (quote '#' as '#')");
    *c = tok.text[0];
    return true;
}

// rows and rowLines grow together, so the same index gives a row and the source line to name in
// its errors. The palette holds values already converted for the depth in force. A depthLine of 0
// means no depth line has been read.
struct PictureState {
    int depth = 32;
    bool sawRow = false;
    int depthLine = 0;
    std::map<char, uint32_t> palette;   // 32 bits: the pixel value; 1 bit: 1 or 0
    std::map<char, int> paletteLine;
    std::vector<std::string> rows;
    std::vector<int> rowLines;
};

// The depth decides which words are legal. In 1 bit, "key" is accepted as another way to write
// "back", as there is no transparent pixel value at that depth.
bool ColourValue(const Cursor &cur, const Line &line, const std::string &v, int depth, uint32_t *pixel) {
    if (depth == 1) {
        if (v == "fore") *pixel = 1;
        else if (v == "back" || v == "key") *pixel = 0;
        else return Fail(cur, line.number, "a 1-bit colour is fore or back, not '" + v + "'");
        return true;
    }
    if (v == "key") {
        *pixel = kTransparentKey;
        return true;
    }
    // Exactly six digits make 24 bits, so the shifts below cannot overflow and the top byte of the
    // pixel stays 0.
    if (v.size() != 6) return Fail(cur, line.number, "a colour is RRGGBB (six hex digits) or key, not '" + v + "'");
    uint32_t rgb = 0;
    for (char c : v) {
        int d = Hex(c);
        if (d < 0) return Fail(cur, line.number, "a colour is RRGGBB (six hex digits) or key, not '" + v + "'");
        rgb = rgb << 4 | (uint32_t)d;
    }
    // Pixels are the platform's colour value, 0x00BBGGRR.
    uint32_t r = rgb >> 16 & 0xFF, g = rgb >> 8 & 0xFF, b = rgb & 0xFF;
    *pixel = b << 16 | g << 8 | r;
    // Red and blue trade places above, so FF8000 becomes 0x000080FF, but FF00FF stays the same and
    // would equal the key. It is refused so that a plain colour never turns transparent unnoticed.
    if (*pixel == kTransparentKey)
        return Fail(cur, line.number, "FF00FF is the transparent key: write key to mean it");
    return true;
}

// Enforces the order depth, palette, rows. Whether each row matches the palette and the first
// row's width is left to PictureBlock, which sees them all together.
bool PictureLine(const Cursor &cur, const Line &line, void *state) {
    PictureState *s = (PictureState *)state;
    std::string row;
    // Rows are recognised from the raw line, before any token is looked at, so a '#' inside the
    // bars is a pixel and not the start of a comment.
    if (RowText(line, &row)) {
        if (s->palette.empty()) return Fail(cur, line.number, "rows come after the palette");
        s->sawRow = true;
        s->rows.push_back(row);
        s->rowLines.push_back(line.number);
        return true;
    }
    const Token &first = line.tokens[0];
    if (first.kind == Token::Word && first.text == "depth") {
        // ColourValue converts each colour as soon as it is read, so a depth arriving after the
        // first colour would leave pixel values made for the wrong depth.
        if (!s->palette.empty() || s->sawRow || s->depthLine != 0)
            return Fail(cur, line.number, "depth comes once, before the palette");
        if (line.tokens.size() != 2) return Fail(cur, line.number, "expected: depth 32 or depth 1");
        int64_t d;
        if (!ParseInteger(cur, line, line.tokens[1], 1, 32, &d)) return false;
        // The range check above still lets through values such as 8 or 16.
        if (d != 1 && d != 32) return Fail(cur, line.number, "depth is 32 or 1");
        s->depth = (int)d;
        s->depthLine = line.number;
        return true;
    }
    if (first.kind == Token::Word && first.text == "colour") {
        if (s->sawRow) return Fail(cur, line.number, "the palette comes before the rows");
        if (line.tokens.size() != 3) return Fail(cur, line.number, "expected: colour C RRGGBB|key|fore|back");
        char c = 0;
        if (!PaletteChar(cur, line, line.tokens[1], &c)) return false;
        // Presence is tested by key and not by value, because 0 is a valid pixel: black in 32
        // bits, a clear bit in 1 bit.
        if (s->palette.count(c))
            return Fail(cur, line.number, std::string("palette character '") + c + "' given twice (first at line " +
                                              std::to_string(s->paletteLine[c]) + ")");
        uint32_t pixel;
        if (!ColourValue(cur, line, line.tokens[2].text, s->depth, &pixel)) return false;
        s->palette[c] = pixel;
        s->paletteLine[c] = line.number;
        return true;
    }
    return Fail(cur, line.number, "unknown keyword '" + first.text + "' in a picture (depth, colour or |row|)");
}

}  // namespace

// Reads exactly four characters, the first into the top byte, so "PICT" gives 0x50494354 and
// PutBE32 writes the letters in reading order. The step through uint8_t keeps characters above
// 0x7F from sign-extending over the others.
uint32_t FourCC(const char *f) {
    return (uint32_t)(uint8_t)f[0] << 24 | (uint32_t)(uint8_t)f[1] << 16 | (uint32_t)(uint8_t)f[2] << 8 |
           (uint8_t)f[3];
}

// Only the low 16 bits are written and anything above them is dropped without an error, so callers
// check ranges first.
void PutBE16(std::vector<uint8_t> *out, uint32_t v) {
    out->push_back((uint8_t)(v >> 8));
    out->push_back((uint8_t)v);
}

// The second call relies on PutBE16 dropping the high half.
void PutBE32(std::vector<uint8_t> *out, uint32_t v) {
    PutBE16(out, v >> 16);
    PutBE16(out, v);
}

// Works on the raw text and ignores what follows the second bar: an indented "|XX..| note" gives
// "XX..". Blanks before a closing bar are kept as pixels of the row.
bool RowText(const Line &line, std::string *row) {
    size_t start = line.raw.find_first_not_of(" \t");
    if (start == std::string::npos || line.raw[start] != '|') return false;
    size_t end = line.raw.find('|', start + 1);
    // With no second bar the row runs to the end of the line, and the trimming below then removes
    // trailing blanks. A row of nothing but blanks becomes empty.
    if (end == std::string::npos) end = line.raw.size();
    *row = line.raw.substr(start + 1, end - start - 1);
    // A row without a closing bar ends at its last non-blank character.
    if (line.raw.find('|', start + 1) == std::string::npos) {
        size_t last = row->find_last_not_of(" \t");
        row->erase(last == std::string::npos ? 0 : last + 1);
    }
    return true;
}

// The token must be a bare word, so a quoted "yes" is an error.
bool FlagValue(const Cursor &cur, const Line &line, const Token &tok, bool *value) {
    const std::string &t = tok.text;
    if (tok.kind == Token::Word && (t == "yes" || t == "true" || t == "1")) *value = true;
    else if (tok.kind == Token::Word && (t == "no" || t == "false" || t == "0")) *value = false;
    else return Fail(cur, line.number, "expected yes or no, not '" + t + "'");
    return true;
}

// Reads the whole body, checks every row, and only then writes the header and pixels, since the
// header needs the final width and height.
bool PictureBlock(Cursor &cur, const Line &head, Resource *out) {
    out->type = FourCC("PICT");
    if (!ParseIdAndName(cur, head, 1, out)) return false;
    PictureState s;
    if (!ReadBody(cur, head, PictureLine, &s)) return false;
    if (s.rows.empty()) return Fail(cur, head.number, "a picture needs at least one row of pixels");
    const int width = (int)s.rows[0].size(), height = (int)s.rows.size();
    if (width == 0) return Fail(cur, s.rowLines[0], "an empty row");
    // At 1024 pixels a 32-bit row takes 4096 bytes, so width, height and row length all fit their
    // 16-bit fields. Raising the limit means checking those fields again.
    if (width > kMaxSide || height > kMaxSide)
        return Fail(cur, head.number, "a picture is at most " + std::to_string(kMaxSide) + " pixels a side");
    // After this loop every row has the same width and each of its characters has a palette entry.
    // The writing code below depends on both: it indexes rows by the first row's width and looks
    // colours up with operator[], which would quietly add a 0 entry for an unknown character.
    for (int y = 0; y < height; y++) {
        if ((int)s.rows[y].size() != width)
            return Fail(cur, s.rowLines[y], "row of " + std::to_string(s.rows[y].size()) +
                                                " pixels; the first row has " + std::to_string(width));
        for (int x = 0; x < width; x++) {
            char c = s.rows[y][x];
            if (!s.palette.count(c))
                return Fail(cur, s.rowLines[y], std::string("character '") + c + "' (column " +
                                                    std::to_string(x + 1) + ") is not in the palette");
        }
    }

    const bool mono = s.depth == 1;
    // 1-bit rows are rounded up to whole 16-bit words: 16 pixels take 2 bytes, 17 take (17 + 15) /
    // 16 * 2 = 4. 32-bit rows take 4 bytes a pixel with no padding.
    const int rowBytes = mono ? (width + 15) / 16 * 2 : width * 4;
    std::vector<uint8_t> &d = out->data;
    // The header from here to the pixels is 36 bytes. A 32-bit picture therefore already ends on a
    // multiple of 4, and the padding at the end only matters for 1-bit ones: three rows of 2 bytes
    // make 42, padded to 44.
    PutBE32(&d, FourCC("ZPIC"));
    // Top, left, bottom, right, so height comes before width here, while the separate size fields
    // further down have width first.
    for (int v : {0, 0, height, width}) PutBE16(&d, (uint32_t)v);   // frame
    PutBE16(&d, 1);                                                   // version
    PutBE16(&d, 1);                                                   // one image
    PutBE16(&d, mono ? 1 : 3);                                        // bitmap or direct pixel map
    PutBE16(&d, (uint32_t)s.depth);
    for (int v : {0, 0, height, width}) PutBE16(&d, (uint32_t)v);   // where: the whole frame
    PutBE16(&d, (uint32_t)width);
    PutBE16(&d, (uint32_t)height);
    PutBE16(&d, (uint32_t)rowBytes);
    PutBE16(&d, 0);
    for (int y = 0; y < height; y++) {
        if (mono) {
            std::vector<uint8_t> row((size_t)rowBytes, 0);
            // The leftmost pixel is the top bit of its byte: x = 10 goes to byte 1 with mask 0x20.
            // The row starts out as zeros, so clear pixels and the padding bits need no work.
            for (int x = 0; x < width; x++)
                if (s.palette[s.rows[y][x]]) row[x >> 3] |= (uint8_t)(0x80 >> (x & 7));
            d.insert(d.end(), row.begin(), row.end());
        } else {
            // The 0x00BBGGRR value goes out high byte first, so a pure red pixel is the bytes 00
            // 00 00 FF.
            for (int x = 0; x < width; x++) PutBE32(&d, s.palette[s.rows[y][x]]);
        }
    }
    while (d.size() % 4) d.push_back(0);
    return true;
}

namespace {

// While openRows is above 0 the last entry of patterns is still incomplete. openLine remembers
// where it began, for the error if its rows run out.
struct PatternState {
    std::vector<std::vector<uint8_t>> patterns;
    int openRows = 0;      // rows still due for the pattern being drawn
    int openLine = 0;
};

bool PatternLine(const Cursor &cur, const Line &line, void *state) {
    PatternState *s = (PatternState *)state;
    std::string row;
    if (RowText(line, &row)) {
        if (s->openRows == 0) return Fail(cur, line.number, "a row outside a pattern (write 'pattern' first)");
        if (row.size() != 8) return Fail(cur, line.number, "a pattern row has 8 pixels");
        uint8_t bits = 0;
        for (int x = 0; x < 8; x++) {
            char c = row[x];
            // The first character is the top bit, so "X.X.X.X." gives 0xAA.
            if (c == 'X' || c == '#') bits |= (uint8_t)(0x80 >> x);
            else if (c != '.') return Fail(cur, line.number, std::string("pattern pixels are X, # or ., not '") + c + "'");
        }
        // openRows is above 0 only after a bare "pattern" line has added an entry, so back()
        // always exists here.
        s->patterns.back().push_back(bits);
        s->openRows--;
        return true;
    }
    const Token &first = line.tokens[0];
    if (first.kind != Token::Word || first.text != "pattern")
        return Fail(cur, line.number, "unknown keyword '" + first.text + "' in a pattern list");
    // A new pattern may only start when the one before is full. With 3 rows still due the message
    // says it has 5, and it names the line where that pattern began.
    if (s->openRows != 0)
        return Fail(cur, s->openLine, "pattern has " + std::to_string(8 - s->openRows) + " rows; it needs 8");
    if (line.tokens.size() == 1) {
        s->patterns.emplace_back();
        s->openRows = 8;
        s->openLine = line.number;
        return true;
    }
    if (line.tokens.size() != 9) return Fail(cur, line.number, "expected: pattern, or pattern and eight hex bytes");
    std::vector<uint8_t> p;
    for (size_t i = 1; i < 9; i++) {
        const std::string &t = line.tokens[i].text;
        // The length is tested first, so t[0] and t[1] are read only when both exist.
        if (line.tokens[i].kind != Token::Word || t.size() != 2 || Hex(t[0]) < 0 || Hex(t[1]) < 0)
            return Fail(cur, line.number, "bad hex byte '" + t + "'");
        p.push_back((uint8_t)(Hex(t[0]) * 16 + Hex(t[1])));
    }
    s->patterns.push_back(p);
    return true;
}

}  // namespace

bool PatternListBlock(Cursor &cur, const Line &head, Resource *out) {
    out->type = FourCC("PAT#");
    if (!ParseIdAndName(cur, head, 1, out)) return false;
    PatternState s;
    if (!ReadBody(cur, head, PatternLine, &s)) return false;
    // PatternLine notices missing rows only when another "pattern" follows, so the last one in the
    // block is checked here.
    if (s.openRows != 0)
        return Fail(cur, s.openLine, "pattern has " + std::to_string(8 - s.openRows) + " rows; it needs 8");
    // Keeps the count positive even when read as a signed 16-bit number. A list with no patterns
    // passes and is written as a count of 0.
    if (s.patterns.size() > 0x7FFF) return Fail(cur, head.number, "too many patterns");
    PutBE16(&out->data, (uint32_t)s.patterns.size());
    // Every pattern is exactly 8 bytes by now, so they follow each other without lengths or
    // padding: two patterns make 2 + 16 = 18 bytes.
    for (const std::vector<uint8_t> &p : s.patterns) out->data.insert(out->data.end(), p.begin(), p.end());
    return true;
}

}  // namespace rezc
