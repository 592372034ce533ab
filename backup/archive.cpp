// Archive segments and volumes: reading, checking and repairing the blocks of a
// journal backup, and changing to the next archive file when one is exhausted.
#include "backup/archive.h"

#include <stdio.h>
#include <string.h>

#include "zp_backend.h"
#include "zp_files.h"
#include "zp_stdfile.h"
#include "base/diagnostics.h"
#include "base/fileio.h"
#include "base/strings.h"
#include "host/resource_ids.h"
#include "backup/backup_header.h"
#include "backup/backup_set.h"
#include "backup/choose_file.h"
#include "backup/flip.h"
#include "ui/alerts.h"

enum {
    kSectorsRepairedAlert = 10,
    kNotNextVolumeAlert = 17,
    kChecksumWords = kBlockSectors,   // words 40..127 of the checksum sector are padding
};

// Sector buffers are byte arrays with no promise of alignment: words go through memcpy,
// which the compiler turns into plain loads and stores.
static inline uint32_t Word(const unsigned char *p, int32_t index)
{
    uint32_t w;
    memcpy(&w, p + 4 * index, 4);
    return w;
}

static inline void SetWord(unsigned char *p, int32_t index, uint32_t w)
{
    memcpy(p + 4 * index, &w, 4);
}

static inline uint64_t Load64(const unsigned char *p)
{
    uint64_t w;
    memcpy(&w, p, 8);
    return w;
}

static inline void Store64(unsigned char *p, uint64_t w)
{
    memcpy(p, &w, 8);
}

enum {
    kColumnBytes = 32,   // the parity is summed down the block this many bytes at a time
    kColumnWords = kColumnBytes / 8,
};

// The parity and checksums of a block's 40 data sectors, and the sectors moved to dst
// on the way (dst below src, or src itself: nothing moves). Exclusive-or needs no byte
// order, so the words are taken 64 bits at a time: a sector's 32-bit word checksum is
// the two halves of its 64-bit one folded together, and 64-bit parity words are the
// parity of the 32-bit words they hold. The checksums come first, sector by sector in
// the order of memory, each word stored where the block moves to as it is read (dst
// lies below src, so nothing is overwritten before it is read); then the parity,
// column by column down the 40 sectors of the block now in the nearest cache, so that
// each column stays in registers.
static inline void SumSectors(const unsigned char *src, unsigned char *dst, unsigned char *parity,
                              unsigned char *sums)
{
    const bool move = dst != src;
    for (int32_t s = 0; s < kBlockSectors; s++) {
        const unsigned char *from = src + s * kSectorSize;
        unsigned char *to = dst + s * kSectorSize;
        uint64_t sum[kColumnWords] = {};
        for (int32_t j = 0; j < kSectorSize; j += kColumnBytes) {
            for (int32_t c = 0; c < kColumnWords; c++) {
                uint64_t w = Load64(from + j + 8 * c);
                sum[c] ^= w;
                if (move)
                    Store64(to + j + 8 * c, w);
            }
        }
        uint64_t all = 0;
        for (int32_t c = 0; c < kColumnWords; c++)
            all ^= sum[c];
        SetWord(sums, s, static_cast<uint32_t>(all) ^ static_cast<uint32_t>(all >> 32));
    }
    for (int32_t j = 0; j < kSectorSize; j += kColumnBytes) {
        uint64_t column[kColumnWords];
        for (int32_t c = 0; c < kColumnWords; c++)
            column[c] = Load64(parity + j + 8 * c);
        for (int32_t s = 0; s < kBlockSectors; s++) {
            const unsigned char *at = dst + s * kSectorSize + j;
            for (int32_t c = 0; c < kColumnWords; c++)
                column[c] ^= Load64(at + 8 * c);
        }
        for (int32_t c = 0; c < kColumnWords; c++)
            Store64(parity + j + 8 * c, column[c]);
    }
}

void ComputeBlockSums(const unsigned char *data, unsigned char *parity, unsigned char *sums)
{
    SumSectors(data, const_cast<unsigned char *>(data), parity, sums);
}

