// Which archive files make one journal backup: the one rule the module's restoration
// applies to each continuation it is given, and the engine's unattended restore applies
// to the files it finds beside the first, so that the two accept exactly the same
// backups; and the names the engine's writer gives the files of a backup, which the
// module's next-volume dialog looks for and the engine's messages use. Header-only
// over the native BackupHeader and plain bytes; nothing here reads a file.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "backup/backup_header.h"

// Whether `header`, read from a file given as the continuation with number `volume`
// (0 for the first continuation), continues the set whose previous file's header is
// `set`: that volume, a continuation (setcheck 0), and what every file of one backup
// carries alike (the journal's length and name, the set's stamp). Only the name's
// counted bytes are compared: what follows them in the field is not the name, and a
// length byte that overruns the field names nothing.
//
// The first file of a backup is checked for nothing of this: its volnum and setcheck
// are not read, whatever a writer put there.
inline bool ContinuesBackupSet(const BackupHeader *header, const BackupHeader *set, int16_t volume)
{
    if (header->volnum != volume || header->setcheck != 0)
        return false;
    if (header->loglength != set->loglength || header->setstamp != set->setstamp)
        return false;
    int32_t namelength = header->logname[0];
    return namelength == set->logname[0] && namelength < kBackupLognameSize &&
           memcmp(header->logname, set->logname, static_cast<size_t>(namelength) + 1) == 0;
}

// The name the writer gives file `index` of a backup (0 for the first, 1 for the first
// continuation, ...) whose first file is named `first` (length bytes, a name without
// its folder, in any 8-bit set): the first file's name itself, then the number of the
// file counted from 1, 2 for the first continuation, put before a closing ".zyib" so
// that the name still tells the type (b.zyib, b.2.zyib, b.3.zyib), or after the whole
// name otherwise (b, b.2, b.3). Written to out (room bytes, not terminated); the
// name's length, or -1 when it does not fit.
inline int32_t BackupFileName(const char *first, size_t length, uint32_t index, char *out, size_t room)
{
    if (index == 0) {
        if (length > room)
            return -1;
        memcpy(out, first, length);
        return (int32_t)length;
    }
    static const char kExtension[] = ".zyib";
    const size_t ext = sizeof kExtension - 1;
    char number[16];
    const int digits = snprintf(number, sizeof number, ".%lu", (unsigned long)index + 1);
    const bool typed = length > ext && memcmp(first + length - ext, kExtension, ext) == 0;
    const size_t stem = typed ? length - ext : length;
    if (digits <= 0 || length + (size_t)digits > room)
        return -1;
    memcpy(out, first, stem);
    memcpy(out + stem, number, (size_t)digits);
    if (typed)
        memcpy(out + stem + (size_t)digits, kExtension, ext);
    return (int32_t)(length + (size_t)digits);
}
