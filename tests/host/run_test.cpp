// A run: RunModule as the engine calls it, CreateContext and ReleaseContext.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>

#include "zp_fault.h"
#include "zp_files.h"
#include "zp_memory.h"
#include "zp_resources.h"
#include "backup/flip.h"
#include "host/context.h"
#include "host/debug_capture.h"
#include "host/engine.h"
#include "host/fake_engine.h"
#include "host/module.h"

namespace {

const char kWindowLine[] = "window layer not built: OpenModuleWindow";
const char kVersionAlertLine[] = "window layer not built: alert 10831/11";

class Run : public ::testing::Test {
protected:
    FakeEngine engine;

    void SetUp() override
    {
        gFakeEngine = &engine;
        InitRecord init = MakeInitRecord(FakeEngineEntry);
        ZyPack(-1, init.bytes, nullptr, nullptr);
        engine.calls.clear();
    }
    void TearDown() override
    {
        DisarmFaults();
        EngineEntry = nullptr;
        gFakeEngine = nullptr;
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
    DebugCapture capture;
    routine();
    const std::vector<int32_t> selectors = engine.Selectors();
    ASSERT_GE(selectors.size(), 3u);
    EXPECT_EQ(selectors.front(), 122);
    EXPECT_EQ(selectors.back(), 86);
    EXPECT_EQ(std::count(selectors.begin(), selectors.end(), 86), 1);
    EXPECT_EQ(capture.Count(kWindowLine), 1);
    EXPECT_FALSE(capture.Has(kVersionAlertLine));
}

TEST_F(Run, RefusedEngineGetsTheAlertAndNoWindow)
{
    engine.version = 0x00000553u;
    DebugCapture capture;
    RunModule();
    EXPECT_EQ(capture.Count(kVersionAlertLine), 1);
    EXPECT_FALSE(capture.Has(kWindowLine));
    ASSERT_FALSE(engine.calls.empty());
    EXPECT_EQ(engine.calls.back().selector, 86);
}

TEST_F(Run, FailedInfoCallCountsAsRefused)
{
    engine.infosResult = -1;
    engine.version = 0xF0020602u;
    DebugCapture capture;
    RunModule();
    EXPECT_TRUE(capture.Has(kVersionAlertLine));
    EXPECT_FALSE(capture.Has(kWindowLine));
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
    ctx.blockbuf[20479] = 1;   // the whole block is ours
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
    DebugCapture capture;
    RunModule();
    DisarmFaults();
    EXPECT_FALSE(capture.Has(kWindowLine));
    EXPECT_TRUE(capture.Has("CreateContext:-108"));
    ASSERT_FALSE(engine.calls.empty());
    EXPECT_EQ(engine.calls.back().selector, 86);
}

// A resource file made in a temporary folder, current while the test runs.
class RunWithResources : public Run {
protected:
    std::string folder;
    int16_t vref = 0;
    int16_t ref = -1;
    int16_t previous = 0;

    void SetUp() override
    {
        char pattern[] = "/tmp/zy_host_run_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        vref = VolumeForFolder(folder.c_str());
        previous = CurResFile();
        Run::SetUp();
    }
    void TearDown() override
    {
        if (ref > 0)
            CloseResFile(ref);
        UseResFile(previous);
        std::filesystem::remove_all(folder);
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
    AddResource(NewHandleFrom(values, sizeof values), FOURCC('O', 'f', 's', 't'), 10830, reinterpret_cast<ConstStringPtr>(""));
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
