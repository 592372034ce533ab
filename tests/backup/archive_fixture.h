// Helpers shared by the archive tests: journal bytes to back up, whole-file reads and
// writes, running zyengine, counted strings and the alerts the module showed.
#pragma once
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "zp_types.h"

#include "support/recorder.h"

namespace archivetest {

typedef std::vector<unsigned char> Bytes;

// Journal bytes that differ everywhere, so a block taken from the wrong place shows.
inline Bytes JournalBytes(size_t n, uint32_t seed)
{
    Bytes out(n);
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < n; i++) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        out[i] = (unsigned char)(x >> 24);
    }
    return out;
}

inline Bytes ReadAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteAll(const std::string &path, const Bytes &bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), (std::streamsize)bytes.size());
}

// Runs zyengine with these arguments; its exit status, or -1 if it did not exit.
inline int Engine(const std::string &args)
{
    std::string cmd = std::string(ZY_BIN_DIR) + "/zyengine " + args + " >/dev/null 2>&1";
    int rc = system(cmd.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

inline std::string Text(ConstStringPtr s) { return std::string(reinterpret_cast<const char *>(s) + 1, s[0]); }

struct Counted {
    Str255 s;
    explicit Counted(const std::string &t)
    {
        s[0] = (unsigned char)t.size();
        memcpy(s + 1, t.data(), t.size());
    }
};

using zytest::Recorder;
using zytest::SeenAlert;

}  // namespace archivetest
