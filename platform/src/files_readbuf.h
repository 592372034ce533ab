// The read window of an open file: two stretches of the file, up to 64 KiB each, kept
// in memory, so that the module's small reads (a 24-byte record header, then a move of
// the mark past the record's data) are served without a system call, also when reads
// go back and forth between two places, as an integration's do (a walk forward, and a
// transaction's records read again from its start where it closes).
//
// A read outside both stretches moves one of them: a read that goes on just past a
// stretch's end (a walk forward) moves that one on, filling twice as much as the time
// before, up to 64 KiB; any other (a jump back, or far ahead) moves the stretch read
// less recently, and fills 4 KiB only, so reads at scattered places do not pay for
// 64 KiB each. Stretches start on 4 KiB boundaries.
//
// Contract: the bytes of a window (of both its stretches) are the file's bytes as this
// layer last read or wrote them. Whoever changes the file through the layer must tell every window of
// that file (PatchWindow after a write, CutWindow after a change of length). A window
// never covers bytes past the end of the file as it was when they were read, so a
// read past its end always goes to the file and sees what was appended since.
#pragma once
#include <cstdint>
#include <memory>

constexpr uint32_t kReadWindowSize = 64 * 1024;   // the most a window holds
constexpr uint32_t kFirstFill = 4 * 1024;         // a power of two: windows start on multiples

struct WindowStretch {
    std::unique_ptr<char[]> data;   // kReadWindowSize bytes, made by the first read that needs them
    uint32_t start = 0;             // file offset of data[0], a multiple of kFirstFill
    uint32_t valid = 0;             // bytes of data that hold the file from start on; 0: empty
    uint32_t fill = 0;              // bytes asked of the file at the last move
};

struct ReadWindow {
    WindowStretch part[2];
    int recent = 0;                 // the part read last
};

// Moves up to `want` bytes from file offset `pos` into `out`, from the window where it
// holds them and from the file otherwise; *moved is what arrived, fewer than `want`
// only at the end of the file or on a failure. Returns 0 or the errno of the failed
// read. The caller keeps pos + want within 32 bits.
int ReadThroughWindow(ReadWindow *w, int fd, uint32_t pos, void *out, uint32_t want, uint32_t *moved);

// First offset past the bytes the window holds, the further of its stretches' ends (a
// 64-bit value: a window can end at 4 GiB).
uint64_t WindowEnd(const ReadWindow *w);

// After `count` bytes were written at `pos` (through any reference of the same file).
void PatchWindow(ReadWindow *w, uint32_t pos, const void *bytes, uint32_t count);

// After the file's length was set to `length`.
void CutWindow(ReadWindow *w, uint32_t length);

// Empties the window and gives its memory back (at close).
void FreeWindow(ReadWindow *w);
