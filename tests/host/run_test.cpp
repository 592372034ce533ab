// A run: RunModule as the engine calls it, CreateContext and ReleaseContext.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>

#include "host/resource_ids.h"
#include "zp_backend.h"
#include "zp_fault.h"
#include "zp_files.h"
#include "zp_memory.h"
#include "zp_resources.h"
#include "backup/flip.h"
#include "backup/archive.h"
#include "host/context.h"
#include "host/engine.h"
#include "host/fake_engine.h"
#include "host/module.h"
#include "ui/alerts.h"

#include "support/recorder.h"
#include "support/temp_dir.h"

namespace {

// Whether the run raised the alert that the engine's version is too old.
bool HasVersionAlert(const zytest::Recorder &seen)
{
    for (const zytest::SeenAlert &a : seen.shown)
        if (a.list == kAlertStrings && a.index == 11)
            return true;
    return false;
}

// CreateContext and the version check each ask for the engine's information once;
// opening the window asks once more before it looks for its template.
const long kInfoCallsWithoutWindow = 2;
const long kInfoCallsWithWindow = 3;

long InfoCalls(const FakeEngine &engine)
{
    const std::vector<int32_t> s = engine.Selectors();
    return std::count(s.begin(), s.end(), 56);
}

class Run : public ::testing::Test {
protected:
    FakeEngine engine;

    zytest::Recorder seen;   // the alerts the run raised
    int16_t resfile = -1;

    void SetUp() override
    {
        // A run starts only with its resource file complete: the module's own, current
        // when it is initialised.
        resfile = OpenResFilePath(ZY_BIN_DIR "/Restore.rsrc", fsRdPerm);
        ASSERT_GT(resfile, 0);
        gFakeEngine = &engine;
        SetAlertObserver(zytest::Recorder::ObserveAlert, &seen);
        InitRecord init = MakeInitRecord(FakeEngineEntry);
        ZyPack(-1, init.bytes, nullptr, nullptr);
        engine.calls.clear();
    }
    void TearDown() override
    {
        SetAlertObserver(nullptr, nullptr);
        DisarmFaults();
        EngineEntry = nullptr;
        gFakeEngine = nullptr;
        if (resfile > 0)
            CloseResFile(resfile);
    }

