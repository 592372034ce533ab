// Changing resource files: create, add, change, remove, write, close and reopen;
// permissions; the per-file converter around reads and writes; and failed writes
// that must leave the file on disk as it was.
#include "res_helpers.h"

#include <algorithm>
#include <cstring>

#include "zp_fault.h"
#include "zp_files.h"

using namespace restest;

namespace {

// Runs the resource layer on real files in a temporary folder. Resources are added, changed or
// removed through their handles and written out, then checked as raw bytes on disk, by opening the
// file again, or both. ResError tells the result of the latest resource call, so it is read right
// after the call it judges. Armed faults and the list of converter calls are global: TearDown
// disarms the faults, and tests that use the list clear it themselves.
const OSType kStrList = FOURCC('S', 'T', 'R', '#');
const OSType kStr = FOURCC('S', 'T', 'R', ' ');
const OSType kFlip = FOURCC('Z', 'f', 'l', 'p');

// Builds a string with its length in front: "v1" becomes 2, 'v', '1'. The length has one byte, so
// the text may have 255 characters at most. The handle is the caller's until AddResource accepts
// it.
Handle CountedHandle(const std::string &text) {
    Bytes b = {(uint8_t)text.size()};
    b.insert(b.end(), text.begin(), text.end());
    return NewHandleFrom(b.data(), (int32_t)b.size());
}

std::vector<std::string> FilesIn(const std::string &dir) {
    std::vector<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename());
    // Directory order is not fixed, and the callers compare the whole list.
    std::sort(names.begin(), names.end());
    return names;
}

bool Contains(const Bytes &hay, const Bytes &needle) {
    return std::search(hay.begin(), hay.end(), needle.begin(), needle.end()) != hay.end();
}

class WriteTest : public TempDirTest {
protected:
    int16_t vref = 0;
    void SetUp() override {
        TempDirTest::SetUp();
        // Needs the folder that the base class sets up. The calls that take a volume and a name
        // instead of a path use this number.
        vref = VolumeForFolder(dir.c_str());
        ASSERT_NE(vref, INT16_MIN);
    }
    void TearDown() override {
        // Done here and not in the tests, so that a test ended early by an ASSERT leaves no fault
        // armed for the next one.
        DisarmFaults();
        TempDirTest::TearDown();
    }
};

// The literal is split because a hex escape takes every hex digit that follows: in one piece, the
// B and A of BASE would become part of it.
const unsigned char kRecordName[] = "\x08" "BASE.ZYR";

