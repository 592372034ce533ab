// Choosing a journal or a journal backup through the layer's real get-file dialog on
// the headless screen, answered by an operator script: what the dialog lets through,
// the prompts, what ends up open and recorded in the context, and the alerts.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/resource_ids.h"
#include "zp_backend.h"
#include "zp_debug.h"
#include "zp_dialogs.h"
#include "zp_files.h"
#include "zp_resources.h"
#include "backup/choose_file.h"
#include "host/context.h"
#include "ui/alerts.h"

#include "support/recorder.h"
#include "support/temp_dir.h"

namespace {

const OSType kCreator = FOURCC('Z', 'y', '0', '6');
const OSType kText = FOURCC('T', 'E', 'X', 'T');

std::string Text(ConstStringPtr s) { return std::string(reinterpret_cast<const char *>(s) + 1, s[0]); }

struct Counted {
    Str255 s;
    explicit Counted(const std::string &t)
    {
        s[0] = (unsigned char)t.size();
        memcpy(s + 1, t.data(), t.size());
    }
};

// What one call of ChooseFile left behind.
struct Outcome {
    FileKind kind;
    bool spareAnswerLeft;                 // the closing "choose -" was not needed
    std::vector<std::string> transcript;
};

class ChooseFileTest : public ::testing::Test {
protected:
    zytest::TempDir temp{"zy-choose"};   // removed after TearDown
    const std::string dir = temp.path;
    std::string scriptPath, transcriptPath;
    int16_t vref = 0;
    int16_t resfile = -1;
    RestoreContext ctx;
    zytest::Recorder seen;
    std::vector<int16_t> opened;   // references to close at the end

    void SetUp() override
    {
        vref = VolumeForFolder(dir.c_str());
        std::filesystem::create_directory(dir + "/run");
        scriptPath = dir + "/run/script.txt";
        transcriptPath = dir + "/run/transcript.txt";
        memset(&ctx, 0, sizeof ctx);
        SetHeadlessRealSleep(false);
        resfile = OpenResFilePath(ZY_BIN_DIR "/Restore.rsrc", fsRdPerm);
        ASSERT_GT(resfile, 0) << "the module's resource file is built beside the tests";
        SetAlertObserver(zytest::Recorder::ObserveAlert, &seen);
    }
    void TearDown() override
    {
        SetAlertObserver(nullptr, nullptr);
        for (int16_t ref : opened)
            FSClose(ref);
        if (ctx.logref != 0)
            FSClose(ctx.logref);
        if (ctx.archiveref != 0)
            FSClose(ctx.archiveref);
        if (resfile > 0)
            CloseResFile(resfile);
    }

    void MakeFile(const std::string &name, OSType type, const std::string &bytes = "contents")
    {
        std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
        ASSERT_EQ(SetFileTypeCreator(Counted(name).s, vref, type, kCreator), noErr) << name;
    }

    // Runs ChooseFile with the dialog answered by these script answers (file names in
    // the folder, or "-" to cancel). One more "choose -" follows, so a dialog that
    // refuses the pick is left instead of waiting for ever.
    Outcome Choose(int16_t flags, const std::vector<std::string> &answers)
    {
        {
            std::ofstream script(scriptPath);
            for (const std::string &a : answers)
                script << "choose " << (a == "-" ? a : dir + "/" + a) << "\n";
            script << "choose -\n";
        }
        Outcome out{};
        if (!StartHeadlessBackend(800, 600, scriptPath.c_str(), transcriptPath.c_str())) {
            ADD_FAILURE() << "headless backend did not start";
            return out;
        }
        out.kind = ChooseFile(&ctx, flags);
        out.spareAnswerLeft = !HeadlessScriptFinished();
        StopBackend();
        std::ifstream in(transcriptPath);
        for (std::string line; std::getline(in, line);)
            out.transcript.push_back(line);
        return out;
    }

