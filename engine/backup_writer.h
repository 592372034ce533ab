// Journal backups: a journal cut into checksummed blocks over one or more archive
// files (type Zyib), as the restore module reads them back.
//
// Archive file, all integers big-endian:
//
//   offset             size   content
//   0                  512    backup header (below)
//   512 + 21504 k      21504  block k of this file, k from 0
//
// Block: 40 data sectors of 512 bytes (sector s at 512 s), then a parity sector whose
// 32-bit word j is the exclusive-or of word j of the 40 data sectors, then a checksum
// sector whose word s (0..39) is the exclusive-or of the 128 words of data sector s;
// its words 40..127 are zero. Words are taken as stored (exclusive-or needs no byte
// order). The journal's bytes fill the data sectors of all blocks of all files in
// order; the last block is padded with zeros.
//
// Backup header (512 bytes, everything not listed is zero):
//
//   offset  size  field      content
//   10      2     volnum     -1 on the first file, 0 on the first continuation, 1 on
//                            the next, ...: the restore counts volumes from -1 and asks
//                            the first continuation for 0
//   12      4     seglength  length of this archive file: 512 + 21504 x its blocks
//   16      4     setstamp   the same non-zero number in every file of one backup and
//                            (as far as chance allows) in no other backup: the restore
//                            refuses a continuation of another set by it. Backups made
//                            before sets were stamped hold 0 there, which the restore
//                            still takes.
//   32      4     loglength  length of the journal
//   36      2     setcheck   1 on the first file, 0 on every continuation, so the first
//                            file is never taken for a continuation
//   212     42    logname    the journal's file name as a counted string in
//                            Windows-1252, at most 41 characters
//
// Files: OUT, then the continuations OUT.2, OUT.3, ...; when OUT ends in ".zyib" the
// number goes before it (b.zyib, b.2.zyib, b.3.zyib) so the name still tells the type.
// Each gets type Zyib and creator Zy06 in its extended attributes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zy {

enum : uint32_t {
    kBackupHeaderSize = 512,
    kSectorSize = 512,
    kDataSectors = 40,
    kBlockDataSize = kDataSectors * kSectorSize,      // 20480
    kBlockSize = kBlockDataSize + 2 * kSectorSize,    // 21504
    kParitySector = 40,
    kChecksumSector = 41,
    kSetStampOffset = 16,
    kRunBlocks = 48,   // blocks per read and write: about 1 MiB
};

// Name of archive file `index` (0 for the first) of a backup named `out`.
std::string ArchiveFileName(const std::string &out, uint32_t index);

// Parity and checksum sectors of one block's 20480 data bytes.
void ComputeBlockSectors(const uint8_t *data, uint8_t *parity, uint8_t *checksums);

// Writes the journal at `journalPath` as a backup named `out`, each archive file at
// most `volumeSize` bytes. Refuses a size that holds no header and one block, a
// journal name longer than 41 characters or without a Windows-1252 form, a journal
// shorter than its own header, and (unless `replace`) any archive file name that
// already exists. On failure the archive files it made are removed. It returns true
// only once every archive file and the folder that holds them are synced to the
// device. *files receives the names written. `setstamp` 0 draws a new stamp for the
// set.
bool WriteJournalBackup(const std::string &journalPath, const std::string &out,
                        uint64_t volumeSize, std::vector<std::string> *files,
                        std::string *error, bool replace = false, uint32_t setstamp = 0);

// Spoils `count` whole sectors in memory as DamageArchive spoils them in a file; the
// first is sector `first` of its block (0..41), which the change depends on.
void SpoilSectors(uint8_t *sectors, uint32_t count, uint32_t first = 0);

// Spoils `count` sectors of block `block` of an archive file, from sector `sector` on
// (0..39 data, 40 parity, 41 checksums); all of them must lie in that block, and the
// block in the file. Every byte of them changes: inverted, except the last 4 bytes
// of each sector, which are flipped with 0x55 mixed with the sector's number, so that
// a data sector's word checksum surely changes too and no two sectors change alike.
bool DamageArchive(const std::string &path, uint32_t block, uint32_t sector, uint32_t count,
                   std::string *error);

// A decimal count from the command line: digits only, at most `max`.
bool ParseCount(const char *text, uint64_t max, uint64_t *value);

}  // namespace zy
