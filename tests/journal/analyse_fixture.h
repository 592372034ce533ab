// Helpers of the analysis tests: journals written by the engine's own journal writer
// from a short list of records, an engine entry that answers EX_Get_loginfo with a
// JournalInfoRecord set per test, a run context around the opened journal, and the
// alerts and debug texts seen while the analysis ran.
#pragma once
#include <gtest/gtest.h>
#include <string.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "host/context.h"
#include "host/engine.h"
#include "journal/analyse.h"
#include "journal/opindex.h"
#include "journal_fixture.h"
#include "journal_writer.h"
#include "ui/alerts.h"
#include "ui/operation_window.h"
#include "zp_backend.h"
#include "zp_debug.h"
#include "zp_events.h"
#include "zp_fault.h"
#include "zp_files.h"
#include "zp_memory.h"
#include "zp_resources.h"
#include "zp_windows.h"

#include "support/recorder.h"
#include "support/ui_test_util.h"

namespace an {

// ---- The engine: selector 113 answers with the record of the test ----------------

struct EngineState {
    Handle loginfo = 0;
    std::vector<int32_t> selectors;
};
inline EngineState &Engine()
{
    static EngineState state;
    return state;
}
extern "C" inline void AnalyseTestEngine(int32_t selector, void *block)
{
    Engine().selectors.push_back(selector);
    if (selector == kSelGetLoginfo) {
        int32_t h = (int32_t)Engine().loginfo;
        memcpy(static_cast<unsigned char *>(block) + 266, &h, 4);
    }
}

// The record's fields at their offsets, read back from the engine's block.
struct LogInfo {
    uint32_t baseid = 0xBA5E;
    int64_t counter = 0;
    uint32_t lognum = 1;
};
inline void PutLogInfo(Handle h, const LogInfo &li)
{
    unsigned char *p = static_cast<unsigned char *>(HDeref(h));
    memcpy(p + 8, &li.baseid, 4);
    int32_t hi = (int32_t)(li.counter >> 32);
    uint32_t lo = (uint32_t)li.counter;
    memcpy(p + 14, &hi, 4);
    memcpy(p + 18, &lo, 4);
    memcpy(p + 22, &li.lognum, 4);
}
inline LogInfo GetLogInfo(Handle h)
{
    const unsigned char *p = static_cast<const unsigned char *>(HDeref(h));
    LogInfo li;
    int32_t hi;
    uint32_t lo;
    memcpy(&li.baseid, p + 8, 4);
    memcpy(&hi, p + 14, 4);
    memcpy(&lo, p + 18, 4);
    memcpy(&li.lognum, p + 22, 4);
    li.counter = ((int64_t)hi << 32) | lo;
    return li;
}

// ---- Journals from the engine's writer ---------------------------------------------

// One record: kind, process, recnum (the table is 1). Kinds 1 and 3 carry a small image.
struct R {
    uint8_t kind;
    int16_t process;
    int32_t recnum = 0;
};

struct Journal {
    std::string path;
    std::vector<uint32_t> at;   // header position of each record, in order
    zy::JournalState header;
};

inline zy::Schema SmallSchema(bool wide = true)
{
    zy::Schema s;
    s.wide = wide;
    zy::TableDef t;
    t.name = "Clients";
    t.fields.push_back({"Name", zy::kAlpha, -1});
    t.fields.push_back({"Town", zy::kAlpha, -1});
    s.tables.push_back(t);
    zy::TableDef u;
    u.name = "Orders";
    u.fields.push_back({"Amount", zy::kReal, -1});
    s.tables.push_back(u);
    return s;
}

struct JournalShape {
    uint32_t lognum = 1;
    uint32_t baseid = 0xBA5E;
    int64_t firstop = 0;
    bool structure = true;   // an OpenData record first
};

// Writes the records with the engine's journal writer; the record operations count on
// from firstop as the engine counts them.
inline Journal WriteJournal(const std::string &path, const std::vector<R> &records, const JournalShape &shape = {})
{
    Journal j;
    j.path = path;
    std::string error;
    unlink(path.c_str());   // cases of one test rewrite the same file
    zy::JournalWriter *w = zy::CreateJournal(path, shape.lognum, shape.baseid, shape.firstop, &error);
    EXPECT_NE(w, nullptr) << error;
    if (w == nullptr)
        return j;
    uint32_t stamp = 3000000000u;
    if (shape.structure) {
        j.at.push_back(zy::JournalLength(w));
        EXPECT_TRUE(zy::AppendStructure(w, SmallSchema(), 7, 1, stamp)) << zy::JournalLastError(w);
    }
    int64_t counter = shape.firstop;
    for (const R &r : records) {
        zy::JournalRecord rec;
        rec.kind = r.kind;
        rec.process = r.process;
        rec.recnum = r.recnum;
        rec.tablenum = 1;
        rec.stamp = ++stamp;
        if (r.kind == 1 || r.kind == 3)
            rec.data = {1, 2, 3};
        if (r.kind >= 1 && r.kind <= 3)
            counter++;
        j.at.push_back(zy::JournalLength(w));
        EXPECT_TRUE(zy::AppendRecord(w, rec, counter)) << zy::JournalLastError(w);
    }
    j.header = zy::JournalHeader(w);
    zy::CloseJournal(w);
    return j;
}

inline jt::Bytes ReadBytes(const std::string &path) { return jt::ReadFile(path); }
inline void WriteBytes(const std::string &path, const jt::Bytes &b) { jt::WriteFile(path, b); }

// Header fields patched in place (big-endian), as a stale or damaged header has them.
inline void PatchBE32(const std::string &path, size_t at, uint32_t v)
{
    jt::Bytes b = ReadBytes(path);
    jt::PutBE32(b, at, v);
    WriteBytes(path, b);
}
inline void PatchLastop(const std::string &path, int64_t lastop)
{
    PatchBE32(path, 8, (uint32_t)(lastop >> 32));
    PatchBE32(path, 12, (uint32_t)lastop);
}

// ---- What the analysis showed ------------------------------------------------------

// The alerts and diagnostics of a run.
using Seen = zytest::Recorder;

// ---- The test fixture --------------------------------------------------------------

class AnalyseTest : public ::testing::Test {
protected:
    jt::TempDir dir;
    RestoreContext ctx;
    Seen seen;
    int16_t resfile = -1;
    std::function<void()> beforeRun;   // runs just before AnalyseJournal (faults to arm)
    int32_t faultHits[kFaultKinds] = {};   // operations failed by an armed fault

