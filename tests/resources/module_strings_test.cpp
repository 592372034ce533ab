// The module's own resource file as built: every text the module fetches is there and
// fits the way it is used (file names, texts that a number or a date follows, texts
// written into tab-separated files, alerts that carry a text), and the layout
// resources give the list and the menu strip a consistent geometry.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "zp_files.h"
#include "zp_memory.h"
#include "zp_backend.h"
#include "zp_resources.h"
#include "engine/module_ids.h"
#include "host/resource_ids.h"
#include "integrate/integrate.h"
#include "journal/analyse.h"

namespace {

// The engine names a few of the module's ids on its own, since it
// links none of the module: they are the module's.
static_assert(int{zy::kModuleWindowStrings} == int{kWindowStrings} &&
              int{zy::kModuleAlertStrings} == int{kAlertStrings} &&
              int{zy::kModuleGoToDateDialog} == int{kGoToDateDialog});
// The alerts whose meaning the engine's exit statuses follow.
static_assert(int{zy::kOtherDatabaseAlert} == int{kAlertOtherDatabase} &&
              int{zy::kOtherJournalAfterAlert} == int{kAlertOtherJournalAfter} &&
              int{zy::kOtherJournalAlert} == int{kAlertOtherJournal} &&
              int{zy::kStartsAfterAlert} == int{kAlertStartsAfter} &&
              int{zy::kAnalysisFailedAlert} == int{kAlertAnalysisFailed} &&
              int{zy::kOperationsLeftOutAlert} == int{kAlertLeftOut} &&
              int{zy::kTransactionsDroppedAlert} == int{kAlertDropped} &&
              int{zy::kHeldUnknownAlert} == int{kAlertCounterInsideEntry} &&
              int{zy::kNotThisDatabaseAlert} == int{kAlertNotThisDatabase} &&
              int{zy::kEngineShortAlert} == int{kAlertPerformShort} &&
              int{zy::kEngineRefusedAlert} == int{kAlertPerformRefused} &&
              int{zy::kIncompleteIntegratedAlert} == int{kAlertIncompleteIntegrated});

// Alert indexes in use, and those whose message is followed by a text of its own line.
const std::vector<int16_t> kAlertIndexes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12,
                                            13, 14, 15, 16, 17, 19, 20, 21, 23, 24, 31, 32};
const std::set<int16_t> kAlertsWithText = {8, 9, 10, 15, 20, 21, 24, 31, 32};

class ModuleResources : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string path = std::string(ZY_BIN_DIR) + "/Restore.rsrc";
        ref_ = OpenResFilePath(path.c_str(), fsRdPerm);
        // Without a converter the module's own types stay in file order, which the
        // checks below decode themselves.
        if (ref_ != -1)
            SetResourceFlipper(ref_, nullptr);
    }
    static void TearDownTestSuite() {
        if (ref_ != -1)
            CloseResFile(ref_);
        ref_ = -1;
    }
    void SetUp() override {
        ASSERT_NE(ref_, -1) << "cannot open " ZY_BIN_DIR "/Restore.rsrc, status " << ResError();
        UseResFile(ref_);
    }

    static std::string Str(int16_t list, int16_t index) {
        unsigned char buf[256] = {};
        GetIndString(buf, list, index);
        return std::string(reinterpret_cast<const char *>(buf + 1), buf[0]);
    }

    // The resource's bytes as stored, or empty when it is missing.
    static std::vector<uint8_t> Bytes(OSType type, int16_t id) {
        Handle h = Get1Resource(type, id);
        if (h == 0)
            return {};
        const uint8_t *p = static_cast<const uint8_t *>(HDeref(h));
        std::vector<uint8_t> out(p, p + GetHandleSize(h));
        ReleaseResource(h);
        return out;
    }

    static int16_t Be16(const std::vector<uint8_t> &b, size_t at) {
        return static_cast<int16_t>((b.at(at) << 8) | b.at(at + 1));
    }

    static int16_t ref_;
};

int16_t ModuleResources::ref_ = -1;

struct Use {
    int16_t list;
    int16_t index;
};

