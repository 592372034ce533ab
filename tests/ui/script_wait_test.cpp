// A script's `wait` step waits for the module to be idle: a long operation that reads
// a file between its event polls is working, so the steps after `wait` must not reach
// it (its poll would drop them) but the event loop that follows.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "zp_backend.h"
#include "zp_events.h"
#include "zp_files.h"

namespace {

TEST(ScriptWait, StepsAfterWaitReachTheLoopOnlyOnceTheWorkIsDone)
{
    char tmpl[] = "/tmp/zy-script-wait-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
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
    std::string cmd = "rm -rf '" + dir + "'";
    (void)system(cmd.c_str());
}

}  // namespace