TEST_F(WriteTest, CreatedFileTakesResourcesThatSurviveClosing) {
    HCreateResFile(vref, 0, kRecordName);
    ASSERT_EQ(ResError(), noErr);
    HCreateResFile(vref, 0, kRecordName);
    EXPECT_EQ(ResError(), dupFNErr) << "an existing file is never replaced";

    int16_t ref = HOpenResFile(vref, 0, kRecordName, fsRdWrPerm);
    ASSERT_GT(ref, 0) << ResError();
    EXPECT_EQ(Count1Resources(kStr), 0);

    Handle path = CountedHandle("/data/journal.journal\\");
    AddResource(path, kStr, 13005, (const unsigned char *)"");
    ASSERT_EQ(ResError(), noErr);
    Handle again = CountedHandle("other");
    AddResource(again, kStr, 13005, nullptr);
    EXPECT_EQ(ResError(), addResFailed) << "the same type and id twice";
    EXPECT_TRUE(IsValidHandle(again)) << "a refused handle stays the caller's";
    DisposeHandle(again);
    // Id 13006 is free, so only the handle itself can be the reason for the refusal.
    AddResource(path, kStr, 13006, nullptr);
    EXPECT_EQ(ResError(), addResFailed) << "a handle that already is a resource";

    uint16_t two = 2;   // a string list built in memory: count in native order
    Bytes list(2);
    memcpy(list.data(), &two, 2);
    // Adds each string behind its length byte, giving 1, 'x', 2, 'y', 'z' after the count.
    for (const char *s : {"x", "yz"}) {
        list.push_back((uint8_t)strlen(s));
        list.insert(list.end(), s, s + strlen(s));
    }
    AddResource(NewHandleFrom(list.data(), (int32_t)list.size()), kStrList, 300,
                (const unsigned char *)"\x05names");
    ASSERT_EQ(ResError(), noErr);
    EXPECT_EQ(Get1Resource(kStr, 13005), path) << "an added resource is fetched as its own handle";
    CloseResFile(ref);
    ASSERT_EQ(ResError(), noErr);
    // Closing the file disposes the handles of its resources, so path may not be used from here
    // on.
    EXPECT_FALSE(IsValidHandle(path));

    Bytes file = ReadBytes(Path("BASE.ZYR"));
    EXPECT_TRUE(Contains(file, Bytes{0, 2, 1, 'x', 2, 'y', 'z'})) << "the count is written big-endian";

    ref = HOpenResFile(vref, 0, kRecordName, fsRdWrPerm);
    ASSERT_GT(ref, 0);
    Handle h = Get1Resource(kStr, 13005);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(PStr((const unsigned char *)HDeref(h)), "/data/journal.journal\\");
    int16_t id;
    OSType type;
    unsigned char name[256];
    GetResInfo(h, &id, &type, name);
    EXPECT_EQ(id, 13005);
    EXPECT_EQ(type, kStr);
    EXPECT_EQ(name[0], 0);
    unsigned char s[256];
    GetIndString(s, 300, 2);
    EXPECT_EQ(PStr(s), "yz");
    GetResInfo(Get1Resource(kStrList, 300), &id, &type, name);
    EXPECT_EQ(PStr(name), "names");

    // Replace in place: resize, refill, mark changed, write now.
    std::string longer = "/elsewhere/much/longer/path/journal.journal\\";
    SetHandleSize(h, (int32_t)longer.size() + 1);
    ASSERT_EQ(MemError(), noErr);
    // Fetched after the resize, since growing a handle can move its data.
    unsigned char *p = (unsigned char *)HDeref(h);
    p[0] = (unsigned char)longer.size();
    memcpy(p + 1, longer.data(), longer.size());
    // WriteResource writes only a resource that is marked as changed, so the mark has to come
    // first.
    ChangedResource(h);
    WriteResource(h);
    ASSERT_EQ(ResError(), noErr);
    EXPECT_TRUE(Contains(ReadBytes(Path("BASE.ZYR")), Bytes(longer.begin(), longer.end())))
        << "WriteResource reaches the disk before the file closes";
    CloseResFile(ref);

    ref = HOpenResFile(vref, 0, kRecordName, fsRdWrPerm);
    ASSERT_GT(ref, 0);
    // Still one: the longer text replaced the old resource and did not add a second.
    EXPECT_EQ(Count1Resources(kStr), 1);
    h = Get1Resource(kStr, 13005);
    EXPECT_EQ(PStr((const unsigned char *)HDeref(h)), longer);
    CloseResFile(ref);
    EXPECT_EQ(FilesIn(dir), (std::vector<std::string>{"BASE.ZYR"})) << "no temporary file is left";
}

