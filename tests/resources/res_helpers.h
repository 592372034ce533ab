// Helpers shared by the resource tests: a temporary folder per test, whole-file
// bytes, big-endian fields, and running the compiler.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "zp_files.h"
#include "zp_memory.h"
#include "zp_resources.h"

#include "support/temp_dir.h"

namespace restest {

using Bytes = std::vector<uint8_t>;

inline Bytes ReadBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string &path, const Bytes &b) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write((const char *)b.data(), (std::streamsize)b.size());
}

inline void WriteText(const std::string &path, const std::string &text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

inline uint32_t Get32(const Bytes &b, size_t at) {
    return ((uint32_t)b.at(at) << 24) | ((uint32_t)b.at(at + 1) << 16) | ((uint32_t)b.at(at + 2) << 8) |
           b.at(at + 3);
}
inline uint16_t Get16(const Bytes &b, size_t at) { return (uint16_t)((b.at(at) << 8) | b.at(at + 1)); }
inline void Put32(Bytes &b, size_t at, uint32_t v) {
    b.at(at) = (uint8_t)(v >> 24);
    b.at(at + 1) = (uint8_t)(v >> 16);
    b.at(at + 2) = (uint8_t)(v >> 8);
    b.at(at + 3) = (uint8_t)v;
}
inline void Put16(Bytes &b, size_t at, uint16_t v) {
    b.at(at) = (uint8_t)(v >> 8);
    b.at(at + 1) = (uint8_t)v;
}

inline Bytes HandleBytes(Handle h) {
    const uint8_t *p = (const uint8_t *)HDeref(h);
    int32_t n = GetHandleSize(h);
    return p == nullptr ? Bytes() : Bytes(p, p + n);
}

inline std::string PStr(const unsigned char *s) { return std::string((const char *)s + 1, s[0]); }

// A fresh folder under /tmp for each test, removed afterwards. Resource files the
// test opened must be closed by the test itself.
class TempDirTest : public ::testing::Test {
protected:
    zytest::TempDir temp{"zy-res"};
    const std::string dir = temp.path;
    std::string Path(const std::string &name) const { return temp.File(name); }
};

struct RunResult {
    int status = -1;
    std::string err;
};

// Runs zyrezc with the given arguments (already quoted as needed).
inline RunResult RunCompiler(const std::string &args, const std::string &scratch) {
    std::string errFile = scratch + "/zyrezc.stderr";
    std::string cmd = std::string(ZY_BIN_DIR) + "/zyrezc " + args + " 2>'" + errFile + "'";
    int raw = std::system(cmd.c_str());
    RunResult r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    Bytes e = ReadBytes(errFile);
    r.err.assign(e.begin(), e.end());
    std::remove(errFile.c_str());
    return r;
}

}  // namespace restest