    char savedFolder[4096] = {};

    void SetUp() override
    {
        // The default folder is the test's own: an analysis run with the option key
        // held writes its trace file there.
        ASSERT_NE(getcwd(savedFolder, sizeof savedFolder), nullptr);
        ASSERT_EQ(chdir(dir.path.c_str()), 0);
        memset(&ctx, 0, sizeof ctx);
        // The analysis shows itself (and polls) as in the module window; the tests that
        // give it one set ctx.window.
        ctx.opwindow = &kModuleOperationWindow;
        SetHeadlessRealSleep(false);
        ClearInjectedInput();
        // The module's strings (units, kind labels, button titles).
        resfile = OpenResFilePath(ZY_BIN_DIR "/Restore.rsrc", fsRdPerm);
        Engine().selectors.clear();
        Engine().loginfo = NewHandleClear(32);
        EngineEntry = AnalyseTestEngine;
        SetAlertObserver(Seen::ObserveAlert, &seen);
    }
    void TearDown() override
    {
        SetAlertObserver(nullptr, nullptr);
        SetDebugCapture(nullptr, nullptr);
        ClearInjectedInput();
        EngineEntry = nullptr;
        ReleaseIndex();
        if (ctx.shownfields != 0)
            DisposeHandle(ctx.shownfields);
        if (ctx.tablenames != 0)
            DisposeHandle(ctx.tablenames);
        if (ctx.logref != 0)
            FSClose(ctx.logref);
        DisposeHandle(Engine().loginfo);
        Engine().loginfo = 0;
        if (resfile > 0)
            CloseResFile(resfile);
        EXPECT_EQ(chdir(savedFolder), 0);
    }

    // Every entry built, trailing ones included: they stay in the block, and their
    // transactions in the arena.
    void ReleaseIndex() { ReleaseOperationIndex(&ctx); }

    std::string File(const char *name = "test.journal") const { return dir.File(name); }


    // The option key as the layer's key map shows it: the state comes in with the
    // input queue, so one event fetch takes it in.
    static void HoldOption(bool down)
    {
        InjectKeyState(kKeyOption, down);
        DrainEvents();
        ASSERT_EQ(IsKeyDown(kKeyOption), down);
    }

    // Opens the journal file and runs the analysis with the engine's record set to li.
    bool Analyse(const std::string &path, const LogInfo &li)
    {
        PutLogInfo(Engine().loginfo, li);
        unsigned char name[64];
        std::string base = path.substr(path.rfind('/') + 1);
        CToCountedString(base.c_str(), name, 63);
        int16_t ref = 0;
        EXPECT_EQ(FSOpen(name, VolumeForFolder(dir.path.c_str()), &ref), noErr);
        ctx.logref = ref;
        ctx.tablenames = NewHandle(32);
        ctx.selection = -1;
        SetDebugCapture(Seen::ObserveDebug, &seen);
        if (beforeRun)
            beforeRun();
        bool ok = AnalyseJournal(&ctx);
        for (int k = 0; k < kFaultKinds; k++)
            faultHits[k] = FaultHits((FaultKind)k);
        DisarmFaults();
        SetDebugCapture(nullptr, nullptr);
        return ok;
    }

    OperationEntry Entry(int32_t i) const { return GetOperationEntry(ctx.opindex, i); }
    // Packed fields are copied out before a check takes a reference to them.
    uint32_t Where(int32_t i) const { return Entry(i).where; }
    std::vector<int16_t> Kinds() const
    {
        std::vector<int16_t> k;
        for (int32_t i = 0; i < ctx.entrycount; i++)
            k.push_back(int16_t(Entry(i).kind));
        return k;
    }
    // Header position of each entry: a single operation's own, a transaction's first.
    std::vector<uint32_t> Starts() const
    {
        std::vector<uint32_t> s;
        for (int32_t i = 0; i < ctx.entrycount; i++) {
            OperationEntry e = Entry(i);
            if (e.kind >= 4 && e.kind <= 6 && e.where != 0)
                s.push_back(TransPositionAt(ctx.transactions, e.where, 0));
            else
                s.push_back(uint32_t(e.where));
        }
        return s;
    }
};

}  // namespace an
