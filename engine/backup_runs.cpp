// Runs of blocks read and sealed on a thread of their own (see backup_runs.h).
#include "backup_runs.h"

#include <cerrno>
#include <cstring>
#include <sys/uio.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "backup_writer.h"

namespace zy {

namespace {

// Runs sealed ahead of the writer at most: enough to keep both sides busy.
const size_t kRunsAhead = 3;

// Fills the pieces in order from the file at `at`, each whole; 0 or the errno.
int ReadPiecesAt(int fd, struct iovec *pieces, int count, uint64_t at) {
    int first = 0;
    while (first < count) {
        ssize_t k = preadv(fd, pieces + first, count - first, (off_t)at);
        if (k < 0 && errno == EINTR) continue;
        if (k < 0) return errno;
        if (k == 0) return EIO;   // the journal shrank while it was copied
        at += (uint64_t)k;
        size_t got = (size_t)k;
        while (first < count && got >= pieces[first].iov_len) {
            got -= pieces[first].iov_len;
            pieces[first].iov_base = (uint8_t *)pieces[first].iov_base + pieces[first].iov_len;
            pieces[first].iov_len = 0;
            first++;
        }
        if (first < count) {
            pieces[first].iov_base = (uint8_t *)pieces[first].iov_base + got;
            pieces[first].iov_len -= got;
        }
    }
    return 0;
}

// One run: the journal's bytes from `readAt` (`want` of them) into the data sectors of
// `count` blocks, the rest of the last data sectors zero, every block sealed.
int SealRun(int fd, uint64_t readAt, uint64_t want, uint32_t count, uint8_t *run) {
    std::vector<struct iovec> pieces(count);
    int used = 0;
    for (uint64_t left = want; left > 0; used++) {
        size_t n = left > kBlockDataSize ? (size_t)kBlockDataSize : (size_t)left;
        pieces[(size_t)used].iov_base = run + (size_t)used * kBlockSize;
        pieces[(size_t)used].iov_len = n;
        left -= n;
    }
    int err = ReadPiecesAt(fd, pieces.data(), used, readAt);
    if (err != 0) return err;
    for (uint32_t b = 0; b < count; b++) {
        uint8_t *block = run + (size_t)b * kBlockSize;
        uint64_t before = (uint64_t)b * kBlockDataSize;
        size_t filled = want <= before ? 0 : want - before >= kBlockDataSize ? (size_t)kBlockDataSize
                                                                              : (size_t)(want - before);
        if (filled < kBlockDataSize) memset(block + filled, 0, kBlockDataSize - filled);
        ComputeBlockSectors(block, block + kBlockDataSize, block + kBlockDataSize + kSectorSize);
    }
    return 0;
}

}  // namespace

struct RunReader {
    int fd;
    uint64_t length;
    std::vector<uint32_t> runBlocks;
    std::vector<std::vector<uint8_t>> slots;   // run r lives in slots[r % kRunsAhead]
    std::mutex mutex;
    std::condition_variable changed;
    size_t sealed = 0;     // runs ready
    size_t taken = 0;      // runs handed to the writer (the last one still in use)
    int err = 0;
    bool stop = false;
    std::thread thread;
};

namespace {

void ReadRuns(RunReader *r) {
    uint64_t readAt = 0;
    for (size_t i = 0; i < r->runBlocks.size(); i++) {
        {
            // A slot is free once the run before it in the ring was taken and given
            // back (the writer gives a run back when it asks for the next).
            std::unique_lock<std::mutex> lock(r->mutex);
            r->changed.wait(lock, [r, i] {
                return r->stop || i + 1 < r->taken + kRunsAhead || (r->taken == 0 && i < kRunsAhead);
            });
            if (r->stop) return;
        }
        uint32_t count = r->runBlocks[i];
        uint64_t want = r->length - readAt;
        if (want > (uint64_t)count * kBlockDataSize) want = (uint64_t)count * kBlockDataSize;
        int err = SealRun(r->fd, readAt, want, count, r->slots[i % kRunsAhead].data());
        readAt += want;
        std::lock_guard<std::mutex> lock(r->mutex);
        if (err != 0) {
            r->err = err;
            r->changed.notify_all();
            return;
        }
        r->sealed = i + 1;
        r->changed.notify_all();
    }
}

}  // namespace

RunReader *StartRunReader(int journal, uint64_t length, std::vector<uint32_t> runBlocks) {
    RunReader *r = new RunReader;
    r->fd = journal;
    r->length = length;
    r->runBlocks = std::move(runBlocks);
    uint32_t most = 0;
    for (uint32_t n : r->runBlocks) most = n > most ? n : most;
    r->slots.assign(kRunsAhead, std::vector<uint8_t>((size_t)most * kBlockSize));
    r->thread = std::thread(ReadRuns, r);
    return r;
}

const uint8_t *NextRun(RunReader *r, int *err) {
    std::unique_lock<std::mutex> lock(r->mutex);
    size_t want = r->taken;   // the run asked for; the one before it is given back
    r->taken = want + 1;
    r->changed.notify_all();
    if (want >= r->runBlocks.size()) {
        *err = 0;
        return nullptr;
    }
    r->changed.wait(lock, [r, want] { return r->sealed > want || r->err != 0; });
    if (r->sealed <= want) {
        *err = r->err;
        return nullptr;
    }
    *err = 0;
    return r->slots[want % kRunsAhead].data();
}

void StopRunReader(RunReader *r) {
    if (!r) return;
    {
        std::lock_guard<std::mutex> lock(r->mutex);
        r->stop = true;
    }
    r->changed.notify_all();
    if (r->thread.joinable()) r->thread.join();
    delete r;
}

}  // namespace zy