    // The routine the module hands to the engine with EX_StartRun.
    RunRoutineProc RequestedRoutine()
    {
        engine.flags = InfoLaunchedByEngine;
        InitRecord init = MakeInitRecord(FakeEngineEntry);
        ZyPack(-1, init.bytes, nullptr, nullptr);
        const EngineCall *call = engine.Last(158);
        uint32_t token = call != nullptr ? static_cast<uint32_t>(call->I32(266)) : 0;
        engine.calls.clear();
        return reinterpret_cast<RunRoutineProc>(TokenToAddress(token));
    }
};

TEST_F(Run, AcceptedEngineGetsTheWindowAndEndRunComesLast)
{
    RunRoutineProc routine = RequestedRoutine();
    ASSERT_NE(routine, nullptr);
    engine.version = 0xF0020602u;
    // The window opens and its loop runs until the operator quits.
    const std::string script = "/tmp/zy-run-quit-" + std::to_string(getpid()) + ".txt";
    FILE *f = fopen(script.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs("quit\n", f);
    fclose(f);
    ASSERT_TRUE(StartHeadlessBackend(800, 600, script.c_str(), nullptr));
    routine();
    StopBackend();
    remove(script.c_str());
    const std::vector<int32_t> selectors = engine.Selectors();
    ASSERT_GE(selectors.size(), 3u);
    EXPECT_EQ(selectors.front(), 122);
    EXPECT_EQ(selectors.back(), 86);
    EXPECT_EQ(std::count(selectors.begin(), selectors.end(), 86), 1);
    EXPECT_GE(InfoCalls(engine), kInfoCallsWithWindow) << "the window's loop asks again";
    EXPECT_FALSE(HasVersionAlert(seen));
}

TEST_F(Run, RefusedEngineGetsTheAlertAndNoWindow)
{
    engine.version = 0x00000553u;
    RunModule();
    EXPECT_EQ(seen.Alerts(), std::vector<int>{211});
    EXPECT_EQ(InfoCalls(engine), kInfoCallsWithoutWindow);
    ASSERT_FALSE(engine.calls.empty());
    EXPECT_EQ(engine.calls.back().selector, 86);
}

TEST_F(Run, FailedInfoCallCountsAsRefused)
{
    engine.infosResult = -1;
    engine.version = 0xF0020602u;
    RunModule();
    EXPECT_TRUE(HasVersionAlert(seen));
    EXPECT_EQ(InfoCalls(engine), kInfoCallsWithoutWindow);
}

TEST_F(Run, CreateContextSetsTheRunState)
{
    engine.flags = InfoLaunchedByEngine;
    RestoreContext ctx;
    memset(&ctx, 0xA5, sizeof ctx);   // the run's stack is not clean
    CreateContext(&ctx);

    EXPECT_EQ(ctx.moduleresfile, ModuleResFile);
    EXPECT_EQ(ctx.savedresfile, CurResFile());
    EXPECT_GT(ctx.screenheight, 0);
    EXPECT_GT(ctx.screenwidth, 0);
    EXPECT_EQ(ctx.selection, -1);
    EXPECT_EQ(ctx.volume, -1);
    EXPECT_EQ(ctx.scrollscale, 1);
    EXPECT_TRUE(ctx.firstintegration);
    EXPECT_TRUE(ctx.launchedbyengine);
    EXPECT_FALSE(ctx.journalopen);
    EXPECT_FALSE(ctx.restored);
    EXPECT_EQ(ctx.lastdone, 0);
    EXPECT_EQ(ctx.entrycount, 0);
    EXPECT_EQ(ctx.opindex, 0u);
    EXPECT_EQ(ctx.shownfields, 0u);
    EXPECT_EQ(ctx.usernames, 0u);
    EXPECT_EQ(ctx.usercount, 0);
    EXPECT_EQ(ctx.logref, 0);
    ASSERT_NE(ctx.blockbuf, nullptr);
    ctx.blockbuf[kArchiveRunSize - 1] = 1;   // the whole run of blocks is ours
    ASSERT_NE(ctx.datecache, nullptr);
    EXPECT_EQ(GetHandleSize(ctx.tablenames), 32);
    ASSERT_EQ(GetHandleSize(ctx.striplist), 2);
    int16_t menus = -1;
    memcpy(&menus, HDeref(ctx.striplist), 2);
    EXPECT_EQ(menus, 0);
    ReleaseContext(&ctx);

    engine.flags = 0;
    CreateContext(&ctx);
    EXPECT_FALSE(ctx.launchedbyengine);
    ReleaseContext(&ctx);
}

TEST_F(Run, ReleaseContextFreesWhatTheContextOwns)
{
    RestoreContext ctx;
    CreateContext(&ctx);
    ctx.shownfields = NewHandle(10);
    ctx.usernames = NewHandle(64);
    Handle owned[] = {ctx.striplist, ctx.tablenames, ctx.shownfields, ctx.usernames};
    for (Handle h : owned)
        ASSERT_TRUE(IsValidHandle(h));
    ReleaseContext(&ctx);
    for (Handle h : owned)
        EXPECT_FALSE(IsValidHandle(h));
    EXPECT_EQ(ctx.shownfields, 0u);
    EXPECT_EQ(ctx.blockbuf, nullptr);
    EXPECT_EQ(ctx.datecache, nullptr);
}

TEST_F(Run, FailedAllocationsOpenNoWindowAndReleaseCleanly)
{
    engine.version = 0xF0020602u;
    ArmFault(kFaultAlloc, 0, memFullErr, true);
    zytest::DebugCapture capture;
    RunModule();
    DisarmFaults();
    EXPECT_EQ(InfoCalls(engine), kInfoCallsWithoutWindow);
    EXPECT_TRUE(capture.Has("CreateContext:-108"));
    ASSERT_FALSE(engine.calls.empty());
    EXPECT_EQ(engine.calls.back().selector, 86);
}

// A resource file made in a temporary folder, current while the test runs.
class RunWithResources : public Run {
protected:
    zytest::TempDir temp{"zy_host_run"};   // removed after TearDown
    const std::string folder = temp.path;
    int16_t vref = 0;
    int16_t ref = -1;
    int16_t previous = 0;

    void SetUp() override
    {
        vref = VolumeForFolder(folder.c_str());
        previous = CurResFile();
        Run::SetUp();
    }
    void TearDown() override
    {
        if (ref > 0)
            CloseResFile(ref);
        UseResFile(previous);
        Run::TearDown();
    }
};

TEST_F(RunWithResources, ColumnTableLongerThanTheFieldsOverwritesNothingElse)
{
    const unsigned char name[] = "\011Test.rsrc";
    HCreateResFile(vref, 0, name);
    ASSERT_EQ(ResError(), noErr);
    ref = HOpenResFile(vref, 0, name, fsRdWrPerm);
    ASSERT_GT(ref, 0);
    // Written through the module's converter, so the file holds big-endian values.
    SetResourceFlipper(ref, FlipResource);
    int16_t values[24];
    for (int i = 0; i < 24; ++i)
        values[i] = static_cast<int16_t>(100 + i);
    AddResource(NewHandleFrom(values, sizeof values), FOURCC('O', 'f', 's', 't'), kColumnTable,
                reinterpret_cast<ConstStringPtr>(""));
    ASSERT_EQ(ResError(), noErr);
    CloseResFile(ref);
    ref = HOpenResFile(vref, 0, name, fsRdPerm);
    ASSERT_GT(ref, 0);

    // Initialising with this file current makes it the module's file and registers
    // the converter for it: the values come back in native order.
    InitRecord init = MakeInitRecord(FakeEngineEntry);
    ZyPack(-1, init.bytes, nullptr, nullptr);
    ASSERT_EQ(ModuleResFile, ref);

    RestoreContext ctx;
    memset(&ctx, 0, sizeof ctx);
    CreateContext(&ctx);
    const int16_t *columns = &ctx.usercol;
    for (int i = 0; i < kColumnFieldCount; ++i)
        EXPECT_EQ(columns[i], 100 + i) << i;
    EXPECT_EQ(ctx.usercount, 0);
    EXPECT_EQ(ctx.usercount2, 0);
    EXPECT_EQ(ctx.usernames, 0u);
    ReleaseContext(&ctx);
}

}  // namespace