TEST_F(WriteTest, RemovedReleasedAndDetachedResources) {
    CreateResFilePath(Path("r.rsrc").c_str());
    ASSERT_EQ(ResError(), noErr);
    int16_t ref = OpenResFilePath(Path("r.rsrc").c_str(), fsRdWrPerm);
    ASSERT_GT(ref, 0);
    for (int16_t id = 1; id <= 3; id++) AddResource(CountedHandle("v" + std::to_string(id)), kStr, id, nullptr);
    // Puts all three on disk, so the steps below change an existing file.
    UpdateResFile(ref);
    ASSERT_EQ(ResError(), noErr);

    Handle one = Get1Resource(kStr, 1);
    RemoveResource(one);
    ASSERT_EQ(ResError(), noErr);
    EXPECT_TRUE(IsValidHandle(one)) << "a removed resource's handle is the caller's";
    EXPECT_EQ(Get1Resource(kStr, 1), 0u);
    DisposeHandle(one);
    // The handle is no longer a resource, so the call is refused.
    RemoveResource(one);
    EXPECT_EQ(ResError(), rmvResFailed);

    // A change made before the handle is released still reaches the file.
    Handle two = Get1Resource(kStr, 2);
    ((unsigned char *)HDeref(two))[2] = 'X';
    ChangedResource(two);
    ReleaseResource(two);
    EXPECT_FALSE(IsValidHandle(two));

    Handle three = Get1Resource(kStr, 3);
    // Detaching only cuts the link between handle and file; the resource stays in the file and can
    // be loaded again.
    DetachResource(three);
    EXPECT_EQ(HomeResFile(three), -1);
    Handle threeAgain = Get1Resource(kStr, 3);
    EXPECT_NE(threeAgain, three) << "a detached resource is loaded afresh";
    CloseResFile(ref);
    EXPECT_TRUE(IsValidHandle(three)) << "a detached handle outlives its file";
    DisposeHandle(three);

    ref = OpenResFilePath(Path("r.rsrc").c_str(), fsRdPerm);
    ASSERT_GT(ref, 0);
    // Three were added and one removed; the detached one still counts.
    EXPECT_EQ(Count1Resources(kStr), 2);
    EXPECT_EQ(PStr((const unsigned char *)HDeref(Get1Resource(kStr, 2))), "vX");
    CloseResFile(ref);
}

TEST_F(WriteTest, ReadOnlyFilesRefuseChanges) {
    const Bytes payload = {3, 'a', 'b', 'c'};
    ResourceImageEntry e = {kStr, 9, 0, nullptr, payload.data(), (int32_t)payload.size()};
    // Writes the file in one call, since a file opened for reading only could not be filled
    // through AddResource.
    ASSERT_EQ(WriteResourceImage(Path("ro.rsrc").c_str(), &e, 1), noErr);
    Bytes before = ReadBytes(Path("ro.rsrc"));

    int16_t ref = OpenResFilePath(Path("ro.rsrc").c_str(), fsRdPerm);
    ASSERT_GT(ref, 0);
    Handle h = Get1Resource(kStr, 9);
    ASSERT_NE(h, 0u);
    // The file's permission is what counts: the handle was fetched normally, and the change is
    // still refused.
    ChangedResource(h);
    EXPECT_EQ(ResError(), wrPermErr);
    RemoveResource(h);
    EXPECT_EQ(ResError(), wrPermErr);
    Handle extra = CountedHandle("new");
    AddResource(extra, kStr, 10, nullptr);
    EXPECT_EQ(ResError(), wrPermErr);
    EXPECT_TRUE(IsValidHandle(extra));
    DisposeHandle(extra);
    EXPECT_EQ(OpenResFilePath(Path("ro.rsrc").c_str(), fsRdWrPerm), -1)
        << "an open read-only file cannot be had for writing";
    EXPECT_EQ(ResError(), opWrErr);
    CloseResFile(ref);
    EXPECT_EQ(ResError(), noErr);
    EXPECT_EQ(ReadBytes(Path("ro.rsrc")), before);

    EXPECT_EQ(HOpenResFile(vref, 0, (const unsigned char *)"\x07missing", fsRdWrPerm), -1);
    EXPECT_EQ(ResError(), fnfErr);
    EXPECT_EQ(OpenResFilePath(Path("ro.rsrc").c_str(), 9), -1);
    EXPECT_EQ(ResError(), paramErr);
    // ref is closed and none of the failed opens became current, so no file is.
    EXPECT_EQ(CurResFile(), 0);
}

