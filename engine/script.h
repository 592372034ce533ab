// Scripts of operations for `zyengine apply DB SCRIPT` (syntax in README.md): each
// line performs and journals one operation, so a test can write exactly the journal
// it needs.
#pragma once
#include <string>

namespace zy {

// Runs `text` on the database. Errors read "origin:line: what"; the database is then
// closed as usual (open transactions cancelled), unless the script crashed it.
bool ApplyScript(const std::string &db, const std::string &text, const std::string &origin,
                 std::string *error);

}  // namespace zy