// Rebuilds sector s from the parity of the other 39: the computed parity includes the
// bad sector, so parity ^ sector ^ storedparity leaves what the sector held when it was
// written. A rebuilt sector that agrees with its stored checksum is taken. A sector
// that already agrees with the parity (the computed parity is the stored one) is sound
// as read: what disagrees is its word in the checksum sector, and the sector is taken
// as it is. Otherwise a second sector is spoilt too (a rebuild from a spoilt parity
// gives other wrong bytes): the block is left as read and the caller is told it is
// damaged; a sector that fails both checks is never passed on as good.
//
// A data sector and the parity sector spoilt by exactly the same bytes look like a
// spoilt checksum word, and are taken for it: this format cannot tell the two apart,
// and the single fault is by far the likelier.
static bool RebuildSector(RestoreContext *ctx, unsigned char *data, int32_t s)
{
    unsigned char *sector = data + s * kSectorSize;
    uint32_t mask[kSectorWords];
    uint32_t rebuiltsum = 0;
    uint32_t differs = 0;
    for (int32_t j = 0; j < kSectorWords; j++) {
        mask[j] = Word(ctx->parity, j) ^ Word(ctx->storedparity, j);
        differs |= mask[j];
        rebuiltsum ^= Word(sector, j) ^ mask[j];
    }
    if (differs == 0)
        return true;
    if (rebuiltsum != Word(ctx->storedsums, s))
        return false;
    for (int32_t j = 0; j < kSectorWords; j++)
        SetWord(sector, j, Word(sector, j) ^ mask[j]);
    return true;
}

// Where a damaged sector lies, for the transcript: the archive file (its name, "" when
// it cannot be had) and the block's number in it, from 0.
struct SectorPlace {
    Str63 file;
    uint32_t block;
};

static void ArchiveFileName(RestoreContext *ctx, Str63 name)
{
    FCBInfo info;
    name[0] = 0;
    if (PBGetFCBInfo(ctx->archiveref, &info) == noErr)
        CopyCountedString(info.name, name);
}

// One transcript line per damaged sector, once, where the operator can find it again:
//   sector repaired "FILE" block B sector S
//   sector damaged "FILE" block B sector S      (beyond what the block's parity mends)
// B counts the file's blocks from 0, S the block's data sectors from 0.
static void TellSector(const SectorPlace *at, int32_t sector, bool repaired)
{
    if (!TranscriptIsOpen())
        return;
    char line[kQuotedTextRoom + 96];
    snprintf(line, sizeof line, "sector %s ", repaired ? "repaired" : "damaged");
    AppendQuoted(line, sizeof line, at->file);
    size_t n = strlen(line);
    snprintf(line + n, sizeof line - n, " block %u sector %d", (unsigned)at->block, (int)sector);
    TranscriptLine(line);
}

// CheckBlock over the block whose data sectors are at data.
static void CheckBlockAt(RestoreContext *ctx, unsigned char *data, const SectorPlace *at)
{
    int32_t mismatches = 0;
    int32_t bad = -1;
    for (int32_t s = 0; s < kChecksumWords; s++) {
        if (Word(ctx->sums, s) != Word(ctx->storedsums, s)) {
            DebugText("bad checksum");
            mismatches++;
            bad = s;
        }
    }
    if (mismatches == 0)
        return;
    ctx->repaired += static_cast<uint32_t>(mismatches);
    bool mended = mismatches == 1 && RebuildSector(ctx, data, bad);
    if (!mended)
        ctx->damaged = true;
    for (int32_t s = 0; s < kChecksumWords; s++)
        if (Word(ctx->sums, s) != Word(ctx->storedsums, s))
            TellSector(at, s, mended);
}

void CheckBlock(RestoreContext *ctx)
{
    SectorPlace at;
    ArchiveFileName(ctx, at.file);
    at.block = ctx->readpos > kArchiveHeaderSize ? (ctx->readpos - kArchiveHeaderSize) / kBlockSize : 0;
    CheckBlockAt(ctx, ctx->blockbuf, &at);
}

// The module's volume information: which drive holds the folder vref names. Folders
// of this platform sit in no drive whose medium could be taken out, so the drive is
// always 0; the status says whether the folder is known.
static OSErr MyPBHGetVInfo(int16_t vref, int16_t *drive)
{
    VolumeInfo info;
    *drive = 0;
    return GetVolumeInfo(vref, &info);
}

