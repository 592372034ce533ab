// zyrezc: cutting sources into tokens, text conversion, and the token readers that
// every block handler uses.
#include "rezc.h"

#include <cstdio>
#include <sys/stat.h>

#include "zp_text.h"

namespace rezc {

namespace {

// Returns -1 for anything that is not a hex digit, so callers can test for a negative result.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Newline is left out because LexSource has already cut the text at each one.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

// Takes the bad value from Utf8To1252, where a negative number means the bytes were not UTF-8 at
// all; 0x4E2D gives "U+4E2D".
std::string Printable(long cp) {
    char buf[32];
    if (cp < 0)
        snprintf(buf, sizeof buf, "invalid UTF-8");
    else
        snprintf(buf, sizeof buf, "U+%04lX", cp);
    return buf;
}

// One quoted token starting at text[i] (the quote); i ends past the closing quote.
bool LexQuoted(const Cursor &cur, int lineNo, const std::string &text, size_t *i, Token *tok) {
    const char quote = text[*i];
    tok->kind = quote == '"' ? Token::String : Token::Type;
    std::string literal;   // source bytes waiting to be converted
    // A failed conversion is stored in the token instead of ending the lexing, because a reader
    // that uses raw, such as the file directive, needs no converted text. StringValue and
    // TypeValue report it when the text is wanted. Only the first failure in a token is kept.
    auto flush = [&]() {
        std::string converted;
        long bad = 0;
        if (!Utf8To1252(literal, &converted, &bad)) {
            if (tok->convError.empty())
                tok->convError = "character " + Printable(bad) + " has no Windows-1252 form";
        }
        tok->text += converted;
        literal.clear();
    };
    size_t p = *i + 1;
    while (true) {
        if (p >= text.size()) return Fail(cur, lineNo, "unterminated quoted text");
        char c = text[p];
        if (c == quote) break;
        if (c != '\\') {
            literal += c;
            // raw keeps the source bytes with only the escapes resolved, while text gets the
            // Windows-1252 form.
            tok->raw += c;
            p++;
            continue;
        }
        if (p + 1 >= text.size()) return Fail(cur, lineNo, "unterminated quoted text");
        char e = text[p + 1];
        char byte;
        size_t used = 2;
        switch (e) {
        case '"': byte = '"'; break;
        case '\'': byte = '\''; break;
        case '\\': byte = '\\'; break;
        case 'n': byte = '\n'; break;
        case 'r': byte = '\r'; break;
        case 't': byte = '\t'; break;
        case 'x': {
            // Both digits are bounds-checked here, so a line that ends within the escape gives -1
            // and the error below. With \x41, hi is 4 and lo is 1, which makes byte 0x41, and used
            // covers all four source characters.
            int hi = p + 2 < text.size() ? HexDigit(text[p + 2]) : -1;
            int lo = p + 3 < text.size() ? HexDigit(text[p + 3]) : -1;
            if (hi < 0 || lo < 0) return Fail(cur, lineNo, "\\x needs two hex digits");
            byte = (char)(hi * 16 + lo);
            used = 4;
            break;
        }
        default:
            return Fail(cur, lineNo, std::string("unknown escape \\") + e);
        }
        // An escaped character is already a byte of the target: it bypasses conversion.
        flush();
        tok->text += byte;
        tok->raw += byte;
        p += used;
    }
    flush();
    *i = p + 1;
    return true;
}

}  // namespace

// Always returns false, so a caller can report and give up in one return statement.
bool Fail(const Cursor &cur, int line, const std::string &message) {
    fprintf(stderr, "%s:%d: %s\n", cur.src != nullptr ? cur.src->path.c_str() : "?", line,
            message.c_str());
    return false;
}

// On failure out is empty and bad holds the character without a Windows-1252 form, or -1 when the
// input is not valid UTF-8.
bool Utf8To1252(const std::string &in, std::string *out, long *bad) {
    // The input size is always room enough: a Windows-1252 character takes one byte and its UTF-8
    // form at least one. The resize below cuts off the unused rest.
    out->assign(in.size(), '\0');
    uint32_t badChar = 0;
    int32_t n = ConvertTextExact((const unsigned char *)in.data(), (int32_t)in.size(),
                                 (unsigned char *)&(*out)[0], (int32_t)out->size(), &badChar);
    if (n < 0) {
        out->clear();
        *bad = badChar == kNotUtf8 ? -1 : (long)badChar;
        return false;
    }
    out->resize((size_t)n);
    return true;
}

// Each source line gets a Line, blank and comment lines included, and numbers start at 1 to match
// an editor. Nothing is interpreted here; only malformed quoted text fails.
bool LexSource(const std::string &path, const std::string &text, Source *src) {
    src->path = path;
    size_t slash = path.rfind('/');
    // "src/a.r" gives "src", "a.r" gives ".", and "/a.r" keeps its slash and gives "/".
    src->folder = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
    src->lines.clear();
    Cursor cur;
    cur.src = src;
    size_t start = 0;
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) start = 3;   // a byte-order mark
    int number = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        Line line;
        line.number = ++number;
        line.raw = text.substr(start, end - start);
        // Drops the carriage return of a CRLF line ending, so raw holds the line without it.
        if (!line.raw.empty() && line.raw.back() == '\r') line.raw.pop_back();
        const std::string &s = line.raw;
        size_t i = 0;
        while (i < s.size()) {
            if (IsSpace(s[i])) {
                i++;
                continue;
            }
            if (s[i] == '#') break;   // a comment begins where a token would
            Token tok;
            if (s[i] == '"' || s[i] == '\'') {
                if (!LexQuoted(cur, line.number, s, &i, &tok)) return false;
            } else {
                // A word runs to the next space, so a '#' or a quote inside it belongs to it; this
                // is what lets STR# and PAT# be keywords.
                size_t j = i;
                while (j < s.size() && !IsSpace(s[j])) j++;
                tok.kind = Token::Word;
                tok.text = s.substr(i, j - i);
                i = j;
            }
            line.tokens.push_back(std::move(tok));
        }
        src->lines.push_back(std::move(line));
        // The last line may lack a newline. Without this break, start would move past the end of
        // the text.
        if (end == text.size()) break;
        start = end + 1;
    }
    return true;
}

