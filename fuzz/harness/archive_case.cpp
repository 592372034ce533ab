// The journal backup case: the first archive file restored into the working journal,
// the next-volume dialogs answered with the further archive files in turn (then
// cancelled). When the first file alone holds the whole journal in blocks that all
// check clean, the working file must be that journal byte for byte.
#include "common.h"
#include "harness.h"

#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "zp_backend.h"
#include "zp_files.h"
#include "zp_memory.h"
#include "zp_resources.h"
#include "backup/archive.h"
#include "backup/restore_journal.h"
#include "host/context.h"
#include "host/resource_ids.h"

namespace zyfuzz {

namespace {

const char kMarker[] = "ZYVOL";
const size_t kMostVolumes = 5;

std::vector<std::string> SplitVolumes(const uint8_t *data, size_t size)
{
    std::string all(reinterpret_cast<const char *>(data), size);
    std::vector<std::string> volumes;
    size_t start = 0;
    for (;;) {
        size_t at = all.find(kMarker, start);
        if (at == std::string::npos || volumes.size() + 1 == kMostVolumes) {
            volumes.push_back(all.substr(start));
            break;
        }
        volumes.push_back(all.substr(start, at - start));
        start = at + sizeof kMarker - 1;
        // A digit after the marker is only there to be read by people.
        if (start < all.size() && all[start] >= '0' && all[start] <= '9')
            start++;
    }
    // A leading marker leaves an empty piece before the first file.
    if (volumes.size() > 1 && volumes[0].empty())
        volumes.erase(volumes.begin());
    return volumes;
}

uint32_t Word(const uint8_t *p)
{
    uint32_t w;
    memcpy(&w, p, 4);
    return w;
}

// The journal the first file holds by itself when every block it needs checks clean;
// false when it needs more files or a repair.
bool CleanJournalOf(const std::string &file, std::string *journal)
{
    if (file.size() < (size_t)kArchiveHeaderSize)
        return false;
    const uint8_t *p = reinterpret_cast<const uint8_t *>(file.data());
    uint32_t loglength = BE32(p + 32);
    size_t blocks = (file.size() - kArchiveHeaderSize) / kBlockSize;
    size_t needed = (loglength + kBlockDataSize - 1) / kBlockDataSize;
    if (needed > blocks)
        return false;
    journal->clear();
    for (size_t b = 0; b < needed; b++) {
        const uint8_t *block = p + kArchiveHeaderSize + b * kBlockSize;
        for (int s = 0; s < kBlockSectors; s++) {
            uint32_t sum = 0;
            for (int j = 0; j < kSectorWords; j++)
                sum ^= Word(block + s * kSectorSize + 4 * j);
            if (sum != Word(block + kBlockDataSize + kSectorSize + 4 * s))
                return false;
        }
        journal->append(reinterpret_cast<const char *>(block), kBlockDataSize);
    }
    journal->resize(loglength);
    return true;
}

std::string ReadWhole(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

std::string ArchiveCase(const uint8_t *data, size_t size)
{
    std::vector<std::string> volumes = SplitVolumes(data, size);
    Baseline before = TakeBaseline();
    TakeAlerts();

    std::string answers;
    for (size_t v = 0; v < volumes.size(); v++) {
        char name[32];
        snprintf(name, sizeof name, v == 0 ? "fuzz.zyib" : "fuzz.%d.zyib", (int)v + 1);
        WriteWorkFile(name, reinterpret_cast<const uint8_t *>(volumes[v].data()), volumes[v].size());
        if (v > 0)
            answers += "choose " + WorkFolder() + "/" + name + "\n";
    }
    answers += "choose -\nchoose -\nchoose -\n";
    WriteWorkFile("fuzz.answers", reinterpret_cast<const uint8_t *>(answers.data()), answers.size());
    std::string script = WorkFolder() + "/fuzz.answers";
    std::string transcript = WorkFolder() + "/fuzz.transcript";
    if (!StartHeadlessBackend(1024, 768, script.c_str(), transcript.c_str())) {
        Broken("the answers were not taken");
        return Outcome("unplayed");
    }

    RestoreContext ctx;
    memset(&ctx, 0, sizeof ctx);
    ctx.moduleresfile = ModuleResFile();
    ctx.volume = -1;
    ctx.blockbuf = static_cast<unsigned char *>(NewPtr(kArchiveRunSize));   // the restoration reads whole runs of blocks
    ctx.archiveref = OpenWorkFile("fuzz.zyib");
    memcpy(ctx.logname, "\x09" "fuzz.zyib", 10);
    bool restored = ctx.archiveref != 0 && RestoreJournal(&ctx, 1);
    std::string alerts = TakeAlerts();
    if (ctx.archiveref != 0)
        Broken("the archive file is still open after the restoration");

    Str255 working;
    GetIndString(working, kWindowStrings, kWorkingFileString);
    std::string workingName(reinterpret_cast<const char *>(working + 1), working[0]);
    uint32_t written = 0;
    if (ctx.logref != 0) {
        GetEOF(ctx.logref, &written);
        FSClose(ctx.logref);
    }
    if (restored) {
        uint32_t loglength = volumes[0].size() >= 36 ? BE32(reinterpret_cast<const uint8_t *>(volumes[0].data()) + 32) : 0;
        if (written > loglength)
            Broken("the working journal is longer than the backup's journal");
        std::string expected;
        if (CleanJournalOf(volumes[0], &expected) && ReadWhole(WorkFolder() + "/" + workingName) != expected)
            Broken("a clean backup restored to other bytes");
    }
    DisposePtr(ctx.blockbuf);
    StopBackend();
    StartHeadlessBackend(1024, 768, nullptr, nullptr);

    unsigned char counted[256];
    Counted(workingName.c_str(), counted);
    FSDelete(counted, 0);
    for (size_t v = 1; v < volumes.size(); v++) {
        char name[32];
        snprintf(name, sizeof name, "fuzz.%d.zyib", (int)v + 1);
        unlink((WorkFolder() + "/" + name).c_str());
    }
    char line[200];
    snprintf(line, sizeof line, "%s %u bytes from %d files%s", restored ? "restored" : "not restored",
             (unsigned)written, (int)volumes.size(), alerts.c_str());
    CheckBaseline(before, "the restoration");
    return Outcome(line);
}

}  // namespace zyfuzz
