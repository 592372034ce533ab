// One writer per journal: while the engine writes a journal, the module's open of it
// for writing through the layer is refused with opWrErr (reading stays allowed), and
// the engine cannot start writing a journal the module holds open for writing.
#include <gtest/gtest.h>

#include <string>

#include "database.h"
#include "engine_fixture.h"
#include "journal_writer.h"
#include "zp_files.h"

namespace {

using namespace zy;
using enginetest::TempDir;

// Opens `name` in `folder` through the layer, as the module would.
OSErr LayerOpen(const std::string &folder, const std::string &name, int8_t perm, int16_t *ref) {
    // One byte for the count and up to 63 for the characters, hence the limit passed along with a
    // buffer of 64.
    unsigned char n[64];
    CToCountedString(name.c_str(), n, 63);
    return HOpen(VolumeForFolder(folder.c_str()), 0, n, perm, ref);
}

TEST(OpenWriterLock, EngineWriterRefusesTheLayersWritersUntilItCloses) {
    struct Case {
        const char *how;
        bool create;
    } cases[] = {{"created", true}, {"reopened for appending", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.how);
        TempDir dir;
        std::string error;
        JournalWriter *w = CreateJournal(dir / "a.journal", 1, 0x1234u, 0, &error);
        ASSERT_NE(w, nullptr) << error;
        // The creating writer is closed first, so in this row the only hold on the journal is the
        // one taken by OpenJournalForAppend.
        if (!c.create) {
            CloseJournal(w);
            w = OpenJournalForAppend(dir / "a.journal", &error);
            ASSERT_NE(w, nullptr) << error;
        }
        // Write-only and read-write are both refused; checking just one would let the other slip
        // past the rule.
        for (int8_t perm : {fsWrPerm, fsRdWrPerm}) {
            int16_t ref = 0;
            EXPECT_EQ(LayerOpen(dir.path, "a.journal", perm, &ref), opWrErr) << int(perm);
        }
        // The reader comes and goes while w is still open, which shows that the refusal depends on
        // the permission asked for.
        int16_t reader = 0;
        ASSERT_EQ(LayerOpen(dir.path, "a.journal", fsRdPerm, &reader), noErr);
        EXPECT_EQ(FSClose(reader), noErr);
        // The same open that failed above must now succeed, so the refusal came from the live
        // writer and not from the file or its name.
        CloseJournal(w);
        int16_t writer = 0;
        ASSERT_EQ(LayerOpen(dir.path, "a.journal", fsRdWrPerm, &writer), noErr);
        EXPECT_EQ(FSClose(writer), noErr);
    }
}

TEST(OpenWriterLock, EngineCannotAppendToAJournalTheLayerHoldsForWriting) {
    TempDir dir;
    std::string error;
    JournalWriter *w = CreateJournal(dir / "a.journal", 1, 0x1234u, 0, &error);
    ASSERT_NE(w, nullptr) << error;
    // The engine lets go before the layer opens the file; otherwise the layer's open would be the
    // one refused.
    CloseJournal(w);
    int16_t ref = 0;
    ASSERT_EQ(LayerOpen(dir.path, "a.journal", fsRdWrPerm, &ref), noErr);
    EXPECT_EQ(OpenJournalForAppend(dir / "a.journal", &error), nullptr);
    EXPECT_NE(error.find("another writer"), std::string::npos) << error;
    // Once the layer's hold is gone the same append works, so the failed attempt left nothing
    // behind that blocks the journal.
    FSClose(ref);
    w = OpenJournalForAppend(dir / "a.journal", &error);
    EXPECT_NE(w, nullptr) << error;
    CloseJournal(w);
}

TEST(OpenWriterLock, DatabaseOfItsOwnHoldsItsJournal) {
    TempDir dir;
    const std::string db = dir / "shop";
    std::string error;
    ASSERT_TRUE(CreateDatabase(db, enginetest::DemoStructure(), nullptr, &error)) << error;
    // Here no JournalWriter is opened by the test: the hold comes with the open database and lasts
    // until CloseDatabase.
    Database *d = OpenDatabase(db, kSessionOwn, 0, &error);
    ASSERT_NE(d, nullptr) << error;
    int16_t ref = 0;
    EXPECT_EQ(LayerOpen(db, "shop.journal", fsRdWrPerm, &ref), opWrErr);
    EXPECT_TRUE(CloseDatabase(d, 0, &error)) << error;
    ASSERT_EQ(LayerOpen(db, "shop.journal", fsRdWrPerm, &ref), noErr);
    FSClose(ref);
}

}  // namespace
