// Helpers of the scenario tests that restore and integrate a journal: running the
// engine from a chosen current folder (the module works in the database's folder,
// or in --work-dir, whatever that is), the engine's commands and dump, counting
// transcript lines, and the path a record file holds.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "scenario_fixture.h"
#include "zp_files.h"
#include "zp_memory.h"
#include "zp_resources.h"

namespace scenario {

// The current directory moved to dir for as long as this lives.
struct InFolder {
    char saved[4096];
    explicit InFolder(const std::string &dir)
    {
        if (getcwd(saved, sizeof saved) == nullptr)
            saved[0] = 0;
        EXPECT_EQ(chdir(dir.c_str()), 0);
    }
    ~InFolder()
    {
        if (saved[0] != 0) {
            EXPECT_EQ(chdir(saved), 0);
        }
    }
};

// Whether the zyengine command succeeded.
inline bool Engine(const TempDir &dir, const std::string &args)
{
    return enginetest::RunEngine(args, dir.path).status == 0;
}

inline std::string Dump(const TempDir &dir, const std::string &db)
{
    return enginetest::RunEngine("dump " + db, dir.path).out;
}

// How many transcript lines begin with start.
inline int Count(const Outcome &r, const std::string &start)
{
    int n = 0;
    for (const std::string &l : r.lines) n += l.rfind(start, 0) == 0;
    return n;
}

// STR 13005 of the record file at path, "<none>" when the file or the string is missing.
inline std::string RecordedPath(const std::string &path)
{
    std::string text = "<none>";
    const int16_t before = CurResFile();
    const int16_t ref = OpenResFilePath(path.c_str(), fsRdPerm);
    if (ref == -1) return text;
    Handle h = Get1Resource(FOURCC('S', 'T', 'R', ' '), 13005);
    if (h != 0 && GetHandleSize(h) > 0) {
        const unsigned char *p = static_cast<const unsigned char *>(HDeref(h));
        text.assign(reinterpret_cast<const char *>(p) + 1, p[0]);
    }
    CloseResFile(ref);
    UseResFile(before);
    return text;
}

}  // namespace scenario