// Lines without tokens are skipped, so callers may read tokens[0] unchecked. The pointer leads
// into the source's own lines and holds only while those stay unchanged.
bool NextLine(Cursor &cur, const Line **line) {
    while (cur.next < cur.src->lines.size()) {
        const Line &l = cur.src->lines[cur.next++];
        if (!l.tokens.empty()) {
            *line = &l;
            return true;
        }
    }
    return false;
}

bool IsEnd(const Line &line) {
    return line.tokens.size() == 1 && line.tokens[0].kind == Token::Word && line.tokens[0].text == "end";
}

// Reads an optional sign, then decimal or 0x digits, and accepts lo to hi inclusive. "-0x10" gives
// -16, "010" is decimal ten, and value is left alone on failure.
bool ParseInteger(const Cursor &cur, const Line &line, const Token &tok, int64_t lo, int64_t hi,
                  int64_t *value) {
    const std::string &s = tok.text;
    bool ok = tok.kind == Token::Word && !s.empty();
    size_t i = 0;
    bool negative = false;
    if (ok && (s[0] == '-' || s[0] == '+')) {
        negative = s[0] == '-';
        i = 1;
    }
    int base = 10;
    if (ok && s.size() > i + 1 && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // Rejects a bare sign or a bare "0x", which have no digits left at this point.
    ok = ok && i < s.size();
    uint64_t v = 0;
    for (; ok && i < s.size(); i++) {
        int d = HexDigit(s[i]);
        if (d < 0 || d >= base) ok = false;
        else if (v > (1ull << 40)) ok = false;   // far past any width we write
        else v = v * base + d;
    }
    if (!ok) return Fail(cur, line.number, "bad number '" + s + "'");
    int64_t x = negative ? -(int64_t)v : (int64_t)v;
    if (x < lo || x > hi)
        return Fail(cur, line.number, "number " + s + " out of range " + std::to_string(lo) + ".." +
                                          std::to_string(hi));
    *value = x;
    return true;
}

// The length limit counts converted bytes, so an accented letter of two UTF-8 bytes counts as one.
bool StringValue(const Cursor &cur, const Line &line, const Token &tok, size_t maxLength,
                 std::string *value) {
    if (tok.kind != Token::String) return Fail(cur, line.number, "expected a quoted string");
    if (!tok.convError.empty()) return Fail(cur, line.number, tok.convError);
    if (tok.text.size() > maxLength)
        return Fail(cur, line.number, "string too long (" + std::to_string(tok.text.size()) +
                                          " bytes, at most " + std::to_string(maxLength) + ")");
    *value = tok.text;
    return true;
}

// Accepts a bare word or single quotes; the quotes are needed when the type contains a space.
bool TypeValue(const Cursor &cur, const Line &line, const Token &tok, uint32_t *type) {
    if (tok.kind == Token::String) return Fail(cur, line.number, "a type is written 'TYPE', not \"TYPE\"");
    if (!tok.convError.empty()) return Fail(cur, line.number, tok.convError);
    if (tok.text.size() != 4)
        return Fail(cur, line.number, "a type has four characters: '" + tok.text + "'");
    uint32_t t = 0;
    // The first character ends up in the top byte: 'ABCD' becomes 0x41424344. Reading each as
    // unsigned keeps bytes from 0x80 up from sign-extending over the earlier ones.
    for (unsigned char c : tok.text) t = (t << 8) | c;
    *type = t;
    return true;
}

// at is the index of the id token: 1 after a plain keyword, 2 where a type comes first, as in a
// data block. The name may be left out.
bool ParseIdAndName(const Cursor &cur, const Line &head, size_t at, Resource *res) {
    if (head.tokens.size() <= at) return Fail(cur, head.number, "missing resource id");
    if (head.tokens.size() > at + 2) return Fail(cur, head.number, "unexpected text after the resource name");
    int64_t id;
    if (!ParseInteger(cur, head, head.tokens[at], -32768, 32767, &id)) return false;
    res->id = (int16_t)id;
    if (head.tokens.size() == at + 2) {
        if (!StringValue(cur, head, head.tokens[at + 1], 255, &res->name)) return false;
        // An empty name "" counts as no name.
        res->hasName = !res->name.empty();
    }
    return true;
}

// Hands each line to perLine until "end", which is consumed. perLine has reported its own failure,
// so false is just passed on.
bool ReadBody(Cursor &cur, const Line &head, BodyLineProc perLine, void *state) {
    const Line *line;
    while (NextLine(cur, &line)) {
        if (IsEnd(*line)) return true;
        if (!perLine(cur, *line, state)) return false;
    }
    // Reported at the head line, since the block that was left open is more useful to find than
    // the end of the source.
    return Fail(cur, head.number, "block has no 'end'");
}

// An absolute name is tried as it is. Others are looked for beside the source first and then in
// the include folders in their given order, and the first regular file wins, so a folder of that
// name is passed over.
bool FindFile(const Cursor &cur, const std::string &name, std::string *path) {
    struct stat st;
    std::vector<std::string> candidates;
    if (!name.empty() && name[0] == '/') {
        candidates.push_back(name);
    } else {
        candidates.push_back(cur.src->folder + "/" + name);
        if (cur.options != nullptr)
            for (const std::string &dir : cur.options->includeDirs) candidates.push_back(dir + "/" + name);
    }
    for (const std::string &c : candidates) {
        if (stat(c.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            *path = c;
            return true;
        }
    }
    return false;
}

// Makes a type printable for messages: bytes outside printable ASCII appear as \xNN, so 0x41424300
// reads 'ABC\x00'.
std::string TypeText(uint32_t type) {
    std::string s = "'";
    for (int shift = 24; shift >= 0; shift -= 8) {
        unsigned char c = (unsigned char)(type >> shift);
        if (c >= 0x20 && c < 0x7F) {
            s += (char)c;
        } else {
            char buf[8];
            snprintf(buf, sizeof buf, "\\x%02X", c);
            s += buf;
        }
    }
    return s + "'";
}

}  // namespace rezc