    static std::string Prompt(const Outcome &o)
    {
        for (const std::string &line : o.transcript) {
            if (line.rfind("getfile ", 0) == 0) {
                size_t open = line.find('"'), close = line.rfind('"');
                if (open != std::string::npos && close > open)
                    return line.substr(open + 1, close - open - 1);
            }
        }
        return "<no get-file dialog>";
    }
    static bool HasLine(const Outcome &o, const std::string &text)
    {
        for (const std::string &line : o.transcript)
            if (line == text)
                return true;
        return false;
    }
    static std::string ListString(int16_t index)
    {
        Str255 s;
        GetIndString(s, kWindowStrings, index);
        return Text(s);
    }
    // Runs GetFileDialog itself, answered like Choose; the reply it gave.
    SFReply Dialog(ConstStringPtr prompt, FileFilterProc filter, const std::vector<std::string> &answers)
    {
        {
            std::ofstream script(scriptPath);
            for (const std::string &a : answers)
                script << "choose " << (a == "-" ? a : dir + "/" + a) << "\n";
            script << "choose -\n";
        }
        SFReply reply{};
        if (!StartHeadlessBackend(800, 600, scriptPath.c_str(), nullptr)) {
            ADD_FAILURE() << "headless backend did not start";
            return reply;
        }
        const OSType types[2] = {kJournalType, kBackupType};
        GetFileDialog(prompt, 2, types, filter, &reply);
        StopBackend();
        return reply;
    }
    // True when nobody holds the file open for writing any more.
    bool FreeForWriting(const std::string &name)
    {
        int16_t ref = 0;
        OSErr err = HOpen(vref, 0, Counted(name).s, fsRdWrPerm, &ref);
        if (err == noErr)
            FSClose(ref);
        return err == noErr;
    }
    // The name the layer has on record for an open reference.
    static std::string NameOfRef(int16_t ref)
    {
        FCBInfo info;
        if (PBGetFCBInfo(ref, &info) != noErr)
            return "<not open>";
        return Text(info.name);
    }
};

// What the two dialogs let the operator pick: the open command offers journals and
// backups, never an invisible file nor another type; the next-volume dialog only
// backups. A refused pick leaves the dialog up, and the spare cancel then ends it.
TEST_F(ChooseFileTest, DialogsOfferOnlyTheirKindsAndNoInvisibleFiles)
{
    MakeFile("a.journal", kJournalType);
    MakeFile("b.zyib", kBackupType);
    MakeFile("c.txt", kText);
    MakeFile(".hidden.journal", kJournalType);
    MakeFile(".hidden.zyib", kBackupType);
    struct Case {
        int16_t flags;
        const char *pick;
        FileKind kind;
    } cases[] = {
        {kOfferJournals | kOfferBackups, "a.journal", PlainJournal},
        {kOfferJournals | kOfferBackups, "b.zyib", JournalBackup},
        {kOfferJournals | kOfferBackups, "c.txt", NoFile},
        {kOfferJournals | kOfferBackups, ".hidden.journal", NoFile},
        {kOfferJournals | kOfferBackups, ".hidden.zyib", NoFile},
        {kOfferBackups, "b.zyib", JournalBackup},
        {kOfferBackups, "a.journal", NoFile},
        {kOfferBackups, ".hidden.zyib", NoFile},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.pick) + " with flags " + std::to_string(c.flags));
        memset(&ctx, 0, sizeof ctx);
        Outcome o = Choose(c.flags, {c.pick});
        EXPECT_EQ(o.kind, c.kind);
        // A pick the dialog took is the answer; a refused one needs the cancel after it.
        EXPECT_EQ(o.spareAnswerLeft, c.kind != NoFile);
        EXPECT_TRUE(seen.shown.empty());
        if (c.kind != NoFile) {
            EXPECT_EQ(Text(ctx.logname), c.pick);
            int16_t ref = c.kind == JournalBackup ? ctx.archiveref : ctx.logref;
            EXPECT_EQ(NameOfRef(ref), c.pick);
            FSClose(ref);
        }
        ctx.logref = ctx.archiveref = 0;
    }
}

// The prompts: the open command's text, and the next volume's text followed by the
// volume counter in decimal. The parameter texts are cleared after the dialog.
TEST_F(ChooseFileTest, PromptsNameTheRequestAndTheVolumeCounter)
{
    ASSERT_FALSE(ListString(3).empty());
    ASSERT_FALSE(ListString(4).empty());
    struct Case {
        int16_t flags;
        int16_t volume;
        std::string prompt;
    } cases[] = {
        {kOfferJournals | kOfferBackups, 5, ListString(4)},
        {kOfferBackups, 0, ListString(3) + "0"},
        {kOfferBackups, 12, ListString(3) + "12"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.prompt);
        ctx.volume = c.volume;
        ParamText(Counted("stale").s, Counted("stale").s, Counted("stale").s, Counted("stale").s);
        Outcome o = Choose(c.flags, {"-"});
        EXPECT_EQ(o.kind, NoFile);
        EXPECT_EQ(Prompt(o), c.prompt);
        for (int16_t i = 0; i < 4; i++) {
            Str255 p;
            GetParamText(i, p);
            EXPECT_EQ(p[0], 0) << "parameter text " << i;
        }
    }
}

