// Reading a database's structure file (the text format is described at the top of
// structure_file.cpp and in README.md) into a Schema.
#pragma once
#include <string>
#include "schema.h"

namespace zy {

// Parses structure text. `origin` names it in errors, which read "origin:line: what".
// On failure *schema is left as it was.
bool ParseStructure(const std::string &text, const std::string &origin, Schema *schema,
                    std::string *error);
// Reads and parses a file.
bool LoadStructureFile(const std::string &path, Schema *schema, std::string *error);

// Number that a user's operations carry in journals: the n-th user of the first group
// (from 0) is n + 1, the k-th name of the second group is -11 - k.
int16_t UserNumber(const Schema &schema, size_t userIndex);
// Index into schema.users of a user number, or -1.
int UserIndex(const Schema &schema, int number);

}  // namespace zy
