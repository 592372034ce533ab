// Archive segments and volumes: reading, checking and repairing the blocks of a
// journal backup, and changing to the next archive file when one is exhausted.
#include "backup/archive.h"

#include <string.h>

#include "zp_files.h"
#include "backup/backup_header.h"
#include "backup/choose_file.h"
#include "backup/fileio.h"
#include "backup/flip.h"
#include "backup/strings.h"
#include "host/diagnostics.h"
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

void ComputeBlockSums(const unsigned char *data, unsigned char *parity, unsigned char *sums)
{
    uint32_t par[kSectorWords];
    for (int32_t j = 0; j < kSectorWords; j++)
        par[j] = Word(parity, j);
    for (int32_t s = 0; s < kBlockSectors; s++) {
        const unsigned char *sector = data + s * kSectorSize;
        uint32_t sum = 0;
        for (int32_t j = 0; j < kSectorWords; j++) {
            uint32_t w = Word(sector, j);
            par[j] ^= w;
            sum ^= w;
        }
        SetWord(sums, s, sum);
    }
    for (int32_t j = 0; j < kSectorWords; j++)
        SetWord(parity, j, par[j]);
}

// Rebuilds sector s from the parity of the other 39: the computed parity includes the
// bad sector, so parity ^ sector ^ storedparity leaves what the sector held when it was
// written. The rebuilt sector must agree with its stored checksum; when it does not,
// a second sector (most likely the parity sector) is spoilt too, the rebuild would only
// write other wrong bytes, and the block is left as read. A parity that agrees with the
// data means the sector is as written and only its stored checksum word is off.
static bool RebuildSector(RestoreContext *ctx, int32_t s)
{
    unsigned char *sector = ctx->blockbuf + s * kSectorSize;
    uint32_t mask[kSectorWords];
    uint32_t any = 0;
    uint32_t rebuiltsum = 0;
    for (int32_t j = 0; j < kSectorWords; j++) {
        mask[j] = Word(ctx->parity, j) ^ Word(ctx->storedparity, j);
        any |= mask[j];
        rebuiltsum ^= Word(sector, j) ^ mask[j];
    }
    if (any == 0)
        return true;
    if (rebuiltsum != Word(ctx->storedsums, s))
        return false;
    for (int32_t j = 0; j < kSectorWords; j++)
        SetWord(sector, j, Word(sector, j) ^ mask[j]);
    return true;
}

void CheckBlock(RestoreContext *ctx)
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
    if (mismatches > 1 || !RebuildSector(ctx, bad))
        ctx->damaged = true;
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

bool NextVolume(RestoreContext *ctx)
{
    for (;;) {
        CloseArchiveVolume(ctx);
        // Only backups are offered; NoFile is a cancel or a file that would not open.
        if (ChooseFile(ctx, kOfferBackups) != JournalBackup)
            return true;
        // A header that cannot be read whole is no header: whatever the buffer held
        // before must not pass for this file's.
        bool headerread = MySetFPos(ctx->archiveref, 0) == noErr &&
                          MyFSRead(ctx->archiveref, kArchiveHeaderSize, ctx->backuphdr) == noErr;
        FlipBackupHeader(ctx->backuphdr);
        ctx->readpos = kArchiveHeaderSize;
        BackupHeader header;
        memcpy(&header, ctx->backuphdr, sizeof header);
        if (headerread && header.volnum == ctx->volume && header.setcheck == 0)
            return false;
        ShowAlert(kAlertList, kNotNextVolumeAlert, nullptr);
    }
}

bool ReadArchiveBlock(RestoreContext *ctx)
{
    ctx->chunk = kBlockDataSize;
    // Each of the three reads reports its own failure. A block of which any part could
    // not be read is not checked: its buffers would still hold pieces of the previous
    // block, which may well check clean and be written as this one.
    OSErr dataerr = MyFSRead(ctx->archiveref, kBlockDataSize, ctx->blockbuf);
    OSErr parityerr = MyFSRead(ctx->archiveref, kSectorSize, ctx->storedparity);
    OSErr sumserr = MyFSRead(ctx->archiveref, kSectorSize, ctx->storedsums);
    bool blockread = dataerr == noErr && parityerr == noErr && sumserr == noErr;

    ClearBytes(ctx->parity, kSectorSize);
    ClearBytes(ctx->sums, kSectorSize);
    if (blockread) {
        ComputeBlockSums(ctx->blockbuf, ctx->parity, ctx->sums);
        CheckBlock(ctx);
    } else {
        ctx->damaged = true;
    }

    if (ctx->chunk > ctx->remaining)
        ctx->chunk = ctx->remaining;
    if (blockread && MyFSWrite(ctx->destref, static_cast<int32_t>(ctx->chunk), ctx->blockbuf) != noErr)
        ctx->damaged = true;

    // Positions are 32-bit; a header claiming a length near 4 GiB must not make the
    // position wrap round and the file look endless.
    uint64_t next = static_cast<uint64_t>(ctx->readpos) + kBlockSize;
    ctx->readpos = next > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(next);
    ctx->remaining -= ctx->chunk;
    bool complete = ctx->remaining == 0;

    BackupHeader header;
    memcpy(&header, ctx->backuphdr, sizeof header);
    if (next < header.seglength)
        return !complete;

    // This archive file is exhausted.
    ctx->volume++;
    if (ctx->repaired != 0 && !ctx->damaged) {
        unsigned char number[16];
        NumToCountedString(static_cast<int32_t>(ctx->repaired), number);
        ShowAlert(kAlertList, kSectorsRepairedAlert, number);
    }
    if (complete || ctx->damaged) {
        FSClose(ctx->archiveref);
        ctx->archiveref = 0;
        return !complete;
    }
    return !NextVolume(ctx);
}