// A journal goes to logref and leaves archiveref 0; a backup goes to archiveref and
// leaves logref alone. Both record the folder and the name, and the reference reads
// the chosen file.
TEST_F(ChooseFileTest, ChosenFileIsOpenAndRecorded)
{
    MakeFile("week 12.journal", kJournalType, "journal bytes");
    MakeFile("week 12.zyib", kBackupType, "archive bytes");
    std::filesystem::create_directory(dir + "/elsewhere");
    int16_t otherVref = VolumeForFolder((dir + "/elsewhere").c_str());
    struct Case {
        const char *pick;
        FileKind kind;
        const char *bytes;
    } cases[] = {
        {"week 12.journal", PlainJournal, "journal bytes"},
        {"week 12.zyib", JournalBackup, "archive bytes"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pick);
        memset(&ctx, 0, sizeof ctx);
        ctx.archiveref = 99;   // stale: every call starts it at 0
        ctx.logref = c.kind == JournalBackup ? 77 : 0;
        ctx.filevol = otherVref;
        memcpy(ctx.logname, "\005stale", 6);
        Outcome o = Choose(kOfferJournals | kOfferBackups, {c.pick});
        ASSERT_EQ(o.kind, c.kind);
        EXPECT_EQ(ctx.filevol, vref);
        EXPECT_EQ(Text(ctx.logname), c.pick);
        int16_t ref;
        if (c.kind == PlainJournal) {
            EXPECT_EQ(ctx.archiveref, 0);
            ref = ctx.logref;
        } else {
            EXPECT_EQ(ctx.logref, 77);
            ref = ctx.archiveref;
        }
        ASSERT_GT(ref, 0);
        char buf[32] = {};
        int32_t count = (int32_t)strlen(c.bytes);
        EXPECT_EQ(FSRead(ref, &count, buf), noErr);
        EXPECT_EQ(std::string(buf, (size_t)count), c.bytes);
        FSClose(ref);
        ctx.logref = ctx.archiveref = 0;
        EXPECT_TRUE(FreeForWriting(c.pick));
    }
    EXPECT_TRUE(seen.shown.empty());
}

TEST_F(ChooseFileTest, CancelGivesNoFileAndNoAlert)
{
    MakeFile("a.journal", kJournalType);
    ctx.archiveref = 5;
    ctx.logref = 6;
    ctx.filevol = 7;
    memcpy(ctx.logname, "\003old", 4);
    Outcome o = Choose(kOfferJournals | kOfferBackups, {"-"});
    EXPECT_EQ(o.kind, NoFile);
    EXPECT_TRUE(o.spareAnswerLeft) << "the first cancel ends the dialog";
    EXPECT_TRUE(seen.shown.empty());
    EXPECT_EQ(ctx.archiveref, 0);
    EXPECT_EQ(ctx.logref, 6);
    EXPECT_EQ(ctx.filevol, 7);
    EXPECT_EQ(Text(ctx.logname), "old");
    EXPECT_TRUE(FreeForWriting("a.journal"));
    ctx.logref = 0;
}

// A journal that a writer holds (through the layer, or through its own descriptor with
// the writer lock, as the engine's journal writer does) is refused with alert 21
// naming it; the failed open is in the debug output, and nothing is recorded.
TEST_F(ChooseFileTest, JournalOpenForWritingElsewhereIsRefused)
{
    MakeFile("live.journal", kJournalType);
    for (bool ownDescriptor : {false, true}) {
        SCOPED_TRACE(ownDescriptor ? "descriptor with the writer lock" : "layer writer");
        int fd = -1;
        int16_t writer = 0;
        if (ownDescriptor) {
            fd = open((dir + "/live.journal").c_str(), O_RDWR);
            ASSERT_GE(fd, 0);
            ASSERT_TRUE(ClaimWriterLock(fd));
        } else {
            ASSERT_EQ(HOpen(vref, 0, Counted("live.journal").s, fsRdWrPerm, &writer), noErr);
        }
        memset(&ctx, 0, sizeof ctx);
        memcpy(ctx.logname, "\003old", 4);
        seen.shown.clear();
        Outcome o = Choose(kOfferJournals | kOfferBackups, {"live.journal"});
        EXPECT_EQ(o.kind, NoFile);
        ASSERT_EQ(seen.shown.size(), 1u);
        EXPECT_EQ(seen.shown[0].list, kAlertStrings);
        EXPECT_EQ(seen.shown[0].index, 21);
        EXPECT_EQ(seen.shown[0].text, "live.journal");
        EXPECT_TRUE(HasLine(o, "diagnostic FSOpen:-49"));
        EXPECT_EQ(ctx.logref, 0);
        EXPECT_EQ(ctx.archiveref, 0);
        EXPECT_EQ(Text(ctx.logname), "old");
        if (fd >= 0)
            close(fd);
        if (writer != 0)
            FSClose(writer);
    }
    EXPECT_TRUE(FreeForWriting("live.journal"));
}