// A converter that records how it was called and swaps every 32-bit value.
struct FlipCall {
    // 1 after reading and 0 before writing, as the converter test below expects.
    int16_t direction;
    OSType type;
    int32_t size;
};
// Global because the converter is a plain function and gets no pointer to the test.
std::vector<FlipCall> gFlipCalls;
// Swaps in place, so {1, 2, 3, 4} becomes {4, 3, 2, 1} and a second run restores it. Up to 3 bytes
// left at the end stay as they are.
void RecordingFlip(int16_t direction, OSType type, int32_t size, void *data) {
    gFlipCalls.push_back({direction, type, size});
    unsigned char *p = (unsigned char *)data;
    for (int32_t i = 0; i + 4 <= size; i += 4) {
        std::swap(p[i], p[i + 3]);
        std::swap(p[i + 1], p[i + 2]);
    }
}

TEST_F(WriteTest, TheFilesConverterRunsAfterReadingAndOnACopyBeforeWriting) {
    const Bytes custom = {0x01, 0x02, 0x03, 0x04};
    const Bytes list = {0, 1, 2, 'o', 'k'};
    ResourceImageEntry e[2] = {{kFlip, 1, 0, nullptr, custom.data(), 4},
                               {kStrList, 1, 0, nullptr, list.data(), (int32_t)list.size()}};
    ASSERT_EQ(WriteResourceImage(Path("f.rsrc").c_str(), e, 2), noErr);
    int16_t ref = OpenResFilePath(Path("f.rsrc").c_str(), fsRdWrPerm);
    ASSERT_GT(ref, 0);
    // Set before the first fetch, because a resource is converted when it is loaded.
    SetResourceFlipper(ref, RecordingFlip);
    gFlipCalls.clear();

    Handle h = Get1Resource(kFlip, 1);
    ASSERT_NE(h, 0u);
    ASSERT_EQ(gFlipCalls.size(), 1u);
    EXPECT_EQ(gFlipCalls[0].direction, 1);
    EXPECT_EQ(gFlipCalls[0].type, kFlip);
    EXPECT_EQ(gFlipCalls[0].size, 4);
    uint32_t v;
    memcpy(&v, HDeref(h), 4);
    // The file holds 01 02 03 04; swapped to 04 03 02 01, this reads as 0x01020304 on a
    // little-endian machine.
    EXPECT_EQ(v, 0x01020304u);

    unsigned char s[256];
    GetIndString(s, 1, 1);
    EXPECT_EQ(PStr(s), "ok");
    EXPECT_EQ(gFlipCalls.size(), 1u) << "the layer's own types never reach the file's converter";

    v = 0x0A0B0C0D;
    memcpy(HDeref(h), &v, 4);
    ChangedResource(h);
    WriteResource(h);
    ASSERT_EQ(ResError(), noErr);
    ASSERT_EQ(gFlipCalls.size(), 2u);
    EXPECT_EQ(gFlipCalls[1].direction, 0);
    // Converting in the handle itself, and not in a copy, would leave 0x0D0C0B0A here.
    memcpy(&v, HDeref(h), 4);
    EXPECT_EQ(v, 0x0A0B0C0Du) << "the handle stays native after the write";
    EXPECT_TRUE(Contains(ReadBytes(Path("f.rsrc")), Bytes{0x0A, 0x0B, 0x0C, 0x0D}));

    // An unchanged file is not rewritten, and nothing more is converted.
    UpdateResFile(ref);
    CloseResFile(ref);
    EXPECT_EQ(gFlipCalls.size(), 2u);
}

TEST_F(WriteTest, StandardTypesCanBeAddedByTheLayersOtherParts) {
    const OSType kTmpl = FOURCC('Z', 's', 't', 'd');
    SetStandardResourceFlipper(kTmpl, RecordingFlip);
    const Bytes data = {1, 2, 3, 4};
    ResourceImageEntry e = {kTmpl, 1, 0, nullptr, data.data(), 4};
    ASSERT_EQ(WriteResourceImage(Path("s.rsrc").c_str(), &e, 1), noErr);
    int16_t ref = OpenResFilePath(Path("s.rsrc").c_str(), fsRdPerm);
    ASSERT_GT(ref, 0);
    // With no converter for the file, the one recorded call can only come from the one registered
    // for the type.
    SetResourceFlipper(ref, nullptr);
    gFlipCalls.clear();
    Handle h = Get1Resource(kTmpl, 1);
    ASSERT_EQ(gFlipCalls.size(), 1u);
    EXPECT_EQ(HandleBytes(h), (Bytes{4, 3, 2, 1}));
    CloseResFile(ref);
}

