// zyrezc: the directives of a "data" block, one per line, each appending bytes in
// file order (big-endian). To add a directive, add a handler and a line to
// kDirectives.
#include "rezc.h"

#include <cstdio>

namespace rezc {

namespace {

struct Directive;
typedef bool (*DirectiveProc)(const Cursor &cur, const Line &line, const Directive &d,
                              std::vector<uint8_t> *out);
struct Directive {
    const char *word;
    DirectiveProc proc;
    int width;        // bytes per value for the integer directives; padded size for pstrN
    bool isSigned;
};

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void PutBE(std::vector<uint8_t> *out, uint64_t v, int width) {
    for (int shift = (width - 1) * 8; shift >= 0; shift -= 8) out->push_back((uint8_t)(v >> shift));
}

// Integers: decimal values within the type's range; hex values may also give the bit
// pattern of a negative signed value (i16 0xFFFF is -1).
bool Integers(const Cursor &cur, const Line &line, const Directive &d, std::vector<uint8_t> *out) {
    if (line.tokens.size() < 2) return Fail(cur, line.number, std::string(d.word) + " needs at least one number");
    const int bits = d.width * 8;
    const int64_t umax = (int64_t)((1ull << bits) - 1);
    for (size_t i = 1; i < line.tokens.size(); i++) {
        const Token &t = line.tokens[i];
        bool hex = t.text.find("0x") != std::string::npos || t.text.find("0X") != std::string::npos;
        int64_t lo = d.isSigned ? -(int64_t)(1ull << (bits - 1)) : 0;
        int64_t hi = d.isSigned && !hex ? (int64_t)((1ull << (bits - 1)) - 1) : umax;
        int64_t v;
        if (!ParseInteger(cur, line, t, lo, hi, &v)) return false;
        PutBE(out, (uint64_t)v, d.width);
    }
    return true;
}

bool OneString(const Cursor &cur, const Line &line, const Directive &d, size_t max, std::string *text) {
    if (line.tokens.size() != 2) return Fail(cur, line.number, std::string(d.word) + " takes one quoted string");
    return StringValue(cur, line, line.tokens[1], max, text);
}

// pstr "text": a length byte, then the text.
bool CountedString(const Cursor &cur, const Line &line, const Directive &d, std::vector<uint8_t> *out) {
    std::string text;
    if (!OneString(cur, line, d, 255, &text)) return false;
    out->push_back((uint8_t)text.size());
    out->insert(out->end(), text.begin(), text.end());
    return true;
}

// pstrN "text": a counted string in a field of N bytes, zero-padded.
bool PaddedString(const Cursor &cur, const Line &line, const Directive &d, std::vector<uint8_t> *out) {
    std::string text;
    if (!OneString(cur, line, d, (size_t)d.width - 1, &text)) return false;
    out->push_back((uint8_t)text.size());
    out->insert(out->end(), text.begin(), text.end());
    out->insert(out->end(), (size_t)d.width - 1 - text.size(), 0);
    return true;
}

// bytes 00 ff 10 (or 00ff10): hex bytes as they are.
bool HexBytes(const Cursor &cur, const Line &line, const Directive &, std::vector<uint8_t> *out) {
    if (line.tokens.size() < 2) return Fail(cur, line.number, "bytes needs at least one hex byte");
    for (size_t i = 1; i < line.tokens.size(); i++) {
        const Token &t = line.tokens[i];
        const std::string &s = t.text;
        bool ok = t.kind == Token::Word && !s.empty() && s.size() % 2 == 0;
        std::vector<uint8_t> bytes;
        for (size_t k = 0; ok && k < s.size(); k += 2) {
            int hi = HexValue(s[k]), lo = HexValue(s[k + 1]);
            ok = hi >= 0 && lo >= 0;
            if (ok) bytes.push_back((uint8_t)(hi * 16 + lo));
        }
        if (!ok) return Fail(cur, line.number, "bad hex bytes '" + s + "'");
        out->insert(out->end(), bytes.begin(), bytes.end());
    }
    return true;
}

// rect top left bottom right: four i16.
bool Rectangle(const Cursor &cur, const Line &line, const Directive &, std::vector<uint8_t> *out) {
    if (line.tokens.size() != 5) return Fail(cur, line.number, "rect takes four numbers: top left bottom right");
    for (size_t i = 1; i < 5; i++) {
        int64_t v;
        if (!ParseInteger(cur, line, line.tokens[i], -32768, 32767, &v)) return false;
        PutBE(out, (uint64_t)v, 2);
    }
    return true;
}

// file "name": the bytes of a file beside the source or in an include folder.
bool FileBytes(const Cursor &cur, const Line &line, const Directive &, std::vector<uint8_t> *out) {
    if (line.tokens.size() != 2 || line.tokens[1].kind != Token::String)
        return Fail(cur, line.number, "file takes one quoted file name");
    const std::string &name = line.tokens[1].raw;
    std::string path;
    if (!FindFile(cur, name, &path)) return Fail(cur, line.number, "file '" + name + "' not found");
    FILE *f = fopen(path.c_str(), "rb");
    if (f == nullptr) return Fail(cur, line.number, "cannot read '" + path + "'");
    uint8_t buf[65536];
    size_t n;
    bool ok = true;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) {
        out->insert(out->end(), buf, buf + n);
        if (out->size() > 0xFFFFFF) {
            ok = false;
            break;
        }
    }
    if (ferror(f)) ok = false;
    fclose(f);
    if (!ok) return Fail(cur, line.number, "cannot read '" + path + "' (or it is over 16 MiB)");
    return true;
}

const Directive kDirectives[] = {
    {"i8", Integers, 1, true},     {"u8", Integers, 1, false},
    {"i16", Integers, 2, true},    {"u16", Integers, 2, false},
    {"i32", Integers, 4, true},    {"u32", Integers, 4, false},
    {"pstr", CountedString, 0, false},
    {"bytes", HexBytes, 0, false},
    {"rect", Rectangle, 0, false},
    {"file", FileBytes, 0, false},
};

// pstrN for any N from 1 to 256: one entry made up on the spot.
bool PaddedDirective(const std::string &word, Directive *d) {
    if (word.size() <= 4 || word.compare(0, 4, "pstr") != 0) return false;
    int n = 0;
    for (size_t i = 4; i < word.size(); i++) {
        if (word[i] < '0' || word[i] > '9' || n > 1000) return false;
        n = n * 10 + (word[i] - '0');
    }
    if (n < 1 || n > 256) return false;
    *d = Directive{"pstrN", PaddedString, n, false};
    return true;
}

}  // namespace

bool DataDirective(const Cursor &cur, const Line &line, std::vector<uint8_t> *data) {
    const Token &first = line.tokens[0];
    if (first.kind == Token::Word) {
        for (const Directive &d : kDirectives)
            if (first.text == d.word) return d.proc(cur, line, d, data);
        Directive padded;
        if (PaddedDirective(first.text, &padded)) return padded.proc(cur, line, padded, data);
    }
    return Fail(cur, line.number, "unknown keyword '" + first.text + "' in a data block");
}

}  // namespace rezc
