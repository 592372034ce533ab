// zyrezc: the top level of a source (block keywords and their resources) and the
// checks across all sources.
#include "rezc.h"

#include <cstdio>

namespace rezc {

namespace {

// Returns false on a read error even when part of the file is already in text.
bool ReadText(const std::string &path, std::string *text) {
    FILE *f = fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    char buf[65536];
    size_t n;
    text->clear();
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) text->append(buf, n);
    bool ok = !ferror(f);
    fclose(f);
    return ok;
}

// The handler moves this same cursor past the "end" of its block, so the loop resumes at the next
// block head. A quoted first token is not looked up as a keyword.
bool CompileOne(const Source &src, const Options &options, std::vector<Resource> *out) {
    Cursor cur;
    cur.src = &src;
    cur.options = &options;
    const Line *head;
    while (NextLine(cur, &head)) {
        const Token &first = head->tokens[0];
        const BlockKeyword *k = first.kind == Token::Word ? FindBlockKeyword(first.text) : nullptr;
        if (k == nullptr) return Fail(cur, head->number, "unknown keyword '" + first.text + "'");
        Resource res;
        res.where = src.path + ":" + std::to_string(head->number);
        if (!k->handler(cur, *head, &res)) return false;
        // Type and id are known only once the handler has run, so the check comes after it.
        // CompileSources passes one out for every source, so a clash between two files is caught
        // as well as one within a file.
        for (const Resource &other : *out) {
            if (other.type == res.type && other.id == res.id)
                return Fail(cur, head->number, "duplicate resource " + TypeText(res.type) + " " +
                                                   std::to_string(res.id) + " (first at " + other.where + ")");
        }
        out->push_back(std::move(res));
    }
    return true;
}

}  // namespace

// Stops at the first source that fails; out then keeps the resources finished before it.
bool CompileSources(const std::vector<std::string> &paths, const Options &options,
                    std::vector<Resource> *out) {
    for (const std::string &path : paths) {
        std::string text;
        if (!ReadText(path, &text)) {
            fprintf(stderr, "%s: cannot read the source\n", path.c_str());
            return false;
        }
        Source src;
        if (!LexSource(path, text, &src)) return false;
        if (!CompileOne(src, options, out)) return false;
    }
    return true;
}

}  // namespace rezc
