// A folder of its own under /tmp for a test, a fixture or a benchmark, removed with
// everything in it when the TempDir goes. Every test folder uses this one, so a folder
// is never left behind and nothing is removed through a shell.
#pragma once
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace zytest {

struct TempDir {
    std::string path;

    // The folder is /tmp/PREFIX-XXXXXX. A machine that cannot make one cannot run the
    // test at all: that ends the program with the reason, rather than letting the
    // test write somewhere else.
    explicit TempDir(const char *prefix = "zy-test")
    {
        std::string pattern = std::string("/tmp/") + prefix + "-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (mkdtemp(name.data()) == nullptr) {
            fprintf(stderr, "cannot make a temporary folder %s: %s\n", pattern.c_str(), strerror(errno));
            abort();
        }
        path = name.data();
    }
    ~TempDir()
    {
        std::error_code ignored;   // a folder already gone is no fault of the test
        std::filesystem::remove_all(path, ignored);
    }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    // The path of `name` inside the folder.
    std::string File(const std::string &name) const { return path + "/" + name; }
    std::string operator/(const std::string &name) const { return File(name); }
};

}  // namespace zytest
