// Restoring a journal backup through the module against cp of the same archive files,
// and backup-journal against cp + fsync of the journal, in the same run, hot cache,
// medians of 7 restorations (3 backups) with the reference run alternately. Run by
// bench/restore_bench.sh, which makes the journal:
//
//   restore_bench JOURNAL WORKDIR [VOLUME_BYTES]
//
// Prints one table: our time, the reference's, and the ratio (reference / ours, so 1
// means as fast as the reference and the goal is 0.8 or more). The damaged case spoils
// one data sector of every block (each is rebuilt from parity on the way).
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "zp_backend.h"
#include "zp_files.h"
#include "zp_memory.h"
#include "zp_resources.h"
#include "backup/archive.h"
#include "backup/restore_journal.h"
#include "host/context.h"
#include "ui/alerts.h"
#include "backup_writer.h"

namespace {

double Seconds(const std::chrono::steady_clock::time_point &t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Rounds per measurement: the machine is shared, so medians of a few more than 3.
const int kRounds = 7;

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

int Shell(const std::string &cmd)
{
    return system(cmd.c_str());
}

void IgnoreAlert(int16_t, int16_t, ConstStringPtr, void *) {}

// One restoration of the set through RestoreJournal, continuations chosen by a script.
double Restore(const std::vector<std::string> &files, const std::string &work)
{
    std::string script = work + "/script.txt";
    FILE *f = fopen(script.c_str(), "w");
    for (size_t i = 1; i < files.size(); i++) fprintf(f, "choose %s\n", files[i].c_str());
    fclose(f);
    StartHeadlessBackend(800, 600, script.c_str(), nullptr);
    RestoreContext ctx;
    memset(&ctx, 0, sizeof ctx);
    std::vector<unsigned char> buf(kArchiveRunSize);
    ctx.blockbuf = buf.data();
    ctx.volume = -1;
    // The working file of the previous round goes first, outside the time, as cp's
    // copies do: deleting a file of this size is the file system's work, not the
    // restoration's, and cp is not timed with it either.
    Str255 working;
    GetIndString(working, 10830, kWorkingFileString);
    unlink((work + "/" + std::string((const char *)working + 1, working[0])).c_str());
    std::string folder = files[0].substr(0, files[0].rfind('/'));
    std::string name = files[0].substr(files[0].rfind('/') + 1);
    Str255 counted;
    counted[0] = (unsigned char)name.size();
    memcpy(counted + 1, name.data(), name.size());
    auto t0 = std::chrono::steady_clock::now();
    if (HOpen(VolumeForFolder(folder.c_str()), 0, counted, fsRdPerm, &ctx.archiveref) != noErr) {
        fprintf(stderr, "cannot open %s\n", files[0].c_str());
        exit(1);
    }
    bool ok = RestoreJournal(&ctx, 1);
    if (ctx.logref != 0) FSClose(ctx.logref);
    double s = Seconds(t0);
    StopBackend();
    if (!ok) {
        fprintf(stderr, "restoration failed\n");
        exit(1);
    }
    return s;
}

double Cp(const std::vector<std::string> &files, const std::string &work)
{
    std::string cmd = "cp";
    for (const std::string &f : files) cmd += " '" + f + "'";
    cmd += " '" + work + "/cp/'";
    auto t0 = std::chrono::steady_clock::now();
    if (Shell(cmd) != 0) exit(1);
    return Seconds(t0);
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: restore_bench JOURNAL WORKDIR [VOLUME_BYTES]\n");
        return 2;
    }
    std::string journal = argv[1], work = argv[2];
    uint64_t volume = argc > 3 ? strtoull(argv[3], nullptr, 10) : 64ull << 20;
    std::filesystem::create_directories(work + "/cp");
    std::filesystem::create_directories(work + "/media");
    if (chdir(work.c_str()) != 0) return 1;   // the working file goes to the default folder
    // The module's resource file lies beside the programs.
    std::string bin = std::filesystem::canonical("/proc/self/exe").parent_path().string();
    int16_t res = OpenResFilePath((bin + "/Restore.rsrc").c_str(), fsRdPerm);
    if (res <= 0) {
        fprintf(stderr, "no Restore.rsrc in %s\n", bin.c_str());
        return 1;
    }
    SetAlertObserver(IgnoreAlert, nullptr);
    uint64_t bytes = std::filesystem::file_size(journal);

    // backup-journal against cp + fsync of the journal.
    std::vector<double> ours, ref;
    std::vector<std::string> files;
    for (int i = 0; i < 3; i++) {
        Shell("rm -f '" + work + "/cp/'* '" + work + "/media/'*");
        auto t0 = std::chrono::steady_clock::now();
        if (Shell("cp '" + journal + "' '" + work + "/cp/j' && sync '" + work + "/cp/j'") != 0) return 1;
        ref.push_back(Seconds(t0));
        std::string error;
        t0 = std::chrono::steady_clock::now();
        if (!zy::WriteJournalBackup(journal, work + "/media/b.zyib", volume, &files, &error, true)) {
            fprintf(stderr, "backup: %s\n", error.c_str());
            return 1;
        }
        ours.push_back(Seconds(t0));
    }
    uint64_t archived = 0;
    for (const std::string &f : files) archived += std::filesystem::file_size(f);
    printf("%-44s %10s %10s %8s\n", "work", "ours s", "ref s", "ratio");
    printf("%-44s %10.3f %10.3f %8.2f   (%.0f MB, %zu files; ref: cp + fsync)\n", "backup-journal", Median(ours),
           Median(ref), Median(ref) / Median(ours), bytes / 1e6, files.size());

    for (int damaged = 0; damaged < 2; damaged++) {
        if (damaged) {
            // One data sector spoilt in every block of every file.
            for (const std::string &f : files) {
                uint32_t blocks = (uint32_t)((std::filesystem::file_size(f) - 512) / kBlockSize);
                for (uint32_t k = 0; k < blocks; k++) {
                    std::string error;
                    if (!zy::DamageArchive(f, k, k % 40, 1, &error)) {
                        fprintf(stderr, "damage: %s\n", error.c_str());
                        return 1;
                    }
                }
            }
        }
        ours.clear();
        ref.clear();
        for (int i = 0; i < kRounds; i++) {
            Shell("rm -f '" + work + "/cp/'*");
            ref.push_back(Cp(files, work));
            ours.push_back(Restore(files, work));
        }
        std::string label = damaged ? "restoration, one bad sector per block" : "restoration";
        printf("%-44s %10.3f %10.3f %8.2f   (%.0f MB of archive; ref: cp)\n", label.c_str(), Median(ours),
               Median(ref), Median(ref) / Median(ours), archived / 1e6);
        if (damaged == 0) {
            Str255 name;
            GetIndString(name, 10830, kWorkingFileString);
            std::string restored = work + "/" + std::string((const char *)name + 1, name[0]);
            if (Shell("cmp -s '" + restored + "' '" + journal + "'") != 0) {
                fprintf(stderr, "the restored journal differs\n");
                return 1;
            }
        }
    }
    CloseResFile(res);
    return 0;
}