// Closes the archive file, releasing its medium when it sits in a removable drive.
static void CloseArchiveVolume(RestoreContext *ctx)
{
    FCBInfo info;
    int16_t drive = 0;
    OSErr err = PBGetFCBInfo(ctx->archiveref, &info);
    if (CheckOSErr(err, "PBGetFCBInfo")) {
        err = MyPBHGetVInfo(info.vref, &drive);
        CheckOSErr(err, "MyPBHGetVInfo");
    }
    FSClose(ctx->archiveref);
    ctx->archiveref = 0;
    if (err == noErr && (drive == 1 || drive == 2))
        EjectVolume(info.vref);
}

// The next-volume dialog opens in the first archive file's folder, where the writer
// put every file of the backup, with the continuation asked for selected when a file
// of the name the writer gives it (backup/backup_set.h) is there: the operator checks
// it and presses Open. Any other file can still be chosen.
static void OfferWriterNamedVolume(RestoreContext *ctx)
{
    Str63 name;
    name[0] = 0;
    if (ctx->firstarchive[0] != 0 && ctx->volume >= 0) {
        int32_t n = BackupFileName(reinterpret_cast<const char *>(ctx->firstarchive + 1), ctx->firstarchive[0],
                                   static_cast<uint32_t>(ctx->volume) + 1, reinterpret_cast<char *>(name + 1),
                                   sizeof name - 1);
        name[0] = n > 0 ? static_cast<unsigned char>(n) : 0;
    }
    SetNextFileSelection(ctx->firstarchivevol, name);
}

bool NextVolume(RestoreContext *ctx)
{
    // The header of the file just finished stands for the set: each continuation
    // accepted carried the same length, name and stamp as the file before it.
    BackupHeader set;
    memcpy(&set, ctx->backuphdr, sizeof set);
    for (;;) {
        CloseArchiveVolume(ctx);
        OfferWriterNamedVolume(ctx);
        // Only backups are offered; NoFile is a cancel or a file that would not open.
        if (ChooseFile(ctx, kOfferBackups) != JournalBackup)
            return true;
        // A header that cannot be read whole is no header: whatever the buffer held
        // before must not pass for this file's.
        unsigned char bytes[kArchiveHeaderSize];
        bool headerread = MySetFPos(ctx->archiveref, 0) == noErr &&
                          MyFSRead(ctx->archiveref, kArchiveHeaderSize, bytes) == noErr;
        FlipBackupHeader(bytes);
        BackupHeader header;
        memcpy(&header, bytes, sizeof header);
        if (headerread && ContinuesBackupSet(&header, &set, ctx->volume)) {
            memcpy(ctx->backuphdr, bytes, sizeof bytes);
            ctx->readpos = kArchiveHeaderSize;
            return false;
        }
        ShowAlert(kAlertStrings, kNotNextVolumeAlert, nullptr);
    }
}

static uint32_t CeilDiv(uint64_t n, uint32_t d)
{
    uint64_t q = (n + d - 1) / d;
    return q > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(q);
}

// At the start of an archive file: room is reserved in the working file for the
// journal bytes that this file holds, so that its writes cannot run out of room half
// way (a volume without that room fails here, before anything of the file is
// written) and cost the file system less. Only what the file's blocks really hold is
// reserved, never a length its header merely claims.
static void ReserveForArchiveFile(RestoreContext *ctx, const BackupHeader *header)
{
    uint32_t end = 0;
    if (GetEOF(ctx->archiveref, &end) != noErr || end > header->seglength)
        end = header->seglength;
    uint32_t blocks = end > kArchiveHeaderSize ? (end - kArchiveHeaderSize) / kBlockSize : 0;
    uint64_t bytes = static_cast<uint64_t>(blocks) * kBlockDataSize;
    if (bytes > ctx->remaining)
        bytes = ctx->remaining;
    uint32_t mark = 0;
    if (bytes == 0 || GetFPos(ctx->destref, &mark) != noErr)
        return;
    uint64_t room = static_cast<uint64_t>(mark) + bytes;
    if (room > UINT32_MAX)
        room = UINT32_MAX;
    if (!CheckOSErr(ReserveFileSpace(ctx->destref, static_cast<uint32_t>(room)), "ReserveFileSpace"))
        ctx->damaged = true;
}

