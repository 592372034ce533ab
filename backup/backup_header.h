// The 512-byte header at offset 0 of every archive file of a journal backup.
// Big-endian on disk; FlipBackupHeader brings it to native order right after a read.
//
//   offset  size  name       content
//   0       4                not read
//   4       6                bytes, not converted
//   10      2     volnum     volume number of this archive file
//   12      4     seglength  length of this archive file in bytes
//   16      4     setstamp   the backup set's stamp: the same in every file of one set,
//                            compared on each continuation; 0 in backups made before
//                            sets were stamped (they still restore: 0 equals 0)
//   20..28  4×3              not read by the restoration
//   32      4     loglength  journal bytes stored in the backup
//   36      2     setcheck   0 on every continuation file
//   38      2                not read
//   40, 44  4×2              not read
//   48      164              bytes, not converted
//   212     42    logname    counted string (at most 41 characters), not converted
//   254,256 2×2              not read
//   258..266 4×3             not read by the restoration
//   270     242              bytes, not converted
#pragma once
#include "zp_types.h"

#pragma pack(push, 1)
struct BackupHeader {
    uint32_t spare0;
    uint8_t spare1[6];
    int16_t volnum;
    uint32_t seglength;
    uint32_t setstamp;
    uint32_t spare2[3];
    uint32_t loglength;
    int16_t setcheck;
    int16_t spare3;
    uint32_t spare4[2];
    uint8_t spare5[164];
    unsigned char logname[42];
    int16_t spare6[2];
    uint32_t spare7[3];
    uint8_t spare8[242];
};
#pragma pack(pop)

enum { kBackupHeaderSize = 512, kBackupLognameSize = 42 };
static_assert(sizeof(BackupHeader) == kBackupHeaderSize, "BackupHeader is 512 bytes");
static_assert(offsetof(BackupHeader, volnum) == 10, "volnum at 10");
static_assert(offsetof(BackupHeader, seglength) == 12, "seglength at 12");
static_assert(offsetof(BackupHeader, setstamp) == 16, "setstamp at 16");
static_assert(offsetof(BackupHeader, loglength) == 32, "loglength at 32");
static_assert(offsetof(BackupHeader, setcheck) == 36, "setcheck at 36");
static_assert(offsetof(BackupHeader, logname) == 212, "logname at 212");
static_assert(offsetof(BackupHeader, spare6) == 254 && offsetof(BackupHeader, spare7) == 258 &&
                  offsetof(BackupHeader, spare8) == 270,
              "tail of the header");
