// The runs of blocks of a journal backup, read and sealed ahead of the writer: a
// thread of its own reads the journal's bytes straight into the data sectors of each
// run (about 1 MiB), pads the last block with zeros and computes every block's parity
// and checksum sectors, while the writer writes the runs before. The block layout is
// in backup_writer.h.
#pragma once
#include <cstdint>
#include <vector>

namespace zy {

struct RunReader;

// Starts reading runs of the journal open at `journal` (`length` bytes, from offset 0):
// run r holds `runBlocks[r]` blocks, the runs following each other through the
// journal. The descriptor must stay open until StopRunReader.
RunReader *StartRunReader(int journal, uint64_t length, std::vector<uint32_t> runBlocks);

// The next run, sealed: runBlocks[r] whole blocks of 21504 bytes. It stays valid until
// the next call or StopRunReader. nullptr when the journal could not be read (*err:
// its errno; EIO when it ended early) or when every run was taken (*err: 0).
const uint8_t *NextRun(RunReader *r, int *err);

// Stops the thread (also before every run was taken) and frees everything.
void StopRunReader(RunReader *r);

}  // namespace zy
