// The command line's report of damaged sectors (see damage_report.h).
#include "damage_report.h"

#include "restore_volumes.h"

namespace zy {

namespace {

// Turns the list of damaged sectors from a journal backup into sentences for the operator.
// ReportDamage makes one line per sector and counts the mended and the lost ones, then words a
// single total from those counts. The file in each line is found by comparing bare file names,
// since the backup's files come as paths, and its place in the list gives the volume number.
// Nothing is kept between calls.
std::string NameOf(const std::string &path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file as the operator finds it: "b.2.zyib (volume 2 of 3)".
std::string FileText(const std::string &name, const std::vector<std::string> &files, size_t total) {
    // The first match wins, so files of equal name in different folders would all be told as the
    // earlier one. The index counts from 0 and volumes from 1: with files /b/a and /b/a.2, the
    // name a.2 matches at i = 1 and is volume 2. The name must come without a folder, as NameOf
    // never returns a slash.
    for (size_t i = 0; i < files.size(); i++)
        if (NameOf(files[i]) == name) return VolumeText(files[i], i + 1, total);
    return name;
}

// Only exactly 1 takes the singular.
std::string Sectors(size_t n) { return std::to_string(n) + (n == 1 ? " damaged sector" : " damaged sectors"); }

}  // namespace

// Sectors are neither sorted nor merged: one listed twice gets two lines and counts twice.
DamageReport ReportDamage(const std::vector<BackupSector> &sectors, const std::vector<std::string> &files,
                          size_t total) {
    DamageReport r;
    // The conditional at the end of the loop picks the counter itself, not a copy, so the
    // increment lands in the report. Each sector adds to exactly one of the two, and together they
    // equal the number of sectors.
    for (const BackupSector &s : sectors) {
        r.lines.push_back("sector " + std::to_string(s.sector) + " of block " + std::to_string(s.block) + " in " +
                          FileText(s.file, files, total) +
                          (s.repaired ? ": damaged, repaired from the block's parity"
                                      : ": damaged beyond what the block's parity repairs"));
        (s.repaired ? r.repaired : r.beyond)++;
    }
    // Leaves the total empty, which tells the caller there was no damage; going on would word a
    // total about 0 damaged sectors, all repaired.
    if (sectors.empty()) return r;
    // One sector beyond repair is enough to change the whole verdict. With 3 sectors all mended
    // the total starts "3 damaged sectors in the journal backup, all repaired from parity"; with 1
    // of the 3 lost it starts "3 damaged sectors in the journal backup, 1 beyond what parity
    // repairs". The second form therefore counts every sector first, not only the lost ones.
    if (r.beyond == 0)
        r.total = Sectors(r.repaired) + " in the journal backup, " + (r.repaired == 1 ? "" : "all ") +
                  "repaired from parity. The backup's medium may be wearing out: make a fresh backup of the journal "
                  "soon";
    else
        r.total = Sectors(sectors.size()) + " in the journal backup, " + std::to_string(r.beyond) +
                  " beyond what parity repairs: the journal cannot be restored from this backup; use another copy "
                  "of it";
    return r;
}

}  // namespace zy
