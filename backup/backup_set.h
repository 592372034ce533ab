// Which archive files make one journal backup: the one rule the module's restoration
// applies to each continuation it is given, and the engine's unattended restore applies
// to the files it finds beside the first, so that the two accept exactly the same
// backups. Header-only over the native BackupHeader; nothing here reads a file.
#pragma once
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
