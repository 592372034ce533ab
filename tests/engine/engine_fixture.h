// Helpers shared by the engine's tests: temporary folders, files, running zyengine,
// and a small journal reader written from the journal's format alone.
#pragma once
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace enginetest {

using zytest::TempDir;

inline std::string ReadText(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

inline std::vector<uint8_t> ReadBytes(const std::string &path) {
    const std::string t = ReadText(path);
    return std::vector<uint8_t>(t.begin(), t.end());
}

inline void WriteText(const std::string &path, const std::string &text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

inline void WriteBytes(const std::string &path, const std::vector<uint8_t> &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), (std::streamsize)bytes.size());
}

inline std::string DemoStructure() { return std::string(ZY_SOURCE_DIR) + "/examples/demo.structure"; }
inline std::string Engine() { return std::string(ZY_BIN_DIR) + "/zyengine"; }

struct RunResult {
    int status = -1;
    std::string out, err;
};

// Runs zyengine with the arguments (each quoted for the shell by the caller's care:
// tests only pass temporary paths and plain words).
inline RunResult RunEngine(const std::string &args, const std::string &dir) {
    RunResult r;
    const std::string out = dir + "/.stdout", err = dir + "/.stderr";
    const std::string cmd = "'" + Engine() + "' " + args + " >'" + out + "' 2>'" + err + "' </dev/null";
    const int rc = std::system(cmd.c_str());
    r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    r.out = ReadText(out);
    r.err = ReadText(err);
    return r;
}

// A journal read back from its bytes.
struct JRecord {
    uint32_t pos = 0;
    uint32_t tag = 0, stamp = 0;
    int kind = 0;
    int16_t process = 0, user = 0, tablenum = 0;
    int32_t recnum = 0;
    std::vector<uint8_t> data;
};

struct JFile {
    bool ok = false;
    uint32_t opcount = 0, lognum = 0, baseid = 0, lastpos = 0;
    int64_t lastop = 0, firstop = 0;
    std::vector<JRecord> records;
};

// Big-endian words of a file's bytes; a read past the end throws, so a test that
// reads a short file fails instead of reading beyond the buffer.
inline uint32_t Be32(const std::vector<uint8_t> &b, size_t at) {
    return (uint32_t)b.at(at) << 24 | (uint32_t)b.at(at + 1) << 16 | (uint32_t)b.at(at + 2) << 8 | b.at(at + 3);
}
inline int16_t Be16(const std::vector<uint8_t> &b, size_t at) { return (int16_t)(b.at(at) << 8 | b.at(at + 1)); }

inline JFile ReadJournal(const std::string &path) {
    JFile j;
    const std::vector<uint8_t> b = ReadBytes(path);
    if (b.size() < 36) return j;
    j.opcount = Be32(b, 0);
    j.lastop = (int64_t)((uint64_t)Be32(b, 8) << 32 | Be32(b, 12));
    j.firstop = (int64_t)((uint64_t)Be32(b, 16) << 32 | Be32(b, 20));
    j.lognum = Be32(b, 24);
    j.baseid = Be32(b, 28);
    j.lastpos = Be32(b, 32);
    size_t p = 36;
    while (p + 24 <= b.size() && p <= j.lastpos) {
        JRecord r;
        r.pos = (uint32_t)p;
        r.tag = Be32(b, p);
        if (r.tag != 0x04049988u && r.tag != 0x04049999u) return j;
        r.stamp = Be32(b, p + 4);
        r.kind = b[p + 8];
        r.process = Be16(b, p + 10);
        r.user = Be16(b, p + 12);
        r.recnum = (int32_t)Be32(b, p + 14);
        r.tablenum = Be16(b, p + 18);
        const uint32_t len = Be32(b, p + 20);
        if (p + 24 + len > b.size()) return j;
        r.data.assign(b.begin() + (long)p + 24, b.begin() + (long)(p + 24 + len));
        j.records.push_back(r);
        p += 24 + len;
    }
    j.ok = true;
    return j;
}

}  // namespace enginetest
