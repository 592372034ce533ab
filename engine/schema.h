// The engine's in-memory picture of a database structure: tables, typed fields,
// subtables and users. Read from a structure file (structure_file.cpp), used by the
// database, the record images and the journal writer.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zy {

// Field types. The numbers are those that go into a journal's structure description.
enum FieldType : uint8_t {
    kAlpha = 0,      // short text, at most 80 characters
    kReal = 1,       // double
    kText = 2,       // long text
    kPicture = 3,    // bytes
    kDate = 4,       // days since 1904-01-01, shown as a date
    kBoolean = 6,
    kSubtable = 7,   // a nested table: the value is a list of sub-records
    kInteger = 8,    // 16-bit
    kLongint = 9,    // 32-bit
    kTime = 11,      // seconds since midnight
    kBlob = 30,      // bytes
};

struct FieldDef {
    std::string name;        // at most 31 characters (15 in a narrow description)
    FieldType type = kAlpha;
    int subtable = -1;       // kSubtable: index into Schema::subtables
};

struct TableDef {
    std::string name;
    std::vector<FieldDef> fields;
};

struct UserDef {
    std::string name;
    int group = 1;           // 1: the users, 2: the group names that follow them
};

struct Schema {
    std::vector<TableDef> tables;     // table number t + 1 is tables[t]
    std::vector<TableDef> subtables;  // referenced by FieldDef::subtable; names unused
    std::vector<UserDef> users;
    bool wide = true;                 // structure descriptions with 32-byte names
};

}  // namespace zy
