// The archive files of a journal backup, taken from beside its first file as an
// operator takes the volumes from the shelf: each continuation is the file in the same
// folder whose header says it belongs to the same set (a continuation, with the first
// file's set stamp, journal length and journal name) as the volume asked for next,
// until the blocks of the files found hold the whole journal. Header layout in
// backup/backup_header.h and backup_writer.h.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zy {

struct BackupVolumes {
    std::vector<std::string> files;   // the first file, then continuation 0, 1, ... in that order
    uint32_t loglength = 0;           // journal bytes the backup holds
    size_t missing = 0;               // a volume not found (from 1, as VolumeText counts), 0: none
};

// The files of the backup whose first file is `first`. False with a message that names
// the file or the volume at fault (as the operator counts them, and the name its
// writer gives a missing one) when `first` is not the first file of a backup, or when
// a continuation the journal needs is missing, or claimed by two files. For a missing
// one, `missing` says which and `files` holds the volumes before it, found in order.
bool FindBackupVolumes(const std::string &first, BackupVolumes *out, std::string *error);

// A volume of a backup as its writer names it and as the operator counts it (from 1,
// the first file being volume 1; the module counts continuations from 0, so its
// continuation no. 1 is volume 3): "shop.3.zyib (volume 3 of 15)", the file's name
// without its folder; " of N" only when the number of volumes is known (total > 0).
std::string VolumeText(const std::string &path, size_t volume, size_t total);

// A volume of the backup whose first file is `first` that may not be there: "volume 3
// (b.3.zyib as its writer names it)".
std::string WriterVolumeText(const std::string &first, size_t volume);

}  // namespace zy
