// The debug sink with several receivers: a test's capture and the headless
// transcript both get every text, whichever was set last.
#include "support/ui_test_util.h"
#include "zp_debug.h"
#include "zp_win32.h"

#include "support/temp_dir.h"

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Log {
    std::vector<std::string> texts;
};
void Collect(const char *text, void *user) { static_cast<Log *>(user)->texts.push_back(text); }

// Removes itself on its first text, and writes debug text of its own.
struct SelfRemover {
    int calls = 0;
};
void RemoveMe(const char *, void *user) {
    static_cast<SelfRemover *>(user)->calls++;
    DebugSinkWrite("from a receiver");
    RemoveDebugReceiver(RemoveMe, user);
}

TEST(DebugReceivers, EveryReceiverAndTheCaptureGetEachTextOnce) {
    Log a, b, capture, other;
    EXPECT_FALSE(AddDebugReceiver(nullptr, &a));
    ASSERT_TRUE(AddDebugReceiver(Collect, &a));
    ASSERT_TRUE(AddDebugReceiver(Collect, &a));   // the same pair is kept once
    ASSERT_TRUE(AddDebugReceiver(Collect, &b));
    SetDebugCapture(Collect, &capture);
    OutputDebugStringA("one");
    SetDebugCapture(Collect, &other);   // replaces the capture, not the receivers
    DebugSinkWrite("two");
    SetDebugCapture(nullptr, nullptr);
    RemoveDebugReceiver(Collect, &b);
    DebugSinkWrite("three");
    RemoveDebugReceiver(Collect, &a);
    RemoveDebugReceiver(Collect, &a);   // not there any more: nothing happens
    DebugSinkWrite("four");
    EXPECT_EQ(a.texts, (std::vector<std::string>{"one", "two", "three"}));
    EXPECT_EQ(b.texts, (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(capture.texts, (std::vector<std::string>{"one"}));
    EXPECT_EQ(other.texts, (std::vector<std::string>{"two"}));

    // A receiver that writes and removes itself while it is called: no loop, and the
    // others called in the same round still get the text.
    SelfRemover self;
    Log after;
    AddDebugReceiver(RemoveMe, &self);
    AddDebugReceiver(Collect, &after);
    DebugSinkWrite("five");
    DebugSinkWrite("six");
    RemoveDebugReceiver(Collect, &after);
    EXPECT_EQ(self.calls, 1);
    EXPECT_EQ(after.texts, (std::vector<std::string>{"five", "six"}));
}

TEST(DebugReceivers, TranscriptKeepsItsLinesWhileATestCaptures) {
    const zytest::TempDir dir("zy-ui-debug");
    const std::string path = dir / "transcript";
    SetHeadlessRealSleep(false);
    ASSERT_TRUE(StartHeadlessBackend(640, 480, nullptr, path.c_str()));
    Log capture;
    SetDebugCapture(Collect, &capture);      // after the transcript took its place
    OutputDebugStringA("on quitte");
    OutputDebugStringA("\xE9t\xE9 d\x92" "abord\n");   // Windows-1252, with a line end
    SetDebugCapture(nullptr, nullptr);
    OutputDebugStringA("after the capture");
    StopBackend();
    OutputDebugStringA("after the transcript");
    std::ifstream in(path);
    std::stringstream all;
    all << in.rdbuf();
    EXPECT_EQ(all.str(),
              "diagnostic on quitte\n"
              "diagnostic \xC3\xA9t\xC3\xA9 d\xE2\x80\x99" "abord\n"
              "diagnostic after the capture\n"
              "end\n");
    EXPECT_EQ(capture.texts, (std::vector<std::string>{"on quitte", "\xE9t\xE9 d\x92" "abord\n"}));
    StartHeadlessBackend(800, 600, nullptr, nullptr);
}

// Diagnostic lines reach the transcript's file, in order with the other lines, by the
// next line of another kind, the next event poll or system task, and the end: a
// process that dies later loses none of them.
TEST(DebugReceivers, TranscriptFileHoldsDiagnosticsByTheNextPoll) {
    const zytest::TempDir dir("zy-ui-debug");
    const std::string path = dir.File("transcript");
    SetHeadlessRealSleep(false);
    ASSERT_TRUE(StartHeadlessBackend(640, 480, nullptr, path.c_str()));
    auto file = [&] {
        std::ifstream in(path);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    };
    OutputDebugStringA("one");
    TranscriptLine("a line");
    EXPECT_EQ(file(), "diagnostic one\na line\n");
    OutputDebugStringA("two");
    SystemTask();
    EXPECT_EQ(file(), "diagnostic one\na line\ndiagnostic two\n");
    for (int i = 0; i < 1000; i++) OutputDebugStringA("bad checksum");
    EventRecord ev;
    GetNextEvent(everyEvent, &ev);
    std::string many;
    for (int i = 0; i < 1000; i++) many += "diagnostic bad checksum\n";
    EXPECT_EQ(file(), "diagnostic one\na line\ndiagnostic two\n" + many);
    OutputDebugStringA("last");
    StopBackend();
    EXPECT_EQ(file(), "diagnostic one\na line\ndiagnostic two\n" + many + "diagnostic last\nend\n");
    StartHeadlessBackend(800, 600, nullptr, nullptr);
}

}  // namespace
