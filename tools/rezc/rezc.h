// zyrezc, the resource compiler: the pieces its parts share.
//
// A source is read whole and cut into lines of tokens (lexer.cpp). The top level
// (compile.cpp) takes the first word of each line as a block keyword and hands the
// block to that keyword's handler, which reads its lines up to "end" and produces one
// resource. The handlers live in tables (blocks.cpp, data.cpp): a new kind of block
// is one function and one line in kBlockKeywords.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace rezc {

struct Token {
    enum Kind { Word, String, Type };
    Kind kind = Word;
    std::string text;        // Word: as written. String and Type: after escapes, in Windows-1252
    std::string raw;         // String and Type: after escapes, the source's own bytes (for paths)
    std::string convError;   // why text could not be made (a character 1252 lacks); empty when fine
};

struct Line {
    int number = 0;
    std::string raw;                 // the line as written, without its end
    std::vector<Token> tokens;       // empty for blank and comment-only lines
};

struct Source {
    std::string path;
    std::string folder;              // where "file" directives look first
    std::vector<Line> lines;
};

struct Resource {
    uint32_t type = 0;
    int16_t id = 0;
    bool hasName = false;
    std::string name;                // Windows-1252
    std::vector<uint8_t> data;       // in file order (big-endian)
    std::string where;               // "file:line" of its head, for messages
};

struct Options {
    std::vector<std::string> includeDirs;
};

// Walks the lines of one source for the handlers.
struct Cursor {
    const Source *src = nullptr;
    const Options *options = nullptr;
    size_t next = 0;                 // index into src->lines
};

// Prints "file:line: message" to standard error; returns false so that handlers can
// write `return Fail(...)`.
bool Fail(const Cursor &cur, int line, const std::string &message);

// Lexing (lexer.cpp). Fills src->lines; false (with the message printed) on a
// malformed line: unterminated quote, bad escape, invalid UTF-8.
bool LexSource(const std::string &path, const std::string &text, Source *src);
// UTF-8 to Windows-1252; false with *bad set to the offending character's code point
// (or -1 for invalid UTF-8).
bool Utf8To1252(const std::string &in, std::string *out, long *bad);

// The next line that holds tokens; false at the end of the source.
bool NextLine(Cursor &cur, const Line **line);
// True when the line is the "end" of a block.
bool IsEnd(const Line &line);

// Token readers shared by handlers; each reports its own error.
bool ParseInteger(const Cursor &cur, const Line &line, const Token &tok, int64_t lo, int64_t hi,
                  int64_t *value);
// A string token's Windows-1252 text, at most maxLength bytes.
bool StringValue(const Cursor &cur, const Line &line, const Token &tok, size_t maxLength,
                 std::string *value);
// A four-character type: a quoted 'TYPE' or a bare word of four characters.
bool TypeValue(const Cursor &cur, const Line &line, const Token &tok, uint32_t *type);
// Reads "ID" and an optional quoted name from tokens[at...] of a block's head.
bool ParseIdAndName(const Cursor &cur, const Line &head, size_t at, Resource *res);
// Reads a block's body lines up to "end", giving each to perLine.
typedef bool (*BodyLineProc)(const Cursor &cur, const Line &line, void *state);
bool ReadBody(Cursor &cur, const Line &head, BodyLineProc perLine, void *state);
// Looks for a file beside the source, then in each include folder.
bool FindFile(const Cursor &cur, const std::string &name, std::string *path);

// Block keywords (blocks.cpp).
typedef bool (*BlockHandler)(Cursor &cur, const Line &head, Resource *out);
struct BlockKeyword {
    const char *word;
    BlockHandler handler;
};
const BlockKeyword *FindBlockKeyword(const std::string &word);

// The body of a "data" block (data.cpp): one directive per line, appended to data.
bool DataDirective(const Cursor &cur, const Line &line, std::vector<uint8_t> *data);

// Blocks of the window half, each in a file of its own: pictures and pattern lists
// (picture.cpp), dialog templates and item lists (templates.cpp), menus (menu.cpp).
bool PictureBlock(Cursor &cur, const Line &head, Resource *out);
bool PatternListBlock(Cursor &cur, const Line &head, Resource *out);
bool DialogBlock(Cursor &cur, const Line &head, Resource *out);
bool ItemListBlock(Cursor &cur, const Line &head, Resource *out);
bool MenuBlock(Cursor &cur, const Line &head, Resource *out);

// Small helpers of those blocks.
uint32_t FourCC(const char *four);
void PutBE16(std::vector<uint8_t> *out, uint32_t v);
void PutBE32(std::vector<uint8_t> *out, uint32_t v);
// The pixels of a row line "|....|" of a picture or pattern: the characters between
// the first bar and the next one (or the line's end); false when the line is no row.
bool RowText(const Line &line, std::string *row);
// "yes"/"no" (also 1/0, true/false) of a token.
bool FlagValue(const Cursor &cur, const Line &line, const Token &tok, bool *value);

// Whole compilation (compile.cpp): every source in order, then the checks across them.
bool CompileSources(const std::vector<std::string> &paths, const Options &options,
                    std::vector<Resource> *out);

std::string TypeText(uint32_t type);   // for messages: 'STR#'

}  // namespace rezc
