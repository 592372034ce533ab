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
};

// The files of the backup whose first file is `first`. False with a message that names
// the file or the continuation at fault when `first` is not the first file of a
// backup, or when a continuation the journal needs is missing, or claimed by two files.
bool FindBackupVolumes(const std::string &first, BackupVolumes *out, std::string *error);

}  // namespace zy
