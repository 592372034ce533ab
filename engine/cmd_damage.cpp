// zyengine damage: spoils chosen sectors of one block of an archive file, so a
// restore can be shown what parity repairs and what it cannot. Each byte of a chosen
// sector changes, and each chosen data sector fails its checksum.
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "backup_writer.h"
#include "commands.h"
#include "file_bytes.h"

namespace zy {

void SpoilSectors(uint8_t *sectors, uint32_t count, uint32_t first) {
    // Every byte changes, and so does each sector's word checksum. Plain inversion
    // would not do: a sector holds an even number of words, so the exclusive-or of
    // its inverted words equals that of the originals and the damage would pass
    // unseen. The last word of each sector is therefore flipped with 0x55 instead of
    // 0xFF, mixed with the sector's number in its block, which moves the sector's
    // checksum by something other than 0 (0x55 ^ (k + 1) is never 0xFF for k < 42).
    // No two sectors of a block change by the same bytes: a data sector and the parity
    // sector spoilt alike would look like a spoilt checksum word, which the restoration
    // takes as the single fault it far more likely is.
    for (uint32_t k = 0; k < count; k++) {
        uint8_t *sector = sectors + (size_t)k * kSectorSize;
        const uint8_t last = (uint8_t)(0x55 ^ (first + k + 1));
        for (size_t i = 0; i < kSectorSize; i++)
            sector[i] = (uint8_t)(sector[i] ^ (i >= kSectorSize - 4 ? last : 0xFF));
    }
}

bool DamageArchive(const std::string &path, uint32_t block, uint32_t sector, uint32_t count,
                   std::string *error) {
    std::string scratch;
    if (!error) error = &scratch;
    if (count == 0 || sector >= kDataSectors + 2 || count > kDataSectors + 2 - sector) {
        *error = "sectors " + std::to_string(sector) + " to " +
                 std::to_string((uint64_t)sector + count - 1) + " are not all in one block (0 to 41)";
        return false;
    }
    int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        *error = SysError("cannot open", path);
        return false;
    }
    struct stat st;
    uint64_t start = kBackupHeaderSize + (uint64_t)block * kBlockSize;
    if (fstat(fd, &st) != 0 || start + kBlockSize > (uint64_t)st.st_size) {
        *error = path + " has no block " + std::to_string(block);
        close(fd);
        return false;
    }
    uint64_t at = start + (uint64_t)sector * kSectorSize;
    size_t n = (size_t)count * kSectorSize;
    std::vector<uint8_t> bytes(n);
    bool ok = ReadAllAt(fd, bytes.data(), n, at);
    SpoilSectors(bytes.data(), count, sector);
    ok = ok && WriteAllAt(fd, bytes.data(), n, at) && fsync(fd) == 0;
    if (!ok) *error = SysError("cannot rewrite", path);
    close(fd);
    return ok;
}

int RunDamage(const CommandArgs &a) {
    uint64_t numbers[3] = {0, 0, 1};
    const char *names[3] = {"block", "sector", "count"};
    for (int i = 0; i < 3; i++) {
        const char *text = a.Get(names[i]);
        if (text && !ParseCount(text, UINT32_MAX, &numbers[i]))
            return UsageError(a, std::string("--") + names[i] + " wants a whole number, not \"" + text + "\"");
    }
    std::string error;
    if (!DamageArchive(a.operands[0], (uint32_t)numbers[0], (uint32_t)numbers[1], (uint32_t)numbers[2], &error))
        return Failure(a, error);
    return kExitOk;
}

}  // namespace zy