// logname holds 31 characters: a longer journal name is refused whole, never cut into
// the name of another file, and the file is not left open. An archive file's name is
// never used again, so a backup of any name the dialog lists is taken (for the open
// command and for a continuation alike), with logname left empty.
TEST_F(ChooseFileTest, NameLongerThanLognameIsRefusedNotCut)
{
    std::string fits = std::string(23, 'j') + ".journal";          // 31
    std::string tooLong = std::string(24, 'j') + ".journal";       // 32
    std::string longest = std::string(50, 'b') + ".zyib";          // 55: the dialog lists it
    std::string continuation = "journal-backup-2026-01-05.2.zyib"; // 32, as the engine names it
    MakeFile(fits, kJournalType);
    MakeFile(tooLong, kJournalType);
    MakeFile(longest, kBackupType);
    MakeFile(continuation, kBackupType);
    MakeFile(tooLong.substr(0, 31), kJournalType);                 // what a cut would name
    ASSERT_EQ(fits.size(), 31u);
    ASSERT_EQ(continuation.size(), 32u);
    struct Case {
        std::string pick;
        int16_t flags;
        FileKind kind;
        const char *logname;   // nullptr: the name picked
    } cases[] = {
        {fits, kOfferJournals | kOfferBackups, PlainJournal, nullptr},
        {tooLong, kOfferJournals | kOfferBackups, NoFile, "old"},
        {longest, kOfferJournals | kOfferBackups, JournalBackup, ""},
        {continuation, kOfferBackups, JournalBackup, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pick);
        memset(&ctx, 0, sizeof ctx);
        memcpy(ctx.logname, "\003old", 4);
        ctx.filevol = 3;
        seen.shown.clear();
        Outcome o = Choose(c.flags, {c.pick});
        EXPECT_EQ(o.kind, c.kind);
        EXPECT_EQ(Text(ctx.logname), c.logname != nullptr ? std::string(c.logname) : c.pick);
        if (c.kind == NoFile) {
            EXPECT_TRUE(o.spareAnswerLeft) << "the dialog took the pick; the module refused it";
            ASSERT_EQ(seen.shown.size(), 1u);
            EXPECT_EQ(seen.shown[0].index, 8);
            EXPECT_EQ(seen.shown[0].text, c.pick);
            EXPECT_EQ(ctx.filevol, 3);
            EXPECT_EQ(ctx.logref, 0);
            EXPECT_EQ(ctx.archiveref, 0);
        } else {
            EXPECT_TRUE(seen.shown.empty());
            EXPECT_NE(ctx.filevol, 3);
            int16_t &ref = c.kind == PlainJournal ? ctx.logref : ctx.archiveref;
            EXPECT_NE(ref, 0);
            FSClose(ref);
            ref = 0;
        }
        EXPECT_TRUE(FreeForWriting(c.pick));
    }
    EXPECT_TRUE(FreeForWriting(tooLong.substr(0, 31)));
}

