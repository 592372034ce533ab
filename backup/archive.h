// Reading a journal backup: archive files of checksummed blocks, each block checked
// and, when one sector is bad, rebuilt from parity; at the end of an archive file the
// operator is asked for the next volume.
//
// Archive file (type Zyib):
//
//   offset           size   content
//   0                512    BackupHeader (backup/backup_header.h)
//   512 + 21504 k    21504  block k, k from 0
//
// Block:
//
//   offset  size   content
//   0       20480  data: 40 sectors of 512 bytes, sector s at 512 s
//   20480   512    parity: 32-bit word j is the exclusive-or of word j of the 40 sectors
//   20992   512    checksums: 32-bit word s (0..39) is the exclusive-or of the 128
//                  words of data sector s; words 40..127 are not read
//
// Words are taken as stored: exclusive-or needs no byte order.
#pragma once
#include "zp_types.h"
#include "host/context.h"

enum {
    kSectorSize = 512,
    kSectorWords = kSectorSize / 4,
    kBlockSectors = 40,
    kBlockDataSize = kBlockSectors * kSectorSize,     // 20480
    kBlockSize = kBlockDataSize + 2 * kSectorSize,    // 21504
    kArchiveHeaderSize = 512,
    // Blocks read (and their data written) at once: reads of about 1 MiB keep the
    // checking hidden behind the file system's own work.
    kArchiveRunBlocks = 48,
    kArchiveRunSize = kArchiveRunBlocks * kBlockSize,   // 1,032,192: the size of blockbuf
};

// Reads the next run of blocks at archiveref's mark into blockbuf (as many as the
// archive file still holds and the journal still needs, at most kArchiveRunBlocks, in
// one read), checks and repairs each (storedparity, storedsums, parity and sums hold
// the last block's sectors afterwards), and writes their journal bytes (chunk, at most
// remaining) to destref at its mark in one write. readpos moves on by the blocks
// taken and remaining down by chunk.
// At the end of the archive file (readpos reaching the seglength of backuphdr) volume
// goes up by one, alert 210 shows repaired when sectors were repaired and nothing
// failed, and then either the file is closed (journal complete, or damaged) or the
// next volume is asked for.
// Returns true when the caller should call again, false when the restoration is over
// (journal complete, or the operator gave no next volume). Failures set damaged, which
// the caller tests after each call, and end the run at the block where they happened:
// a block that could not be read whole (nothing of it is written), a block that cannot
// be repaired (written as read, the last of the run), a failed write.
bool ReadArchiveBlock(RestoreContext *ctx);

// Exclusive-ors the words of each of the 40 data sectors into parity (which must be
// zero on entry) and stores each sector's word checksum in words 0..39 of sums.
void ComputeBlockSums(const unsigned char *data, unsigned char *parity, unsigned char *sums);

// Compares sums with storedsums for the 40 sectors, writing "bad checksum" for each
// mismatch. One mismatch: repaired + 1 and the sector is rebuilt in blockbuf from
// parity, provided the rebuilt sector then matches its stored checksum; when it does
// not (the parity sector is spoilt too, possibly with the same bytes so that the
// rebuild changes nothing, or the checksum word itself is spoilt) the block is damaged
// and left as read. Two or more: damaged, repaired + their number, the block left as
// read. A sector whose checksum does not match is never left in a block that passes.
void CheckBlock(RestoreContext *ctx);

// Closes archiveref and asks for continuation volume (the counter's value) until the
// operator chooses an archive file of the same set: its header carries that volnum,
// setcheck 0, and the loglength, logname and setstamp of the file just finished (whose
// header is in backuphdr on entry). Any other file gets alert 217 and is closed
// again. Each dialog opens in the folder of the backup's first file (firstarchivevol)
// with the file of the name the writer gives that continuation selected, when it is
// there (backup_set.h). false: the file is open in archiveref, its header (native order) in
// backuphdr, readpos at 512. true: the operator cancelled (or the chosen file could
// not be opened), nothing is open and backuphdr still holds the finished file's
// header.
bool NextVolume(RestoreContext *ctx);
