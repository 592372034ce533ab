// Helpers of the integration tests: a database made and changed by the engine's own
// scripts and workloads, a copy of it taken at some counter, and the copy opened as
// the engine opens it for the module, with the module's entry going through a tap in
// front of the real engine. The tap records every action sent (selector 106) and can
// refuse one of them with a chosen code, as an engine out of disk would, or refuse the
// record handed back (selector 114) as an engine that could not write what it took.
#pragma once
#include <gtest/gtest.h>
#include <string.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "database.h"
#include "engine/engine_fixture.h"
#include "engine_host.h"
#include "script.h"
#include "workload.h"


#include "host/context.h"
#include "host/engine.h"
#include "integrate/integrate.h"
#include "journal/analyse.h"
#include "journal/opindex.h"
#include "ui/alerts.h"
#include "ui/operation_window.h"
#include "zp_backend.h"
#include "zp_debug.h"
#include "zp_fault.h"
#include "zp_files.h"
#include "zp_memory.h"
#include "zp_resources.h"

#include "support/recorder.h"

namespace ig {

// ---- The tap in front of the engine ------------------------------------------------

struct Action {
    int kind;
    int16_t process;
    int16_t tablenum;
    int32_t recnum;
    uint32_t datalen;
    Handle image;        // as sent; the module must have released it afterwards
    int32_t imageSize;   // its size during the call
    bool refused;        // by the tap
};

struct Tap {
    std::vector<Action> actions;
    int refuseAt = -1;          // 0-based number of the action to refuse
    int16_t refuseWith = 0;
    std::vector<int32_t> selectors;
    std::function<void()> onAction;   // runs at each action before it is performed
    int16_t refuseSaveWith = 0;       // EX_Save_loginfo answered with this, when not 0
    std::function<void()> onRefusedSave;   // runs when it refuses one
};
inline Tap &TheTap()
{
    static Tap tap;
    return tap;
}

extern "C" inline void TapEntry(int32_t selector, void *block)
{
    Tap &t = TheTap();
    t.selectors.push_back(selector);
    if (selector == kSelPerformAction) {
        EngineParamBlock *pb = static_cast<EngineParamBlock *>(block);
        const headerrec *h = static_cast<const headerrec *>(TokenToAddress((uint32_t)pb->arg1));
        Action a{};
        if (h != nullptr) {
            a.kind = h->kind;
            a.process = h->process;
            a.tablenum = h->tablenum;
            a.recnum = h->recnum;
            a.datalen = h->datalen;
        }
        a.image = (Handle)pb->data;
        a.imageSize = a.image != 0 ? GetHandleSize(a.image) : -1;
        a.refused = (int)t.actions.size() == t.refuseAt;
        t.actions.push_back(a);
        if (t.onAction)
            t.onAction();
        if (a.refused) {
            pb->result = t.refuseWith;
            return;
        }
    }
    if (selector == kSelSaveLoginfo && t.refuseSaveWith != 0) {
        static_cast<EngineParamBlock *>(block)->result = t.refuseSaveWith;
        if (t.onRefusedSave)
            t.onRefusedSave();
        return;
    }
    zy::HostEngineEntry(selector, block);
}

// ---- What the module showed --------------------------------------------------------

using Seen = zytest::Recorder;

inline std::string ModuleString(int16_t list, int16_t index)
{
    Str255 s;
    GetIndString(s, list, index);
    return std::string(reinterpret_cast<const char *>(s + 1), s[0]);
}

// ---- The fixture -------------------------------------------------------------------

class IntegrateTest : public ::testing::Test {
protected:
    enginetest::TempDir dir;
    std::string db, copy;
    zy::Database *d = nullptr;
    zy::HostSession *s = nullptr;
    RestoreContext ctx;
    Seen seen;
    int16_t resfile = -1;
    int runs = 0;