// After the dialog: a file that vanished cannot be opened (alert 8, "FSOpen:-43" in
// the debug output); a file whose type is neither ours is closed again (alert 8).
TEST_F(ChooseFileTest, ReplyNamingAMissingOrForeignFileGivesAlert8)
{
    MakeFile("notes.txt", kText);
    MakeFile("renamed.journal", kText);   // the type says what the file is, not its name
    SetDebugCapture(zytest::Recorder::ObserveDebug, &seen);
    struct Case {
        const char *name;
        const char *debugLine;   // or nullptr for none
    } cases[] = {
        {"gone.journal", "FSOpen:-43"},
        {"notes.txt", nullptr},
        {"renamed.journal", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OSType type = 0, creator = 0;
        if (GetFileTypeCreator(Counted(c.name).s, vref, &type, &creator) == noErr && type != kText)
            continue;   // a file system without type attributes: the name decides there
        memset(&ctx, 0, sizeof ctx);
        memcpy(ctx.logname, "\003old", 4);
        ctx.filevol = 3;
        seen.shown.clear();
        seen.debug.clear();
        SFReply reply{};
        reply.good = true;
        reply.vRefNum = vref;
        memcpy(reply.fName, Counted(c.name).s, strlen(c.name) + 1);
        EXPECT_EQ(OpenChosenFile(&ctx, &reply), NoFile);
        ASSERT_EQ(seen.shown.size(), 1u);
        EXPECT_EQ(seen.shown[0].list, kAlertStrings);
        EXPECT_EQ(seen.shown[0].index, 8);
        EXPECT_EQ(seen.shown[0].text, c.name);
        if (c.debugLine != nullptr) {
            EXPECT_EQ(seen.debug, std::vector<std::string>{c.debugLine});
        } else {
            EXPECT_TRUE(seen.debug.empty());
        }
        EXPECT_EQ(ctx.logref, 0);
        EXPECT_EQ(ctx.archiveref, 0);
        EXPECT_EQ(ctx.filevol, 3);
        EXPECT_EQ(Text(ctx.logname), "old");
        if (c.debugLine == nullptr) {
            EXPECT_TRUE(FreeForWriting(c.name)) << "left open";
        }
    }
    SetDebugCapture(nullptr, nullptr);
}

// What a caller's filter is shown while the dialog is up, and that it replaces the
// default one: it decides alone which files the operator may pick.
struct FilterLog {
    std::vector<std::string> names;
    std::vector<uint16_t> flags;
    std::string prompt;   // ^0 while the dialog lists files
};
FilterLog *gFilterLog = nullptr;

bool RecordingFilter(const FileCatalogInfo *info)
{
    gFilterLog->names.push_back(Text(info->name));
    gFilterLog->flags.push_back(info->finderFlags);
    Str255 p;
    GetParamText(0, p);
    gFilterLog->prompt = Text(p);
    return HideInvisibleFilter(info);
}

bool HideJournalsNamedA(const FileCatalogInfo *info) { return Text(info->name) == "a.journal"; }

TEST_F(ChooseFileTest, DialogShowsThePromptAndUsesTheCallersFilter)
{
    MakeFile("a.journal", kJournalType);
    MakeFile(".hidden.journal", kJournalType);
    FilterLog log;
    gFilterLog = &log;
    SetStandardFileFolder(vref);
    SFReply reply = Dialog(Counted("Pick one:").s, RecordingFilter, {".hidden.journal"});
    SetStandardFileFolder(0);
    gFilterLog = nullptr;
    EXPECT_FALSE(reply.good);   // hidden by the filter, so the spare cancel ended it
    EXPECT_EQ(log.prompt, "Pick one:");
    bool sawHidden = false;
    for (size_t i = 0; i < log.names.size(); i++) {
        if (log.names[i] == ".hidden.journal") {
            sawHidden = true;
            EXPECT_TRUE(log.flags[i] & kIsInvisible);
        }
    }
    EXPECT_TRUE(sawHidden);
    Str255 p;
    GetParamText(0, p);
    EXPECT_EQ(p[0], 0);

    struct Case {
        const char *pick;
        bool good;
    } cases[] = {{"a.journal", false}, {".hidden.journal", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pick);
        reply = Dialog(Counted("Pick one:").s, HideJournalsNamedA, {c.pick});
        EXPECT_EQ(reply.good, c.good);
        if (c.good) {
            EXPECT_EQ(Text(reply.fName), c.pick);
            EXPECT_EQ(reply.vRefNum, vref);
        }
    }
}

TEST(ChooseFileFilter, HidesExactlyTheInvisibleFiles)
{
    struct Case {
        uint16_t flags;
        bool hidden;
    } cases[] = {{0, false}, {kIsInvisible, true}, {kIsInvisible | 0x0100, true}, {0x0100, false}, {0xBFFF, false}};
    for (const Case &c : cases) {
        FileCatalogInfo info{};
        info.finderFlags = c.flags;
        info.fileType = kJournalType;
        EXPECT_EQ(HideInvisibleFilter(&info), c.hidden) << std::hex << c.flags;
    }
}

}  // namespace