bool ReadArchiveBlock(RestoreContext *ctx)
{
    BackupHeader header;
    memcpy(&header, ctx->backuphdr, sizeof header);
    if (ctx->readpos == kArchiveHeaderSize) {
        ReserveForArchiveFile(ctx, &header);
        if (ctx->damaged)
            return true;
    }

    // The run: as many blocks as this archive file still holds and the journal still
    // needs, at most kArchiveRunBlocks, and always one (a file that holds none gives a
    // short read, which is damage).
    uint32_t run = kArchiveRunBlocks;
    uint32_t infile = header.seglength > ctx->readpos ? CeilDiv(header.seglength - ctx->readpos, kBlockSize) : 1;
    uint32_t needed = CeilDiv(ctx->remaining, kBlockDataSize);
    if (infile < run)
        run = infile;
    if (needed < run)
        run = needed;
    if (run == 0)
        run = 1;

    int32_t got = static_cast<int32_t>(run * kBlockSize);
    OSErr readerr = FSRead(ctx->archiveref, &got, ctx->blockbuf);
    CheckOSErr(readerr, "FSRead");
    uint32_t whole = got > 0 ? static_cast<uint32_t>(got) / kBlockSize : 0;

    // Each block read whole is checked and packed down over the sectors of the blocks
    // before it, so the run's journal bytes go out in one write. A block of which any
    // part could not be read is neither checked nor written (nothing of a previous run
    // may pass for it), and the restoration ends there, as it does after the first
    // block that cannot be repaired (which is written as read).
    uint32_t done = 0;
    SectorPlace at;
    at.file[0] = 0;
    if (TranscriptIsOpen())
        ArchiveFileName(ctx, at.file);
    const uint32_t first = ctx->readpos > kArchiveHeaderSize ? (ctx->readpos - kArchiveHeaderSize) / kBlockSize : 0;
    while (done < whole && !ctx->damaged) {
        at.block = first + done;
        const unsigned char *src = ctx->blockbuf + done * kBlockSize;
        unsigned char *dst = ctx->blockbuf + done * kBlockDataSize;
        memcpy(ctx->storedparity, src + kBlockDataSize, kSectorSize);
        memcpy(ctx->storedsums, src + kBlockDataSize + kSectorSize, kSectorSize);
        ClearBytes(ctx->parity, kSectorSize);
        ClearBytes(ctx->sums, kSectorSize);
        // Blocks of a run are packed over the parity and checksum sectors of the blocks
        // before them, so that the run's journal bytes go out in one write.
        SumSectors(src, dst, ctx->parity, ctx->sums);
        CheckBlockAt(ctx, dst, &at);
        done++;
    }
    uint32_t passed = done;
    if (done < run && !ctx->damaged) {
        ctx->damaged = true;   // the first block not read whole
        passed++;
    }

    uint64_t bytes = static_cast<uint64_t>(done) * kBlockDataSize;
    ctx->chunk = bytes > ctx->remaining ? ctx->remaining : static_cast<uint32_t>(bytes);
    if (ctx->chunk > 0 && MyFSWrite(ctx->destref, static_cast<int32_t>(ctx->chunk), ctx->blockbuf) != noErr)
        ctx->damaged = true;

    // Positions are 32-bit; a header claiming a length near 4 GiB must not make the
    // position wrap round and the file look endless.
    uint64_t next = static_cast<uint64_t>(ctx->readpos) + static_cast<uint64_t>(passed) * kBlockSize;
    ctx->readpos = next > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(next);
    ctx->remaining -= ctx->chunk;
    bool complete = ctx->remaining == 0;

    if (next < header.seglength)
        return !complete;

    // This archive file is exhausted.
    ctx->volume++;
    if (ctx->repaired != 0 && !ctx->damaged) {
        unsigned char number[16];
        NumToCountedString(static_cast<int32_t>(ctx->repaired), number);
        ShowAlert(kAlertStrings, kSectorsRepairedAlert, number);
    }
    if (complete || ctx->damaged) {
        FSClose(ctx->archiveref);
        ctx->archiveref = 0;
        return !complete;
    }
    return !NextVolume(ctx);
}
