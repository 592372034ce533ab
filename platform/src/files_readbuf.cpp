// The read window of an open file: serves reads from two stretches of the file and
// goes to the file (pread) only for what lies outside both.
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

static uint64_t StretchEnd(const WindowStretch *w) { return w->valid == 0 ? 0 : (uint64_t)w->start + w->valid; }

uint64_t WindowEnd(const ReadWindow *w) { return std::max(StretchEnd(&w->part[0]), StretchEnd(&w->part[1])); }

int ReadThroughWindow(ReadWindow *w, int fd, uint32_t pos, void *out, uint32_t want, uint32_t *moved) {
    char *to = (char *)out;
    uint32_t done = 0;
    int err = 0;
    while (done < want) {
        uint32_t at = pos + done;
        uint32_t left = want - done;
        WindowStretch *hit = nullptr;
        for (int k = 0; k < 2 && hit == nullptr; k++) {
            WindowStretch *p = &w->part[(w->recent + k) % 2];
            if (p->valid > 0 && at >= p->start && at - p->start < p->valid) {
                hit = p;
                w->recent = (int)(p - w->part);
            }
        }
        if (hit != nullptr) {
            uint32_t n = std::min(hit->valid - (at - hit->start), left);
            memcpy(to + done, hit->data.get() + (at - hit->start), n);
            done += n;
            continue;
        }
        // A walk forward goes on in the stretch it left; anything else takes the
        // stretch read less recently, so the one read last stays for a return to it.
        int k = 1 - w->recent;
        for (int j = 0; j < 2; j++) {
            const WindowStretch *p = &w->part[j];
            uint64_t end = StretchEnd(p);
            if (end > 0 && at >= end && at - end < p->fill) k = j;
        }
        WindowStretch *s = &w->part[k];
        if (!s->data && left < kReadWindowSize) s->data.reset(new (std::nothrow) char[kReadWindowSize]);
        if (!s->data || left >= kReadWindowSize) {
            // A read as large as the window gains nothing from it; without the memory
            // for a window the file is read directly, only slower.
            uint32_t got = 0;
            err = ReadFully(fd, to + done, left, at, &got);
            done += got;
            break;
        }
        // The stretch moves to the part of the file that holds `at`. Until it is filled
        // it holds nothing, so a failed read leaves no stale or half-read bytes.
        uint64_t end = StretchEnd(s);
        bool onward = end > 0 && at >= end && at - end < s->fill;
        s->fill = onward ? std::min(2 * s->fill, kReadWindowSize) : kFirstFill;
        uint32_t start = at & ~(kFirstFill - 1);
        // Nothing past 4 GiB: no mark reaches it, and window ends stay within 2^32.
        uint32_t fill = (uint32_t)std::min<uint64_t>(s->fill, ((uint64_t)1 << 32) - start);
        uint32_t got = 0;
        s->start = start;
        s->valid = 0;
        w->recent = k;
        err = ReadFully(fd, s->data.get(), fill, start, &got);
        if (err != 0) break;
        s->valid = got;
        if (at - start >= got) break;   // the file ends before `at`
    }
    *moved = done;
    return err;
}

void PatchWindow(ReadWindow *win, uint32_t pos, const void *bytes, uint32_t count) {
    for (WindowStretch &part : win->part) {
        WindowStretch *w = &part;
        if (w->valid == 0 || count == 0) continue;
        uint64_t from = std::max<uint64_t>(pos, w->start);
        uint64_t to = std::min<uint64_t>((uint64_t)pos + count, StretchEnd(w));
        if (from >= to) continue;
        // Bytes written past a stretch's end are not taken in: it keeps ending where the
        // file ended when it was read, and a read beyond goes to the file.
        memcpy(w->data.get() + (from - w->start), (const char *)bytes + (from - pos), (size_t)(to - from));
    }
}

void CutWindow(ReadWindow *win, uint32_t length) {
    for (WindowStretch &part : win->part) {
        WindowStretch *w = &part;
        if (w->valid == 0) continue;
        if (w->start >= length)
            w->valid = 0;
        else if (StretchEnd(w) > length)
            w->valid = length - w->start;
        // A longer file keeps the stretch as it is: the bytes it holds did not change.
    }
}

void FreeWindow(ReadWindow *win) {
    for (WindowStretch &w : win->part) {
        w.data.reset();
        w.start = 0;
        w.valid = 0;
        w.fill = 0;
    }
    win->recent = 0;
}
