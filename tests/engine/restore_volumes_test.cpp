// The volumes of a journal backup found beside its first file: in the order their
// headers give, whatever their names; files of another backup left aside; a missing or
// doubled continuation, and a continuation given as the first file, refused by name.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "backup_writer.h"
#include "engine_fixture.h"
#include "restore_volumes.h"

namespace {

using enginetest::TempDir;

// A journal of 4.5 blocks under `name`, backed up as `out` one block a file: five files.
std::vector<std::string> Backup(const TempDir &dir, const std::string &name, const std::string &out)
{
    std::string bytes(20480 * 4 + 10240, '\0');
    for (size_t i = 0; i < bytes.size(); i++) bytes[i] = (char)(i * 7 + name.size());
    enginetest::WriteText(dir / name, bytes);
    std::vector<std::string> files;
    std::string why;
    EXPECT_TRUE(zy::WriteJournalBackup(dir / name, out, 512 + 21504, &files, &why)) << why;
    return files;
}

TEST(BackupVolumes, ContinuationsComeInTheOrderTheirHeadersGive)
{
    TempDir dir;
    std::filesystem::create_directories(dir / "shelf");
    std::vector<std::string> files = Backup(dir, "shop.journal", dir / "shelf/b.zyib");
    ASSERT_EQ(files.size(), 5u);
    // Names that say nothing of the order, and another journal's backup beside them.
    const std::vector<std::string> renamed = {files[0], dir / "shelf/z.zyib", dir / "shelf/a.zyib",
                                              dir / "shelf/m.zyib", dir / "shelf/c.zyib"};
    for (size_t i = 1; i < files.size(); i++) std::filesystem::rename(files[i], renamed[i]);
    Backup(dir, "other.journal", dir / "shelf/o.zyib");
    zy::BackupVolumes v;
    std::string why;
    ASSERT_TRUE(zy::FindBackupVolumes(files[0], &v, &why)) << why;
    EXPECT_EQ(v.files, renamed);
    EXPECT_EQ(v.loglength, 20480u * 4 + 10240);
}

TEST(BackupVolumes, AMissingDoubledOrMisplacedVolumeIsNamed)
{
    struct Case {
        const char *what;
        int remove;          // file index to remove, -1 none
        int copy;            // file index to copy beside the others, -1 none
        int first;           // the file given as the first one
        std::string says;
    } cases[] = {
        // Volumes as the operator counts them: the second continuation is volume 3.
        {"the second continuation missing", 2, -1, 0, "volume 3 of the journal backup "},
        {"a continuation there twice", -1, 3, 0, "volume 4 of the journal backup "},
        {"a continuation given first", -1, -1, 2, "this is volume 3 of the journal backup "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        std::vector<std::string> files = Backup(dir, "shop.journal", dir / "b.zyib");
        ASSERT_EQ(files.size(), 5u);
        if (c.remove >= 0) std::filesystem::remove(files[(size_t)c.remove]);
        if (c.copy >= 0) std::filesystem::copy_file(files[(size_t)c.copy], dir / "copy.zyib");
        zy::BackupVolumes v;
        std::string why;
        EXPECT_FALSE(zy::FindBackupVolumes(files[(size_t)c.first], &v, &why));
        EXPECT_NE(why.find(c.says), std::string::npos) << why;
        if (c.remove >= 0) {
            // Named as the writer names it, and told apart for a restore that goes on
            // without it: the volumes before it, in order.
            EXPECT_NE(why.find(" (b.3.zyib as its writer names it) is missing: no file beside it in "),
                      std::string::npos)
                << why;
            EXPECT_EQ(v.missing, 3u);
            EXPECT_EQ(v.files, std::vector<std::string>(files.begin(), files.begin() + 2));
        } else {
            EXPECT_EQ(v.missing, 0u);
        }
        if (c.copy >= 0) {
            EXPECT_NE(why.find("copy.zyib"), std::string::npos) << why;
        }
    }
}

}  // namespace