    void SetUp() override
    {
        memset(&ctx, 0, sizeof ctx);
        // The integration shows itself (and polls) as in the module window; the tests
        // that give it one set ctx.window.
        ctx.opwindow = &kModuleOperationWindow;
        seen = Seen();
        SetHeadlessRealSleep(false);
        ClearInjectedInput();
        resfile = OpenResFilePath(ZY_BIN_DIR "/Restore.rsrc", fsRdPerm);
        ASSERT_GT(resfile, 0);
        ctx.moduleresfile = resfile;
        TheTap() = Tap();
        SetAlertObserver(Seen::ObserveAlert, &seen);
        SetDebugCapture(Seen::ObserveDebug, &seen);
        // Cases of one test run in turn in the same folder, each with its own pair.
        runs++;
        db = dir / ("orig" + std::to_string(runs));
        copy = dir / ("copy" + std::to_string(runs));
    }
    void TearDown() override
    {
        SetAlertObserver(nullptr, nullptr);
        SetDebugCapture(nullptr, nullptr);
        DisarmFaults();
        ClearInjectedInput();
        CloseCopy();
        EngineEntry = nullptr;
        ReleaseRun();
        if (resfile > 0)
            CloseResFile(resfile);
        resfile = -1;
    }
    void ReleaseRun()
    {
        ReleaseOperationIndex(&ctx);
        if (ctx.shownfields != 0)
            DisposeHandle(ctx.shownfields);
        if (ctx.tablenames != 0)
            DisposeHandle(ctx.tablenames);
        if (ctx.structlists != 0)
            DisposeHandle(ctx.structlists);
        ctx.shownfields = ctx.tablenames = ctx.structlists = 0;
        if (ctx.logref != 0)
            FSClose(ctx.logref);
        ctx.logref = 0;
    }

    // The database from the demo structure, `before` applied, copied, then `after`
    // applied to the original only.
    void Make(const std::string &before, const std::string &after)
    {
        std::string error;
        const uint32_t baseid = 0x5EED0001u;
        ASSERT_TRUE(zy::CreateDatabase(db, enginetest::DemoStructure(), &baseid, &error)) << error;
        if (!before.empty()) {
            ASSERT_TRUE(zy::ApplyScript(db, before, "before", &error)) << error;
        }
        ASSERT_TRUE(zy::CopyDatabase(db, copy, &error)) << error;
        if (!after.empty()) {
            ASSERT_TRUE(zy::ApplyScript(db, after, "after", &error)) << error;
        }
    }

    std::string Dump(const std::string &which)
    {
        std::string text, error;
        EXPECT_TRUE(zy::DumpDatabase(which, &text, &error)) << error;
        return text;
    }
    std::string JournalPath()
    {
        std::string path, error;
        EXPECT_TRUE(zy::CurrentJournalPath(db, &path, &error)) << error;
        return path;
    }

    // The copy as the engine opens it for a run of the module.
    void OpenCopy()
    {
        std::string error;
        d = zy::OpenDatabase(copy, zy::kSessionHost, 0, &error);
        ASSERT_NE(d, nullptr) << error;
        s = zy::HostBegin(d, zy::HostOptions(), &error);
        ASSERT_NE(s, nullptr) << error;
        EngineEntry = TapEntry;
    }
    // Ends the session: the engine takes over its record as the module left it.
    void CloseCopy()
    {
        std::string error;
        if (s != nullptr) {
            EXPECT_TRUE(zy::HostEnd(s, &error)) << error;
        }
        if (d != nullptr) {
            EXPECT_TRUE(zy::CloseDatabase(d, 0, &error)) << error;
        }
        s = nullptr;
        d = nullptr;
    }
    zy::JournalInfo Record() const { return zy::ReadLogInfo(s->loginfo); }
    void SetRecord(const zy::JournalInfo &j) { zy::WriteLogInfo(s->loginfo, j); }

    // Opens the original's journal through the layer and analyses it against the copy.
    bool Analyse()
    {
        const std::string path = JournalPath();
        const std::string folder = path.substr(0, path.rfind('/'));
        const std::string base = path.substr(path.rfind('/') + 1);
        unsigned char name[64];
        CToCountedString(base.c_str(), name, 63);
        int16_t ref = 0;
        EXPECT_EQ(FSOpen(name, VolumeForFolder(folder.c_str()), &ref), noErr);
        ctx.logref = ref;
        ctx.tablenames = NewHandle(32);
        ctx.selection = -1;
        ctx.firstintegration = true;
        return AnalyseJournal(&ctx);
    }

    // Integrates up to `last` and takes the result into lastdone, as the integrate
    // command does.
    int32_t Integrate(int32_t last)
    {
        int32_t done = IntegrateJournal(&ctx, last);
        ctx.lastdone = done;
        ctx.selection = done;
        return done;
    }

    // Every action kind the tap saw, in order.
    std::vector<int> Kinds() const
    {
        std::vector<int> k;
        for (const Action &a : TheTap().actions)
            k.push_back(a.kind);
        return k;
    }
};

}  // namespace ig