TEST_F(ModuleResources, EveryTextTheModuleFetchesIsPresent) {
    std::vector<Use> uses = {
        {kFileStrings, 1},   {kFileStrings, 2},   {kFileStrings, 3},   {kFileStrings, 4},
        {kButtonStrings, 1}, {kButtonStrings, 2}, {kButtonStrings, 3}, {kButtonStrings, 4},
        {kButtonStrings, 5}, {kButtonStrings, 6},
    };
    const int16_t windowStrings[] = {1, 3, 4, 5, 10, 11, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 27, 28, 29,
                                     30, 33, 34, 35, 36};
    for (int16_t i : windowStrings)
        uses.push_back({kWindowStrings, i});
    for (int16_t i : kAlertIndexes) {
        uses.push_back({kAlertStrings, i});
        uses.push_back({kExplanationStrings, i});
    }
    for (const Use &u : uses)
        EXPECT_FALSE(Str(u.list, u.index).empty()) << "string " << u.list << "/" << u.index;
}

TEST_F(ModuleResources, FileNamesAreSingleDistinctNamesThatFit) {
    const std::string work = Str(kWindowStrings, 5), history = Str(kFileStrings, 1);
    for (const std::string &name : {work, history}) {
        SCOPED_TRACE(name);
        EXPECT_GE(name.size(), 1u);
        EXPECT_LE(name.size(), 31u);  // the module's name fields hold 31 characters
        EXPECT_EQ(name.find('/'), std::string::npos);
        EXPECT_EQ(name.find('\0'), std::string::npos);
        EXPECT_NE(name, ".");
        EXPECT_NE(name, "..");
    }
    // The working file is deleted when a run ends with it unrenamed: sharing the
    // history's name would lose the history.
    EXPECT_NE(work, history);
    // Where the file system keeps no file types, a journal is known by this ending.
    const std::string ending = ".journal";
    ASSERT_GT(work.size(), ending.size());
    EXPECT_EQ(work.compare(work.size() - ending.size(), ending.size(), ending), 0) << work;
}

TEST_F(ModuleResources, TextsJoinedToNumbersAndDatesKeepThemApart) {
    struct Joint {
        int16_t list, index;
        bool spaceBefore;  // something is written right before the text
        bool spaceAfter;   // something is written right after it
    };
    const Joint joints[] = {
        {kWindowStrings, 3, false, true},    // prompt, then the continuation number
        {kWindowStrings, 10, false, true},   // history line, then a date
        {kWindowStrings, 11, false, true},
        {kWindowStrings, 35, true, true},    // entry index, this, the engine's code
        {kFileStrings, 3, true, false},      // a number of kilobytes, then the unit
        {kFileStrings, 4, true, false},
    };
    for (const Joint &j : joints) {
        const std::string s = Str(j.list, j.index);
        SCOPED_TRACE(std::to_string(j.list) + "/" + std::to_string(j.index) + " \"" + s + "\"");
        ASSERT_FALSE(s.empty());
        if (j.spaceBefore) {
            EXPECT_EQ(s.front(), ' ');
        }
        if (j.spaceAfter) {
            EXPECT_EQ(s.back(), ' ');
        }
    }
}

TEST_F(ModuleResources, TextsWrittenIntoFilesHoldNoSeparators) {
    // Kinds go into the tab-separated export and the analysis trace; the others are
    // lines of the history file.
    const int16_t lines[] = {18, 19, 20, 21, 22, 10, 11, 29, 30};
    for (int16_t i : lines) {
        const std::string s = Str(kWindowStrings, i);
        EXPECT_EQ(s.find_first_of("\t\r\n"), std::string::npos) << "string " << kWindowStrings << "/" << i;
    }
    std::set<std::string> kinds;
    for (int16_t i = 18; i <= 22; ++i)
        kinds.insert(Str(kWindowStrings, i));
    EXPECT_EQ(kinds.size(), 5u) << "two kinds share a text";
}

TEST_F(ModuleResources, AlertMessagesLeadIntoTheTextShownBelowThem) {
    for (int16_t i : kAlertIndexes) {
        const std::string message = Str(kAlertStrings, i), explanation = Str(kExplanationStrings, i);
        SCOPED_TRACE("alert " + std::to_string(i) + ": " + message);
        ASSERT_FALSE(message.empty());
        if (kAlertsWithText.count(i)) {
            EXPECT_EQ(message.back(), ':') << "the text that follows is not introduced";
        } else {
            EXPECT_EQ(message.back(), '.') << "a message without a text must stand alone";
        }
        // Carets inside the texts are never substituted; they would show as they are.
        EXPECT_EQ(message.find('^'), std::string::npos);
        EXPECT_EQ(explanation.find('^'), std::string::npos);
    }
}

