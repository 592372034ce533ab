// The read window of an open file: serves reads from one stretch of the file and goes
// to the file (pread) only for what lies outside it.
#include "files_readbuf.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <unistd.h>

namespace {

// Reads until `count` bytes arrived or the file ended; 0 or the errno of the failure,
// with *got what arrived before it.
int ReadFully(int fd, char *to, uint32_t count, uint64_t at, uint32_t *got) {
    *got = 0;
    while (*got < count) {
        ssize_t n = pread(fd, to + *got, (size_t)(count - *got), (off_t)(at + *got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) break;
        *got += (uint32_t)n;
    }
    return 0;
}

}  // namespace

uint64_t WindowEnd(const ReadWindow *w) { return w->valid == 0 ? 0 : (uint64_t)w->start + w->valid; }

int ReadThroughWindow(ReadWindow *w, int fd, uint32_t pos, void *out, uint32_t want, uint32_t *moved) {
    char *to = (char *)out;
    uint32_t done = 0;
    int err = 0;
    while (done < want) {
        uint32_t at = pos + done;
        uint32_t left = want - done;
        if (w->valid > 0 && at >= w->start && at - w->start < w->valid) {
            uint32_t n = std::min(w->valid - (at - w->start), left);
            memcpy(to + done, w->data.get() + (at - w->start), n);
            done += n;
            continue;
        }
        if (!w->data && left < kReadWindowSize) w->data.reset(new (std::nothrow) char[kReadWindowSize]);
        if (!w->data || left >= kReadWindowSize) {
            // A read as large as the window gains nothing from it; without the memory
            // for a window the file is read directly, only slower.
            uint32_t got = 0;
            err = ReadFully(fd, to + done, left, at, &got);
            done += got;
            break;
        }
        // The window moves to the stretch that holds `at`. Until it is filled it holds
        // nothing, so a failed read leaves no stale or half-read bytes.
        uint64_t end = WindowEnd(w);
        bool onward = end > 0 && at >= end && at - end < w->fill;
        w->fill = onward ? std::min(2 * w->fill, kReadWindowSize) : kFirstFill;
        uint32_t start = at & ~(kFirstFill - 1);
        // Nothing past 4 GiB: no mark reaches it, and window ends stay within 2^32.
        uint32_t fill = (uint32_t)std::min<uint64_t>(w->fill, ((uint64_t)1 << 32) - start);
        uint32_t got = 0;
        w->start = start;
        w->valid = 0;
        err = ReadFully(fd, w->data.get(), fill, start, &got);
        if (err != 0) break;
        w->valid = got;
        if (at - start >= got) break;   // the file ends before `at`
    }
    *moved = done;
    return err;
}

void PatchWindow(ReadWindow *w, uint32_t pos, const void *bytes, uint32_t count) {
    if (w->valid == 0 || count == 0) return;
    uint64_t from = std::max<uint64_t>(pos, w->start);
    uint64_t to = std::min<uint64_t>((uint64_t)pos + count, WindowEnd(w));
    if (from >= to) return;
    // Bytes written past the window's end are not taken in: the window keeps ending
    // where the file ended when it was read, and a read beyond goes to the file.
    memcpy(w->data.get() + (from - w->start), (const char *)bytes + (from - pos), (size_t)(to - from));
}

void CutWindow(ReadWindow *w, uint32_t length) {
    if (w->valid == 0) return;
    if (w->start >= length)
        w->valid = 0;
    else if (WindowEnd(w) > length)
        w->valid = length - w->start;
    // A longer file keeps the window as it is: the bytes it holds did not change.
}

void FreeWindow(ReadWindow *w) {
    w->data.reset();
    w->start = 0;
    w->valid = 0;
    w->fill = 0;
}
