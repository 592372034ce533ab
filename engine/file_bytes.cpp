// Whole reads and writes, whole files and system error texts (see file_bytes.h).
#include "file_bytes.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace zy {

namespace {

// Moves all n bytes with one call after another of `step` (a pread or pwrite at the
// offset reached, or a write at the file's own offset).
template <typename Step>
bool Whole(Step step, size_t n) {
    size_t done = 0;
    while (done < n) {
        const ssize_t k = step(done);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) {
            if (k == 0) errno = EIO;
            return false;
        }
        done += static_cast<size_t>(k);
    }
    return true;
}

}  // namespace

bool WriteAll(int fd, const uint8_t *p, size_t n) {
    return Whole([&](size_t done) { return write(fd, p + done, n - done); }, n);
}

bool WriteAllAt(int fd, const uint8_t *p, size_t n, uint64_t at) {
    return Whole([&](size_t done) { return pwrite(fd, p + done, n - done, static_cast<off_t>(at + done)); }, n);
}

bool ReadAllAt(int fd, uint8_t *p, size_t n, uint64_t at) {
    return Whole([&](size_t done) { return pread(fd, p + done, n - done, static_cast<off_t>(at + done)); }, n);
}

bool ReadWholeFile(const std::string &path, std::string *text, std::string *error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = path + ": cannot be read";
        return false;
    }
    std::ostringstream all;
    all << in.rdbuf();
    *text = all.str();
    return true;
}

std::string SysError(const char *what, const std::string &path) {
    return std::string(what) + " " + path + ": " + std::strerror(errno);
}

}  // namespace zy
