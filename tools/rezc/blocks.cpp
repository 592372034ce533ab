// zyrezc: the block keywords. Each handler reads its head line and its body up to
// "end" and fills one resource, data in file order (big-endian).
//
// To add a kind of block: write a handler with the BlockHandler signature, in a file
// of its own if it is large, and add one line to kBlockKeywords.
#include "rezc.h"

#include <map>

namespace rezc {

namespace {

// STR# ID ["name"]
//   INDEX "text"      indexes from 1; missing ones become empty strings
// end
struct StringListState {
    std::map<int, std::string> strings;
};

bool StringListLine(const Cursor &cur, const Line &line, void *state) {
    StringListState *s = (StringListState *)state;
    if (line.tokens.size() != 2) return Fail(cur, line.number, "expected: INDEX \"text\"");
    int64_t index;
    if (!ParseInteger(cur, line, line.tokens[0], 1, 32767, &index)) return false;
    std::string text;
    if (!StringValue(cur, line, line.tokens[1], 255, &text)) return false;
    if (s->strings.count((int)index) != 0)
        return Fail(cur, line.number, "string " + std::to_string(index) + " given twice");
    s->strings[(int)index] = text;
    return true;
}

bool StringListBlock(Cursor &cur, const Line &head, Resource *out) {
    out->type = ((uint32_t)'S' << 24) | ((uint32_t)'T' << 16) | ((uint32_t)'R' << 8) | '#';
    if (!ParseIdAndName(cur, head, 1, out)) return false;
    StringListState state;
    if (!ReadBody(cur, head, StringListLine, &state)) return false;
    int count = state.strings.empty() ? 0 : state.strings.rbegin()->first;
    out->data.push_back((uint8_t)(count >> 8));
    out->data.push_back((uint8_t)count);
    for (int i = 1; i <= count; i++) {
        auto it = state.strings.find(i);
        const std::string empty;
        const std::string &text = it == state.strings.end() ? empty : it->second;
        out->data.push_back((uint8_t)text.size());
        out->data.insert(out->data.end(), text.begin(), text.end());
    }
    return true;
}

// data TYPE ID ["name"]
//   directives, one per line (data.cpp)
// end
bool DataLine(const Cursor &cur, const Line &line, void *state) {
    return DataDirective(cur, line, (std::vector<uint8_t> *)state);
}

bool DataBlock(Cursor &cur, const Line &head, Resource *out) {
    if (head.tokens.size() < 2) return Fail(cur, head.number, "expected: data TYPE ID [\"name\"]");
    if (!TypeValue(cur, head, head.tokens[1], &out->type)) return false;
    if (!ParseIdAndName(cur, head, 2, out)) return false;
    return ReadBody(cur, head, DataLine, &out->data);
}

const BlockKeyword kBlockKeywords[] = {
    {"STR#", StringListBlock},
    {"data", DataBlock},
    {"picture", PictureBlock},
    {"PAT#", PatternListBlock},
    {"dlog", DialogBlock},
    {"ditl", ItemListBlock},
    {"menu", MenuBlock},
};

}  // namespace

const BlockKeyword *FindBlockKeyword(const std::string &word) {
    for (const BlockKeyword &k : kBlockKeywords)
        if (word == k.word) return &k;
    return nullptr;
}

}  // namespace rezc
