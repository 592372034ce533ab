// A script's `wait` step waits for the module to be idle: a long operation that reads
// a file between its event polls is working, so the steps after `wait` must not reach
// it (its poll would drop them) but the event loop that follows. The end of a script
// counts the same way: the close request waits for the module to be idle, so long work
// the last step started finishes, however many polls it makes, and only idle polls
// count toward the bound after which a module that stays open ends the run.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "zp_backend.h"
#include "zp_events.h"
#include "zp_files.h"

#include "support/temp_dir.h"

namespace {

// A folder (made, or given and then left for the caller) with a script and a file to
// read, and the headless screen running it.
struct ScriptedRun {
    std::unique_ptr<zytest::TempDir> own;   // the folder made for the run, if none was given
    std::string dir;
    int16_t ref = 0;
    explicit ScriptedRun(const std::string &steps, const std::string &folder = "")
        : own(folder.empty() ? new zytest::TempDir("zy-script-end") : nullptr), dir(own ? own->path : folder)
    {
        std::ofstream(dir + "/steps.txt") << steps;
        std::ofstream(dir + "/data.bin") << std::string(64 * 1024, 'x');
        EXPECT_TRUE(StartHeadlessBackend(640, 480, (dir + "/steps.txt").c_str(), (dir + "/transcript.txt").c_str()));
        SetHeadlessRealSleep(false);
        EXPECT_EQ(FSOpen((const unsigned char *)"\x08" "data.bin", VolumeForFolder(dir.c_str()), &ref), noErr);
    }
    ~ScriptedRun()
    {
        FSClose(ref);
        StopBackend();
    }
    // Work between two polls, as an operation reads its file.
    void Work(int i)
    {
        char buf[24];
        int32_t n = sizeof buf;
        SetFPos(ref, fsFromStart, (i % 2000) * 24);
        FSRead(ref, &n, buf);
    }
    // Polls until the key comes; false when it does not.
    static bool AwaitKey(char key)
    {
        for (int i = 0; i < 1000; i++) {
            EventRecord ev;
            if (WaitNextEvent(everyEvent, &ev, 1, nullptr) && ev.what == keyDown && (ev.message & 0xFF) == key)
                return true;
        }
        return false;
    }
};

// The last step starts work that polls far more often than the bound on idle polls;
// it is not cut off, no close request reaches its polls, and the idle loop after it
// gets the request.
TEST(ScriptEnd, LongWorkAfterTheLastStepFinishesAndThenTheWindowIsAskedToClose)
{
    ScriptedRun run("key a\n");
    ASSERT_TRUE(ScriptedRun::AwaitKey('a'));
    int closesWhileWorking = 0;
    for (int i = 0; i < 250000; i++) {
        run.Work(i);
        EventRecord ev;
        if (WaitNextEvent(everyEvent, &ev, 1, nullptr) && ev.what == kCloseRequestEvt) closesWhileWorking++;
    }
    bool closed = false;
    for (int i = 0; i < 1000 && !closed; i++) {
        EventRecord ev;
        closed = WaitNextEvent(everyEvent, &ev, 1, nullptr) && ev.what == kCloseRequestEvt;
    }
    EXPECT_EQ(closesWhileWorking, 0);
    EXPECT_TRUE(closed);
}

// A close request that an idle module let go by is asked again.
TEST(ScriptEnd, ACloseRequestLetGoByIsAskedAgain)
{
    ScriptedRun run("key a\n");
    ASSERT_TRUE(ScriptedRun::AwaitKey('a'));
    int closes = 0;
    for (int i = 0; i < 50000 && closes < 2; i++) {
        EventRecord ev;
        if (WaitNextEvent(everyEvent, &ev, 1, nullptr) && ev.what == kCloseRequestEvt) closes++;
    }
    EXPECT_EQ(closes, 2);
}

// A module that stays open once its script is done ends the run with exit status 1
// and a line saying why: idle throughout, or idle with a little work now and then (a
// caret that blinks), which does not make the idle polls start again from zero.
TEST(ScriptEnd, AModuleThatStaysOpenEndsTheRun)
{
    for (int workEvery : {0, 50}) {
        SCOPED_TRACE(workEvery);
        const zytest::TempDir temp("zy-script-end");
        const std::string dir = temp.path;
        EXPECT_EXIT(
            {
                ScriptedRun run("key a\n", dir);
                if (!ScriptedRun::AwaitKey('a')) exit(2);
                for (int i = 0;; i++) {
                    if (workEvery && i % workEvery == 0) run.Work(i);
                    EventRecord ev;
                    WaitNextEvent(everyEvent, &ev, 1, nullptr);
                }
            },
            ::testing::ExitedWithCode(1), "the script is done and the module does not end");
        std::ifstream in(dir + "/transcript.txt");
        std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_NE(all.find("script done\n"), std::string::npos) << all;
        EXPECT_NE(all.find("error: the script is done and the module does not end\nend\n"), std::string::npos) << all;
    }
}

TEST(ScriptWait, StepsAfterWaitReachTheLoopOnlyOnceTheWorkIsDone)
{
    const zytest::TempDir temp("zy-script-wait");
    const std::string dir = temp.path;
    const std::string script = dir + "/steps.txt";
    std::ofstream(script) << "wait\nkey a\n";
    std::ofstream(dir + "/data.bin") << std::string(64 * 1024, 'x');

    ASSERT_TRUE(StartHeadlessBackend(640, 480, script.c_str(), nullptr));
    SetHeadlessRealSleep(false);
    int16_t vref = VolumeForFolder(dir.c_str());
    int16_t ref = 0;
    ASSERT_EQ(FSOpen((const unsigned char *)"\x08" "data.bin", vref, &ref), noErr);

    // The long operation: a read, then a poll, as an analysis walks its journal.
    int keysWhileWorking = 0;
    for (int i = 0; i < 200; i++) {
        char buf[24];
        int32_t n = sizeof buf;
        ASSERT_EQ(SetFPos(ref, fsFromStart, i * 24), noErr);
        ASSERT_EQ(FSRead(ref, &n, buf), noErr);
        EventRecord ev;
        if (WaitNextEvent(everyEvent, &ev, 1, nullptr) && ev.what == keyDown) keysWhileWorking++;
    }
    FSClose(ref);

    // The idle event loop afterwards gets the key.
    int keysAfter = 0;
    for (int i = 0; i < 50 && keysAfter == 0; i++) {
        EventRecord ev;
        if (WaitNextEvent(everyEvent, &ev, 1, nullptr) && ev.what == keyDown && (ev.message & 0xFF) == 'a')
            keysAfter++;
    }
    StopBackend();
    EXPECT_EQ(keysWhileWorking, 0);
    EXPECT_EQ(keysAfter, 1);
}

}  // namespace