TEST_F(ModuleResources, QuestionsAndMarksReadAsTheirDialogsNeed) {
    // The questions the module asks, which the engine's unattended restore answers by
    // their numbers.
    const int16_t questions[] = {zy::kFinishQuestion, zy::kCutQuestion, zy::kIncompleteBackupQuestion};
    for (int16_t i : questions) {
        const std::string q = Str(kWindowStrings, i);
        ASSERT_FALSE(q.empty()) << "string " << kWindowStrings << "/" << i;
        EXPECT_NE(q.find('?'), std::string::npos)
            << "question " << kWindowStrings << "/" << i << " is answered yes or no";
        EXPECT_EQ(q.find('^'), std::string::npos);
    }
    // A field's mark is its place 1 to 4, a space when not chosen, or this mark.
    const std::string mark = Str(kWindowStrings, 36);
    ASSERT_FALSE(mark.empty());
    EXPECT_EQ(std::string("1234 ").find(mark[0]), std::string::npos) << mark;
}

TEST_F(ModuleResources, ListColumnsFollowTheRowLayout) {
    const std::vector<uint8_t> ofst = Bytes(FOURCC('O', 'f', 's', 't'), kColumnTable);
    // Copied over eleven 16-bit fields of the run context: no more, no less.
    ASSERT_EQ(ofst.size(), 22u);
    const int usercol = Be16(ofst, 0), datecol = Be16(ofst, 2), timecol = Be16(ofst, 4),
              count1 = Be16(ofst, 6), count2 = Be16(ofst, 8), count3 = Be16(ofst, 10),
              kindcol = Be16(ofst, 12), valuescol = Be16(ofst, 14), tablecol = Be16(ofst, 16),
              listright = Be16(ofst, 18), minwidth = Be16(ofst, 20);

    // Record row: icon (0-16), kind, rule at tablecol - 5, table name up to
    // valuescol - 63, record number ending at valuescol - 5, values from valuescol + 4
    // to usercol - 6, user up to datecol - 6, date, time, scroll bar.
    EXPECT_GE(kindcol, 16);
    EXPECT_LT(kindcol, tablecol - 5);
    EXPECT_LT(tablecol + 2, valuescol - 63);
    EXPECT_LT(valuescol + 4, usercol - 6);
    EXPECT_LT(usercol, datecol - 6);
    EXPECT_LT(datecol, timecol - 8);
    EXPECT_LT(timecol, listright);
    EXPECT_EQ(minwidth, listright + 16) << "minwidth is the scroll bar's right edge";

    // Transaction row: each count follows its 16-pixel icon, with room for four digits
    // before the next icon, all clear of the table's rule and the values' rule (the
    // users' column may start right after the record numbers).
    EXPECT_GT(count1 - 16, tablecol - 5);
    EXPECT_GE(count2 - 16, count1 + 28);
    EXPECT_GE(count3 - 16, count2 + 28);
    EXPECT_LE(count3 + 28, valuescol);
}

TEST_F(ModuleResources, MenuStripFitsAboveTheWindowContent) {
    const std::vector<uint8_t> mstl = Bytes(FOURCC('M', 'S', 'T', 'L'), kStripLayout);
    ASSERT_GE(mstl.size(), 13u) << "the face is read at byte 12";
    const int stripheight = Be16(mstl, 0), stripsize = Be16(mstl, 4), titlepad = Be16(mstl, 6),
              baselineup = Be16(mstl, 8);
    // Window content starts 15 pixels down, and presses above y 14 go to the strip.
    EXPECT_GT(stripheight, 0);
    EXPECT_LE(stripheight, 14);
    EXPECT_GT(stripsize, 0);
    EXPECT_GT(baselineup, 0);
    EXPECT_LT(baselineup, stripheight);
    // Titles are drawn 4 pixels in from their rectangle's left edge.
    EXPECT_GE(titlepad, 4);
}

TEST_F(ModuleResources, VersionCarriesAShortVersionText) {
    const std::vector<uint8_t> vers = Bytes(FOURCC('v', 'e', 'r', 's'), kModuleVersion);
    ASSERT_GE(vers.size(), 7u);
    const size_t shortLen = vers[6];
    ASSERT_GT(shortLen, 0u);
    ASSERT_LE(7 + shortLen, vers.size());
    const std::string shortVersion(vers.begin() + 7, vers.begin() + 7 + shortLen);
    EXPECT_EQ(shortVersion.find_first_not_of("0123456789."), std::string::npos) << shortVersion;
    // The long version text follows as a counted string that ends inside the resource.
    const size_t longAt = 7 + shortLen;
    ASSERT_LT(longAt, vers.size());
    EXPECT_LE(longAt + 1 + vers[longAt], vers.size());
}

}  // namespace