TEST_F(WriteTest, AFailedWriteLeavesTheOldFileWholeAndCanBeRetried) {
    CreateResFilePath(Path("w.rsrc").c_str());
    int16_t ref = OpenResFilePath(Path("w.rsrc").c_str(), fsRdWrPerm);
    ASSERT_GT(ref, 0);
    AddResource(CountedHandle("first"), kStr, 1, nullptr);
    // Makes a good file on disk, against which the failed write is then compared.
    UpdateResFile(ref);
    ASSERT_EQ(ResError(), noErr);
    const Bytes before = ReadBytes(Path("w.rsrc"));

    AddResource(CountedHandle("second"), kStr, 2, nullptr);
    ArmFault(kFaultWrite, 0, dskFulErr, true);
    UpdateResFile(ref);
    EXPECT_EQ(ResError(), dskFulErr);
    EXPECT_GE(FaultHits(kFaultWrite), 1);
    EXPECT_EQ(ReadBytes(Path("w.rsrc")), before);
    // The failed write must not leave a partly written file beside the old one.
    EXPECT_EQ(FilesIn(dir), (std::vector<std::string>{"w.rsrc"}));

    DisarmFaults();
    // Nothing is added or marked again before this call, so it can only write the change kept from
    // the failed try.
    UpdateResFile(ref);
    EXPECT_EQ(ResError(), noErr) << "the change was kept for the retry";

    // Closing with a failing write: the file closes, says so, and the disk keeps the
    // last good file.
    const Bytes good = ReadBytes(Path("w.rsrc"));
    AddResource(CountedHandle("third"), kStr, 3, nullptr);
    ArmFault(kFaultWrite, 0, ioErr, false);
    CloseResFile(ref);
    EXPECT_EQ(ResError(), ioErr);
    EXPECT_EQ(CurResFile(), 0);
    EXPECT_EQ(ReadBytes(Path("w.rsrc")), good);

    ref = OpenResFilePath(Path("w.rsrc").c_str(), fsRdPerm);
    ASSERT_GT(ref, 0);
    // "first" and "second" are there; "third" was lost with the failed close.
    EXPECT_EQ(Count1Resources(kStr), 2);
    CloseResFile(ref);
}

TEST_F(WriteTest, ARewriteKeepsTheFilesTypeAndPermissions) {
    CreateResFilePath(Path("t.rsrc").c_str());
    // Differs from the usual 0644, so a rewrite that made a new file with default permissions
    // would be noticed.
    std::filesystem::permissions(Path("t.rsrc"), std::filesystem::perms(0640));
    ASSERT_EQ(SetFileTypeCreator((const unsigned char *)"\x06t.rsrc", vref, FOURCC('r', 's', 'r', 'c'),
                                 FOURCC('Z', 'y', '0', '6')),
              noErr);
    int16_t ref = OpenResFilePath(Path("t.rsrc").c_str(), fsRdWrPerm);
    ASSERT_GT(ref, 0);
    // Gives CloseResFile something to write; an unchanged file is not rewritten, and the test
    // would prove nothing.
    AddResource(CountedHandle("x"), kStr, 1, nullptr);
    CloseResFile(ref);
    ASSERT_EQ(ResError(), noErr);
    OSType type = 0, creator = 0;
    ASSERT_EQ(GetFileTypeCreator((const unsigned char *)"\x06t.rsrc", vref, &type, &creator), noErr);
    EXPECT_EQ(type, FOURCC('r', 's', 'r', 'c'));
    EXPECT_EQ(creator, FOURCC('Z', 'y', '0', '6'));
    EXPECT_EQ(std::filesystem::status(Path("t.rsrc")).permissions(), std::filesystem::perms(0640));
}

}  // namespace
