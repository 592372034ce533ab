// The damaged sectors of a journal backup as the command line tells them (restore,
// verify): one line per sector the module named, where it lies (the archive file as
// its writer names it and the operator counts it, the block and the sector in it,
// each from 0 as `zyengine damage` takes them) and whether parity mended it, then one
// total. This takes the place of the module's alert 210, which the window shows at the
// end of every archive file with the running count.
#pragma once
#include <string>
#include <vector>

#include "restore_script.h"

namespace zy {

struct DamageReport {
    std::vector<std::string> lines;   // one per sector, in the order the restoration met them
    std::string total;                // "" when no sector was damaged
    size_t repaired = 0, beyond = 0;  // sectors mended from parity, and not
};

// The report of `sectors`, the backup's files being `files` in order (the first file,
// then its continuations) out of `total` volumes (0: not known, a volume is missing):
// a sector's file is the one of that name, named with its volume number; a name none
// of them has is given as the module gave it.
DamageReport ReportDamage(const std::vector<BackupSector> &sectors, const std::vector<std::string> &files,
                          size_t total);

}  // namespace zy
