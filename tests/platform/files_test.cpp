// Files and volumes: opening and the one-writer rule, the mark, reads and writes at
// the end of a file, names, type and creator, renaming, deleting, file information and
// paths, and injected read and write failures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "zp_fault.h"
#include "zp_files.h"
#include "zp_resources.h"

#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// A counted string from bytes.
struct Name {
    // One length byte plus up to 255 characters fill the array exactly, so the constructor must
    // not be given more than 255 bytes. Bytes after the counted ones are left unset and must not
    // be read.
    unsigned char s[256];
    explicit Name(const std::string &bytes) {
        s[0] = (unsigned char)bytes.size();
        memcpy(s + 1, bytes.data(), bytes.size());
    }
    // Lets a temporary Name be passed straight to a call. The pointer leads into the Name itself,
    // so for a temporary it is good only until the end of that statement.
    operator ConstStringPtr() const { return s; }
};

// Reverses Name: the length comes from the first byte and not from a terminating zero, so a zero
// inside the name survives the comparison.
std::string Counted(const unsigned char *s) { return std::string((const char *)s + 1, s[0]); }

// Gives each test a fresh folder and a volume reference for it. Tests prepare and check files
// through plain streams, and use the layer only for the calls under test.
class FilesTest : public ::testing::Test {
protected:
    zytest::TempDir temp{"zy-files"};   // removed after TearDown
    // Members are initialised in the order they are declared, so this must stay below temp, whose
    // path it copies.
    const std::string dir = temp.path;
    int16_t vref = 0;
    // References that TearDown still has to close. Open adds to the list by itself; a test that
    // calls HOpen or FSOpen directly has to add its reference by hand.
    std::vector<int16_t> refs;

    void SetUp() override {
        // INT16_MIN is the failure value and 0 stands for the default folder. Either one would
        // make the tests work in the wrong place, so a failed assertion here keeps the test body
        // from running.
        vref = VolumeForFolder(dir.c_str());
        ASSERT_NE(vref, INT16_MIN);
        ASSERT_NE(vref, 0);
    }
    void TearDown() override {
        // Runs even when an ASSERT ended the test early. Armed faults and the attribute switch are
        // not tied to any one file, so without the two resets below they would carry over into the
        // next test.
        for (int16_t r : refs) FSClose(r);
        DisarmFaults();
        SetTypeAttributesEnabled(true);
    }
    void WriteFile(const std::string &name, const std::string &content) {
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the content is there for the layer to open. An existing file is replaced.
        std::ofstream(dir + "/" + name, std::ios::binary) << content;
    }
    std::string ReadFile(const std::string &name) {
        // Reads through a separate stream, so it shows what really reached the file rather than
        // what the layer believes. A missing file reads as an empty string.
        std::ifstream in(dir + "/" + name, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    int16_t Open(const std::string &name, int8_t perm) {
        int16_t ref = 0;
        // A failure is reported but does not stop the test, and only a successful open is listed
        // for closing. The name is given in the 8-bit character set, not in UTF-8.
        OSErr err = HOpen(vref, 0, Name(name), perm, &ref);
        EXPECT_EQ(err, noErr) << name;
        if (err == noErr) refs.push_back(ref);
        return ref;
    }
    void Close(int16_t ref) {
        EXPECT_EQ(FSClose(ref), noErr);
        // Taken off the list so that TearDown does not close the same number a second time.
        refs.erase(std::remove(refs.begin(), refs.end(), ref), refs.end());
    }
};

TEST_F(FilesTest, CreateWriteReadBack) {
    ASSERT_EQ(HCreate(vref, 0, Name("data.bin"), FOURCC('Z', 'y', '0', '6'), FOURCC('Z', 'L', 'O', 'G')), noErr);
    // The name alone decides: the second call is refused although it asks for another type and
    // creator.
    EXPECT_EQ(HCreate(vref, 0, Name("data.bin"), 0, 0), dupFNErr);
    int16_t ref = Open("data.bin", fsRdWrPerm);
    ASSERT_GT(ref, 0);
    // The count goes both ways: the bytes wanted on the way in, the bytes actually moved on the
    // way out. It therefore has to be set again before each call.
    int32_t n = 11;
    EXPECT_EQ(FSWrite(ref, &n, "hello world"), noErr);
    EXPECT_EQ(n, 11);
    uint32_t pos = 0, eof = 0;
    EXPECT_EQ(GetFPos(ref, &pos), noErr);
    EXPECT_EQ(pos, 11u);
    EXPECT_EQ(GetEOF(ref, &eof), noErr);
    EXPECT_EQ(eof, 11u);
    // The write left the mark at 11, the end of the file. From 6, five bytes reach exactly to 11,
    // which still counts as a full read and gives noErr.
    EXPECT_EQ(SetFPos(ref, fsFromStart, 6), noErr);
    char buf[16] = {0};
    n = 5;
    EXPECT_EQ(FSRead(ref, &n, buf), noErr);
    EXPECT_EQ(std::string(buf, 5), "world");
    Close(ref);
    EXPECT_EQ(ReadFile("data.bin"), "hello world");
    EXPECT_EQ(FSClose(ref), rfNumErr) << "a closed reference is refused";
}

TEST_F(FilesTest, SetFPosModes) {
    WriteFile("ten", "0123456789");
    int16_t ref = Open("ten", fsRdPerm);
    // One row: the mark before the call, the call's mode and offset, and the status and mark
    // expected afterwards.
    struct Case {
        uint32_t start;
        int16_t mode;
        int32_t offset;
        OSErr status;
        uint32_t mark;
    };
    // A target past the end puts the mark at the end and gives eofErr: 5 + 6 = 11 becomes 10. A
    // target before the start gives posErr and leaves the mark alone: 5 - 6 = -1 stays at 5. The
    // INT32_MIN and INT32_MAX rows check that the sum does not wrap round, and an unknown mode
    // moves nothing.
    const Case cases[] = {
        {5, fsFromStart, 0, noErr, 0},
        {5, fsFromStart, 10, noErr, 10},
        {5, fsFromStart, 11, eofErr, 10},
        {5, fsFromStart, -1, posErr, 5},
        {5, fsFromLEOF, 0, noErr, 10},
        {5, fsFromLEOF, -10, noErr, 0},
        {5, fsFromLEOF, -11, posErr, 5},
        {5, fsFromLEOF, 1, eofErr, 10},
        {5, fsFromMark, 3, noErr, 8},
        {5, fsFromMark, -5, noErr, 0},
        {5, fsFromMark, -6, posErr, 5},
        {5, fsFromMark, 6, eofErr, 10},
        {5, fsFromMark, INT32_MIN, posErr, 5},
        {5, fsFromStart, INT32_MAX, eofErr, 10},
        {5, 7, 0, paramErr, 5},
    };
    for (const Case &c : cases) {
        // Each row moves the mark, so it is put back first; otherwise a row's result would depend
        // on the one before it.
        ASSERT_EQ(SetFPos(ref, fsFromStart, (int32_t)c.start), noErr);
        EXPECT_EQ(SetFPos(ref, c.mode, c.offset), c.status) << c.mode << " " << c.offset;
        // No valid mark in a ten-byte file is 99, so a GetFPos that stored nothing would show up
        // in the comparison.
        uint32_t mark = 99;
        GetFPos(ref, &mark);
        EXPECT_EQ(mark, c.mark) << c.mode << " " << c.offset;
    }
    // Zero and negative numbers do not name an open file.
    EXPECT_EQ(SetFPos(0, fsFromStart, 0), rfNumErr);
    EXPECT_EQ(SetFPos(-3, fsFromStart, 0), rfNumErr);
}

TEST_F(FilesTest, ShortReadGivesEofWithWhatWasRead) {
    WriteFile("ten", "0123456789");
    int16_t ref = Open("ten", fsRdPerm);
    char buf[32];
    // Three bytes remain from 7 to the end at 10, so a request for 20 delivers 3 together with
    // eofErr. The caller has to look at the count as well as the status.
    ASSERT_EQ(SetFPos(ref, fsFromStart, 7), noErr);
    int32_t n = 20;
    EXPECT_EQ(FSRead(ref, &n, buf), eofErr);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(std::string(buf, 3), "789");
    // The mark now stands at the end, so the same status comes back with a count of 0.
    n = 4;
    EXPECT_EQ(FSRead(ref, &n, buf), eofErr);
    EXPECT_EQ(n, 0);
    n = 0;
    EXPECT_EQ(FSRead(ref, &n, buf), noErr) << "reading nothing at the end is no failure";
    // A negative count is an error of the caller and not an end of file; the count still comes
    // back as 0, so nobody takes it for bytes read.
    n = -1;
    EXPECT_EQ(FSRead(ref, &n, buf), paramErr);
    EXPECT_EQ(n, 0);
}

// Offsets beyond 2 GiB are unsigned all the way; a file cannot grow past 4 GiB.
TEST_F(FilesTest, PositionsUpToFourGiB) {
    // 3 GiB is 3221225472, above the largest signed 32-bit number, 2147483647. The cast comes
    // before the shift so that the shift is done in the wider type.
    const off_t big = (off_t)3 << 30;
    int fd = open((dir + "/big").c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    // Lengthening a file this way writes no data, so where sparse files work the test needs hardly
    // any disk space. Elsewhere it is skipped.
    bool sparse = ftruncate(fd, big + 10) == 0;
    close(fd);
    if (!sparse) GTEST_SKIP() << "no sparse files here";
    int16_t ref = Open("big", fsRdWrPerm);
    // The offset is a signed 32-bit number and cannot express 3 GiB from the start, so the place
    // is reached from the end: big + 10 - 10 = big.
    ASSERT_EQ(SetFPos(ref, fsFromLEOF, -10), noErr);
    uint32_t mark = 0;
    GetFPos(ref, &mark);
    EXPECT_EQ(mark, (uint32_t)big);
    int32_t n = 3;
    EXPECT_EQ(FSWrite(ref, &n, "abc"), noErr);
    GetFPos(ref, &mark);
    EXPECT_EQ(mark, (uint32_t)big + 3);
    ASSERT_EQ(SetFPos(ref, fsFromMark, -3), noErr);
    char buf[3];
    n = 3;
    EXPECT_EQ(FSRead(ref, &n, buf), noErr);
    EXPECT_EQ(std::string(buf, 3), "abc");

    // This length is 16 bytes short of 4 GiB. From one byte before it, a write of 100 would run
    // past what a 32-bit length can express. It is refused as a whole, without writing the few
    // bytes that would still fit.
    ASSERT_EQ(SetEOF(ref, 0xFFFFFFF0u), noErr);
    ASSERT_EQ(SetFPos(ref, fsFromLEOF, -1), noErr);
    n = 100;
    char block[100] = {0};
    EXPECT_EQ(FSWrite(ref, &n, block), dskFulErr);
    EXPECT_EQ(n, 0);
    uint32_t eof = 0;
    GetEOF(ref, &eof);
    EXPECT_EQ(eof, 0xFFFFFFF0u) << "a refused write writes nothing";
}

TEST_F(FilesTest, OneWriterManyReaders) {
    WriteFile("j.journal", "x");
    // A hard link gives the same file a second name, so a rule that only compared names or paths
    // would let a second writer in.
    ASSERT_EQ(link((dir + "/j.journal").c_str(), (dir + "/alias").c_str()), 0);
    int16_t w = Open("j.journal", fsRdWrPerm);
    int16_t ref = 0;
    EXPECT_EQ(HOpen(vref, 0, Name("j.journal"), fsRdWrPerm, &ref), opWrErr);
    EXPECT_EQ(ref, 0);
    EXPECT_EQ(HOpen(vref, 0, Name("j.journal"), fsWrPerm, &ref), opWrErr);
    // FSOpen falls back to reading when a file cannot be written, but not when another writer has
    // it: that is reported, so the caller does not end up with a read-only file unawares.
    EXPECT_EQ(FSOpen(Name("j.journal"), vref, &ref), opWrErr);
    EXPECT_EQ(HOpen(vref, 0, Name("alias"), fsRdWrPerm, &ref), opWrErr) << "another name, the same file";
    // Readers are let in beside the writer and beside each other, and each open gets a reference
    // of its own.
    int16_t r1 = Open("j.journal", fsRdPerm);
    int16_t r2 = Open("alias", fsRdPerm);
    EXPECT_NE(r1, r2);
    EXPECT_NE(r1, w);
    Close(w);
    int16_t w2 = Open("alias", fsRdWrPerm);
    EXPECT_GT(w2, 0) << "closing the writer frees the file for the next";
}

TEST_F(FilesTest, WriterInAnotherProcessIsRefused) {
    WriteFile("shared", "x");
    int16_t w = Open("shared", fsRdWrPerm);
    ASSERT_GT(w, 0);
    // The child gets a copy of the layer's tables, but the lock is still held on behalf of the
    // parent, which keeps the file open until the child has finished.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Forget the inherited table entry, so only the lock on the file can tell.
        FSClose(w);
        int16_t ref = 0;
        OSErr write = HOpen(vref, 0, Name("shared"), fsRdWrPerm, &ref);
        OSErr read = HOpen(vref, 0, Name("shared"), fsRdPerm, &ref);
        // Expectations failing in the child would not reach the parent's test run, so the result
        // travels in the exit code. _exit ends the child at once; returning would run the
        // fixture's clean-up and the remaining tests a second time.
        _exit(write == opWrErr && read == noErr ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // The exit code means something only if the child ended by itself, so a child killed by a
    // signal counts as a failure.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(FilesTest, WriterOutsideTheLayerCanClaimTheFile) {
    WriteFile("engine.journal", "x");
    // Opened directly with the system, as code that does not go through the layer would do, so
    // only the lock can tell the layer that there is a writer.
    int fd = open((dir + "/engine.journal").c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(ClaimWriterLock(fd));
    int16_t ref = 0;
    EXPECT_EQ(FSOpen(Name("engine.journal"), vref, &ref), opWrErr);
    int16_t reader = Open("engine.journal", fsRdPerm);
    EXPECT_GT(reader, 0);
    // The second descriptor is in the same process and is refused all the same, so the claim
    // belongs to the one opening of the file and not to the process.
    int other = open((dir + "/engine.journal").c_str(), O_RDWR);
    EXPECT_FALSE(ClaimWriterLock(other)) << "one writer only";
    close(other);
    close(fd);
    EXPECT_EQ(FSOpen(Name("engine.journal"), vref, &ref), noErr) << "the claim ends with the descriptor";
    refs.push_back(ref);
}

TEST_F(FilesTest, PermissionsOfAnOpenFile) {
    WriteFile("f", "abc");
    int16_t r = Open("f", fsRdPerm);
    int32_t n = 1;
    // The permission given at opening is enforced for both writing and changing the length, and
    // the file is checked afterwards to be untouched.
    EXPECT_EQ(FSWrite(r, &n, "z"), wrPermErr);
    EXPECT_EQ(SetEOF(r, 0), wrPermErr);
    EXPECT_EQ(ReadFile("f"), "abc");
    FCBInfo info;
    ASSERT_EQ(PBGetFCBInfo(r, &info), noErr);
    EXPECT_EQ(info.perm, fsRdPerm);
    Close(r);

    int16_t c = 0;
    ASSERT_EQ(FSOpen(Name("f"), vref, &c), noErr);
    refs.push_back(c);
    ASSERT_EQ(PBGetFCBInfo(c, &info), noErr);
    EXPECT_EQ(info.perm, fsRdWrPerm);
    Close(c);

    // A file that cannot be written: read-only for the user, or on a medium mounted
    // read-only where the user is root (permissions do not bind root).
    std::string folder = dir;
    // Set when a medium was really mounted: it decides which error a refused write gives further
    // down, and whether there is something to unmount.
    bool mounted = false;
    if (getuid() == 0) {
        folder = dir + "/medium";
        std::filesystem::create_directories(folder);
        if (mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") != 0)
            GTEST_SKIP() << "running as root, and this machine does not let the tests mount a read-only medium";
        mounted = true;
        // The file has to be written before the remount below, after which nothing can be created
        // there.
        std::ofstream(folder + "/f") << "abc";
        ASSERT_EQ(mount("tmpfs", folder.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=64k"), 0);
    } else {
        chmod((dir + "/f").c_str(), 0444);
    }
    const int16_t where = VolumeForFolder(folder.c_str());
    ASSERT_EQ(FSOpen(Name("f"), where, &c), noErr) << "falls back to read only";
    ASSERT_EQ(PBGetFCBInfo(c, &info), noErr);
    EXPECT_EQ(info.perm, fsRdPerm);
    int16_t refused = 0;
    // Only FSOpen falls back. Asking outright for writing fails, and the error tells a locked
    // medium (wPrErr) from missing rights to the file (permErr).
    EXPECT_EQ(HOpen(where, 0, Name("f"), fsRdWrPerm, &refused), mounted ? (OSErr)wPrErr : (OSErr)permErr);
    Close(c);
    if (mounted) {
        // The fixture removes the folder tree after the test, and a folder with something mounted
        // on it cannot be removed. MNT_DETACH takes the mount away even if something still uses
        // it.
        EXPECT_EQ(umount2(folder.c_str(), MNT_DETACH), 0);
    }
}

// With fsNoFollow a symbolic link is refused (linkErr) whatever it points to, for
// files and resource files alike, and its target is left as it was; a plain file opens
// as without the flag, which PBGetFCBInfo does not report. Without the flag links are
// followed as before.
TEST_F(FilesTest, NoFollowRefusesLinks) {
    WriteFile("target", "keep");
    WriteFile("plain", "abc");
    ASSERT_EQ(symlink((dir + "/target").c_str(), (dir + "/link").c_str()), 0);
    ASSERT_EQ(symlink((dir + "/nowhere").c_str(), (dir + "/dangling").c_str()), 0);
    for (int8_t perm : {fsRdPerm, fsWrPerm, fsRdWrPerm, fsCurPerm}) {
        SCOPED_TRACE(perm);
        int16_t ref = 0;
        EXPECT_EQ(HOpen(vref, 0, Name("link"), (int8_t)(perm | fsNoFollow), &ref), linkErr);
        EXPECT_EQ(ref, 0);
        // A link to nothing gives linkErr too and not fnfErr, so the link itself is judged before
        // its target is looked for.
        EXPECT_EQ(HOpen(vref, 0, Name("dangling"), (int8_t)(perm | fsNoFollow), &ref), linkErr);
        int16_t plain = Open("plain", (int8_t)(perm | fsNoFollow));
        FCBInfo info;
        ASSERT_EQ(PBGetFCBInfo(plain, &info), noErr);
        // fsCurPerm is the one request that is not reported as asked: a writable file comes back
        // as fsRdWrPerm.
        EXPECT_EQ(info.perm, perm == fsCurPerm ? (int8_t)fsRdWrPerm : perm);
        // Needed in every round: a writer left open would make the next request for writing fail
        // with opWrErr.
        Close(plain);
    }
    // Resource files report failure differently: the reference is -1 and the reason has to be
    // fetched with ResError.
    EXPECT_EQ(HOpenResFile(vref, 0, Name("link"), fsRdWrPerm | fsNoFollow), -1);
    EXPECT_EQ(ResError(), linkErr);
    EXPECT_EQ(ReadFile("target"), "keep");
    int16_t followed = Open("link", fsRdPerm);
    char buf[4];
    int32_t n = 4;
    EXPECT_EQ(FSRead(followed, &n, buf), noErr);
    EXPECT_EQ(std::string(buf, 4), "keep");
    Close(followed);
}

TEST_F(FilesTest, BadNamesAreRefusedEverywhere) {
    WriteFile("ok", "x");
    // The name with a zero inside needs its length given, or the string would end after the first
    // letter. The last entry fits a counted string, but each of its 255 characters takes two bytes
    // in UTF-8, and 510 bytes are too many for a file name.
    const std::string bad[] = {
        "", ".", "..", "/", "a/b", "../ok", std::string("a\0b", 3), std::string(255, '\xE9'),
    };
    for (const std::string &b : bad) {
        Name n(b);
        int16_t ref = 0;
        char path[1024];
        EXPECT_EQ(HCreate(vref, 0, n, 0, 0), bdNamErr) << b;
        EXPECT_EQ(HOpen(vref, 0, n, fsRdPerm, &ref), bdNamErr) << b;
        EXPECT_EQ(FSDelete(n, vref), bdNamErr) << b;
        EXPECT_EQ(Rename(Name("ok"), vref, n), bdNamErr) << b;
        EXPECT_EQ(GetFileTypeCreator(n, vref, nullptr, nullptr), bdNamErr) << b;
        // The empty name is left out because BuildPath accepts it and gives the path of the folder
        // itself.
        if (!b.empty()) {
            EXPECT_EQ(BuildPath(vref, 0, n, path, sizeof path), bdNamErr) << b;
        }
    }
    EXPECT_TRUE(fs::exists(dir + "/ok"));
    EXPECT_EQ(HCreate(vref, 0, Name(std::string(85, '\xE9')), 0, 0), noErr) << "255 bytes once converted";
}

TEST_F(FilesTest, NamesAreWindows1252OnTheModuleSide) {
    // "café€.txt" in the module's character set
    Name name(std::string("caf\xE9\x80.txt"));
    ASSERT_EQ(Create(name, vref, 0, 0), noErr);
    // On disk the name is UTF-8: E9 becomes the two bytes C3 A9, and 80, the euro sign in
    // Windows-1252, becomes the three bytes E2 82 AC.
    EXPECT_TRUE(fs::exists(dir + "/caf\xC3\xA9\xE2\x82\xAC.txt"));
    char path[1024];
    ASSERT_EQ(BuildPath(vref, 0, name, path, sizeof path), noErr);
    EXPECT_EQ(std::string(path), dir + "/caf\xC3\xA9\xE2\x82\xAC.txt");
    int16_t ref = Open(Counted(name.s), fsRdPerm);
    FCBInfo info;
    ASSERT_EQ(PBGetFCBInfo(ref, &info), noErr);
    EXPECT_EQ(Counted(info.name), "caf\xE9\x80.txt");

    unsigned char back[256];
    CToCountedString("caf\xC3\xA9\xE2\x82\xAC.txt", back, 255);
    EXPECT_EQ(Counted(back), "caf\xE9\x80.txt");
    // The limit counts characters after conversion, not UTF-8 bytes. Four leave room for the whole
    // accented letter, and the euro sign is dropped entirely rather than cut in the middle.
    CToCountedString("caf\xC3\xA9\xE2\x82\xAC.txt", back, 4);
    EXPECT_EQ(Counted(back), "caf\xE9");
    // One character of three bytes gives a single question mark, not three.
    CToCountedString("\xE6\x97\xA5", back, 255);
    EXPECT_EQ(Counted(back), "?") << "no 8-bit form";
}

TEST_F(FilesTest, FileInformation) {
    WriteFile("0123456789", "abcdef");
    int16_t ref = Open("0123456789", fsRdWrPerm);
    SetFPos(ref, fsFromStart, 4);
    FCBInfo info;
    ASSERT_EQ(PBGetFCBInfo(ref, &info), noErr);
    EXPECT_EQ(Counted(info.name), "0123456789");
    EXPECT_EQ(info.vref, vref);
    EXPECT_EQ(info.parID, 0);
    EXPECT_EQ(info.eof, 6u);
    EXPECT_EQ(info.mark, 4u);
    EXPECT_EQ(info.perm, fsRdWrPerm);
    char path[1024];
    ASSERT_EQ(PathOfFile(ref, path, sizeof path), noErr);
    EXPECT_EQ(std::string(path), dir + "/0123456789");
    // The path is the folder, a slash and ten characters, which makes dir.size() + 11. The
    // terminating zero needs one more, so 12 is the smallest size that works.
    EXPECT_EQ(PathOfFile(ref, path, (int32_t)dir.size() + 11), bdNamErr) << "no room for the zero";
    EXPECT_EQ(PathOfFile(ref, path, (int32_t)dir.size() + 12), noErr);
    char again[1024];
    ASSERT_EQ(BuildPath(info.vref, info.parID, info.name, again, sizeof again), noErr);
    EXPECT_STREQ(again, path) << "what the information gives leads back to the file";

    // The file itself opens normally; only the information has no room for a name of 64
    // characters, and the call fails rather than shorten it.
    std::string longName(64, 'n');
    WriteFile(longName, "");
    int16_t lref = Open(longName, fsRdPerm);
    EXPECT_EQ(PBGetFCBInfo(lref, &info), bdNamErr) << "a cut name would name another file";
    EXPECT_EQ(PBGetFCBInfo(999, &info), rfNumErr);
}

TEST_F(FilesTest, RenameNeverReplaces) {
    WriteFile("a", "first");
    WriteFile("b", "second");
    // The system's plain rename would silently replace the target. Here both files must keep their
    // content.
    EXPECT_EQ(Rename(Name("a"), vref, Name("b")), dupFNErr);
    EXPECT_EQ(ReadFile("a"), "first");
    EXPECT_EQ(ReadFile("b"), "second");
    EXPECT_EQ(Rename(Name("missing"), vref, Name("c")), fnfErr);

    int16_t ref = Open("a", fsRdWrPerm);
    // An open file may be renamed, unlike deleted. The layer has to update the name it keeps,
    // since PBGetFCBInfo and PathOfFile answer from the reference.
    ASSERT_EQ(Rename(Name("a"), vref, Name("Journal \xE9t\xE9")), noErr);
    FCBInfo info;
    ASSERT_EQ(PBGetFCBInfo(ref, &info), noErr);
    EXPECT_EQ(Counted(info.name), "Journal \xE9t\xE9") << "an open file is known by its new name";
    char path[1024];
    ASSERT_EQ(PathOfFile(ref, path, sizeof path), noErr);
    EXPECT_EQ(std::string(path), dir + "/Journal \xC3\xA9t\xC3\xA9");
    EXPECT_FALSE(fs::exists(dir + "/a"));
}

TEST_F(FilesTest, DeleteAndFolders) {
    WriteFile("gone", "x");
    int16_t ref = Open("gone", fsRdPerm);
    // Even a file open only for reading counts as busy; once it is closed, the same call succeeds.
    EXPECT_EQ(FSDelete(Name("gone"), vref), fBsyErr);
    Close(ref);
    EXPECT_EQ(FSDelete(Name("gone"), vref), noErr);
    EXPECT_EQ(FSDelete(Name("gone"), vref), fnfErr);
    EXPECT_EQ(HOpen(vref, 0, Name("gone"), fsRdPerm, &ref), fnfErr);

    fs::create_directory(dir + "/sub");
    EXPECT_EQ(HOpen(vref, 0, Name("sub"), fsRdPerm, &ref), fnfErr) << "a folder is no file";
    EXPECT_EQ(FSDelete(Name("sub"), vref), fnfErr);
    EXPECT_TRUE(fs::exists(dir + "/sub"));
    // Opening a pipe for reading normally waits until someone opens it for writing, which would
    // hang the program, so the layer has to turn it away without waiting.
    ASSERT_EQ(mkfifo((dir + "/pipe").c_str(), 0600), 0);
    EXPECT_EQ(HOpen(vref, 0, Name("pipe"), fsRdPerm, &ref), fnfErr) << "and a pipe does not hang the open";
}

TEST_F(FilesTest, SetEOFMovesAMarkBeyondIt) {
    WriteFile("f", "0123456789");
    int16_t ref = Open("f", fsRdWrPerm);
    SetFPos(ref, fsFromStart, 8);
    // Cutting to 4 pulls the mark back from 8 to 4. Growing to 6 afterwards does not bring the old
    // digits back: the two new bytes are zeros.
    ASSERT_EQ(SetEOF(ref, 4), noErr);
    uint32_t mark = 0, eof = 0;
    GetFPos(ref, &mark);
    GetEOF(ref, &eof);
    EXPECT_EQ(eof, 4u);
    EXPECT_EQ(mark, 4u);
    ASSERT_EQ(SetEOF(ref, 6), noErr);
    EXPECT_EQ(ReadFile("f"), std::string("0123\0\0", 6));
}

// Room reserved for a file's growth leaves its length alone, takes the writes that
// fill it, and is given back by SetEOF (also to the length the file already has).
TEST_F(FilesTest, ReservedRoomKeepsTheLengthUntilWritten) {
    WriteFile("f", "0123456789");
    int16_t ref = Open("f", fsRdWrPerm);
    // Measures the disk space the file takes up and not its length, since reserved room shows only
    // there. st_blocks counts units of 512 bytes whatever the file system's own block size.
    auto used = [&] {
        struct stat st;
        EXPECT_EQ(stat((dir + "/f").c_str(), &st), 0);
        return (uint64_t)st.st_blocks * 512;
    };
    const uint32_t room = 4u << 20;
    ASSERT_EQ(ReserveFileSpace(ref, room), noErr);
    uint32_t eof = 0;
    GetEOF(ref, &eof);
    EXPECT_EQ(eof, 10u) << "the length stays";
    EXPECT_EQ(ReadFile("f"), "0123456789");
    // A file system may be unable to reserve room although the call gave noErr. The checks on disk
    // space are then left out, while those on length and content still hold.
    bool reserves = used() >= room;
    SetFPos(ref, fsFromLEOF, 0);
    // 1 MiB is less than the 4 MiB reserved, so the write leaves room beyond the end for SetEOF to
    // give back.
    std::string more(1 << 20, 'x');
    int32_t n = (int32_t)more.size();
    ASSERT_EQ(FSWrite(ref, &n, more.data()), noErr);
    GetEOF(ref, &eof);
    EXPECT_EQ(eof, 10u + more.size());
    EXPECT_EQ(ReadFile("f"), "0123456789" + more);
    // The length does not change here, yet the call must not be skipped as having nothing to do:
    // it is what releases the unused room.
    ASSERT_EQ(SetEOF(ref, eof), noErr);
    if (reserves) {
        EXPECT_LT(used(), (uint64_t)room) << "the room beyond the end is given back";
    }
    EXPECT_EQ(ReadFile("f"), "0123456789" + more);

    int16_t reader = Open("f", fsRdPerm);
    EXPECT_EQ(ReserveFileSpace(reader, room), wrPermErr);
    EXPECT_EQ(ReserveFileSpace(0, room), rfNumErr);
    // Reserving counts as a write for injected faults. The fault strikes once, so the call with a
    // size of 0 at the end succeeds.
    ArmFault(kFaultWrite, 0, dskFulErr, false);
    EXPECT_EQ(ReserveFileSpace(ref, room), dskFulErr);
    if (reserves) {
        EXPECT_LT(used(), (uint64_t)room) << "nothing reserved by a refused call";
    }
    EXPECT_EQ(ReserveFileSpace(ref, 0), noErr);
}

TEST_F(FilesTest, VolumesNameFolders) {
    // Different spellings of one folder lead to the same reference, so references can be compared
    // to tell whether two folders are the same.
    EXPECT_EQ(VolumeForFolder((dir + "/.").c_str()), vref);
    EXPECT_EQ(VolumeForFolder((dir + "/../" + fs::path(dir).filename().string()).c_str()), vref);
    fs::create_directory(dir + "/sub");
    int16_t sub = VolumeForFolder((dir + "/sub").c_str());
    EXPECT_NE(sub, vref);
    EXPECT_NE(sub, INT16_MIN);
    WriteFile("plain", "");
    EXPECT_EQ(VolumeForFolder((dir + "/missing").c_str()), INT16_MIN);
    EXPECT_EQ(VolumeForFolder((dir + "/plain").c_str()), INT16_MIN);
    EXPECT_EQ(VolumeForFolder(""), INT16_MIN);
    EXPECT_EQ(VolumeForFolder(nullptr), INT16_MIN);

    char path[1024];
    ASSERT_TRUE(FolderOfVolume(sub, path, sizeof path));
    EXPECT_EQ(std::string(path), fs::canonical(dir + "/sub").string());
    EXPECT_FALSE(FolderOfVolume(-30000, path, sizeof path));
    // A buffer that is too small makes the call fail; a shortened path could name some other
    // folder.
    EXPECT_FALSE(FolderOfVolume(sub, path, 4));
    ASSERT_TRUE(FolderOfVolume(0, path, sizeof path));
    EXPECT_EQ(std::string(path), fs::current_path().string());

    // A folder reference as dirID wins over the volume.
    int16_t ref = 0;
    std::ofstream(dir + "/sub/inner") << "x";
    EXPECT_EQ(HOpen(vref, 0, Name("inner"), fsRdPerm, &ref), fnfErr);
    ASSERT_EQ(HOpen(vref, sub, Name("inner"), fsRdPerm, &ref), noErr);
    refs.push_back(ref);
    FCBInfo info;
    ASSERT_EQ(PBGetFCBInfo(ref, &info), noErr);
    EXPECT_EQ(info.vref, sub);
    // The two errors tell which argument was wrong: an unknown folder reference gives dirNFErr
    // even with a good volume, an unknown volume gives nsvErr.
    EXPECT_EQ(HOpen(vref, 12345, Name("inner"), fsRdPerm, &ref), dirNFErr);
    EXPECT_EQ(HOpen(-30000, 0, Name("inner"), fsRdPerm, &ref), nsvErr);
    ASSERT_EQ(BuildPath(sub, 0, Name(""), path, sizeof path), noErr);
    EXPECT_EQ(std::string(path), fs::canonical(dir + "/sub").string());

    VolumeInfo vi;
    ASSERT_EQ(GetVolumeInfo(sub, &vi), noErr);
    EXPECT_EQ(Counted(vi.name), "sub");
    EXPECT_GT(vi.blockSize, 0u);
    // The 32-bit field stops at its largest value instead of wrapping round: with 5 GiB free it
    // holds 0xFFFFFFFF and not 1 GiB.
    EXPECT_EQ(vi.freeBytes, vi.freeBytes64 > 0xFFFFFFFFull ? 0xFFFFFFFFu : (uint32_t)vi.freeBytes64);
    EXPECT_EQ(GetVolumeInfo(-30000, &vi), nsvErr);
}

TEST_F(FilesTest, CurrentDirectoryIsVolumeZero) {
    // The current directory belongs to the whole process, so it is kept here and put back at the
    // end, before the test's folder is removed.
    fs::path saved = fs::current_path();
    fs::current_path(dir);
    // SetUp already got another reference for this folder, but being the current directory takes
    // precedence and gives 0.
    EXPECT_EQ(VolumeForFolder(dir.c_str()), 0);
    EXPECT_EQ(Create(Name("here"), 0, 0, 0), noErr);
    EXPECT_TRUE(fs::exists(dir + "/here"));
    int16_t ref = 0;
    EXPECT_EQ(FSOpen(Name("here"), 0, &ref), noErr);
    refs.push_back(ref);
    char path[1024];
    ASSERT_EQ(PathOfFile(ref, path, sizeof path), noErr);
    EXPECT_EQ(path[0], '/') << "an absolute path";
    fs::current_path(saved);
}

// A program can make another folder than the current directory volume 0: every call
// that takes volume 0 then works there, and the current directory is a folder like
// any other.
TEST_F(FilesTest, DefaultFolderNamedByTheProgramIsVolumeZero) {
    fs::create_directory(dir + "/work");
    const std::string work = fs::canonical(dir + "/work").string();
    ASSERT_FALSE(SetDefaultFolder((dir + "/missing").c_str()));
    WriteFile("plain", "");
    ASSERT_FALSE(SetDefaultFolder((dir + "/plain").c_str()));
    ASSERT_FALSE(SetDefaultFolder(""));
    char path[1024];
    ASSERT_TRUE(FolderOfVolume(0, path, sizeof path));
    EXPECT_EQ(std::string(path), fs::current_path().string()) << "a refused folder changes nothing";

    ASSERT_TRUE(SetDefaultFolder((dir + "/work/.").c_str()));
    EXPECT_EQ(Create(Name("made"), 0, 0, 0), noErr);
    EXPECT_TRUE(fs::exists(work + "/made"));
    EXPECT_EQ(VolumeForFolder(work.c_str()), 0);
    // With volume 0 pointing elsewhere, the current directory gets an ordinary reference, neither
    // 0 nor the failure value.
    const int16_t cwd = VolumeForFolder(fs::current_path().c_str());
    EXPECT_NE(cwd, 0);
    EXPECT_NE(cwd, INT16_MIN);
    ASSERT_TRUE(FolderOfVolume(0, path, sizeof path));
    EXPECT_EQ(std::string(path), work);
    EXPECT_EQ(Rename(Name("made"), 0, Name("renamed")), noErr);
    EXPECT_TRUE(fs::exists(work + "/renamed"));
    EXPECT_EQ(VolumeForFolder(dir.c_str()), vref) << "a reference handed out before keeps its folder";

    // A null pointer ties volume 0 to the current directory again. TearDown does not do this, so
    // later tests depend on it.
    ASSERT_TRUE(SetDefaultFolder(nullptr));
    ASSERT_TRUE(FolderOfVolume(0, path, sizeof path));
    EXPECT_EQ(std::string(path), fs::current_path().string());
}

// Whatever has a name, a name Rename would not replace, is found; only a free name is
// not.
TEST_F(FilesTest, NameInUseFindsFilesFoldersAndLinks) {
    WriteFile("file", "x");
    fs::create_directory(dir + "/folder");
    ASSERT_EQ(symlink((dir + "/nowhere").c_str(), (dir + "/dangling").c_str()), 0);
    struct Case {
        const char *name;
        OSErr status;
    } cases[] = {{"file", noErr}, {"folder", noErr}, {"dangling", noErr}, {"free", fnfErr}, {"..", bdNamErr}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HNameInUse(vref, 0, Name(c.name)), c.status);
        WriteFile("from", "y");
        // Checks the two calls against each other: Rename must succeed exactly when HNameInUse
        // found the name free.
        EXPECT_EQ(Rename(Name("from"), vref, Name(c.name)) == noErr, c.status == fnfErr);
        // After a successful rename there is nothing left to remove, which fs::remove does not
        // treat as an error.
        fs::remove(dir + "/from");
    }
    EXPECT_EQ(HNameInUse(-30000, 0, Name("file")), nsvErr);
}

// Whether a file can carry user attributes depends on the file system, so this tries it on a file
// of its own and removes that file again.
bool FolderKeepsUserAttributes(const std::string &dir) {
    std::string probe = dir + "/probe";
    std::ofstream(probe) << "";
    bool ok = setxattr(probe.c_str(), "user.zy.probe", "1", 1, 0) == 0;
    fs::remove(probe);
    return ok;
}

TEST_F(FilesTest, TypeAndCreatorFromAttributes) {
    if (!FolderKeepsUserAttributes(dir)) GTEST_SKIP() << "no user attributes on this file system";
    // HCreate takes the creator before the type, while SetFileTypeCreator and GetFileTypeCreator
    // take the type first.
    ASSERT_EQ(HCreate(vref, 0, Name("work"), FOURCC('Z', 'y', '0', '6'), FOURCC('Z', 'L', 'O', 'G')), noErr);
    OSType type = 0, creator = 0;
    ASSERT_EQ(GetFileTypeCreator(Name("work"), vref, &type, &creator), noErr);
    EXPECT_EQ(type, FOURCC('Z', 'L', 'O', 'G'));
    EXPECT_EQ(creator, FOURCC('Z', 'y', '0', '6'));
    // Larger than the four bytes expected, so an attribute that was stored too long would show in
    // the returned size. No terminating zero is stored, hence the explicit length below.
    char raw[8];
    EXPECT_EQ(getxattr((dir + "/work").c_str(), "user.zy.type", raw, sizeof raw), 4);
    EXPECT_EQ(std::string(raw, 4), "ZLOG");

    // The attribute wins over the extension; a malformed one does not count.
    WriteFile("list.txt", "");
    ASSERT_EQ(SetFileTypeCreator(Name("list.txt"), vref, FOURCC('Z', 'y', 'i', 'b'), FOURCC('t', 't', 'x', 't')), noErr);
    GetFileTypeCreator(Name("list.txt"), vref, &type, &creator);
    EXPECT_EQ(type, FOURCC('Z', 'y', 'i', 'b'));
    EXPECT_EQ(creator, FOURCC('t', 't', 'x', 't'));
    // Seven bytes cannot be a type, so the attribute is passed over and the extension .txt decides
    // again.
    setxattr((dir + "/list.txt").c_str(), "user.zy.type", "TOOLONG", 7, 0);
    GetFileTypeCreator(Name("list.txt"), vref, &type, &creator);
    EXPECT_EQ(type, FOURCC('T', 'E', 'X', 'T'));
}

TEST_F(FilesTest, TypeFromExtensionWithoutAttributes) {
    // With attributes off, the type given to HCreate is not kept. The journal gets its type back
    // from its extension alone, and its creator is lost.
    SetTypeAttributesEnabled(false);
    ASSERT_EQ(HCreate(vref, 0, Name("made.journal"), FOURCC('Z', 'y', '0', '6'), FOURCC('Z', 'L', 'O', 'G')), noErr);
    struct Case {
        const char *name;
        OSType type;
    };
    // Upper and lower case make no difference, and only the last extension counts: x.journal.bak
    // is unknown. So is a file named just journal, which has no extension at all.
    const Case cases[] = {
        {"made.journal", FOURCC('Z', 'L', 'O', 'G')},
        {"set.zyib", FOURCC('Z', 'y', 'i', 'b')},
        {"SET.ZYIB", FOURCC('Z', 'y', 'i', 'b')},
        {"KELVARIN.TXT", FOURCC('T', 'E', 'X', 'T')},
        {"Restore.rsrc", FOURCC('r', 's', 'r', 'c')},
        {"BASE.ZYR", FOURCC('?', '?', '?', '?')},
        {"journal", FOURCC('?', '?', '?', '?')},
        {"x.journal.bak", FOURCC('?', '?', '?', '?')},
    };
    for (const Case &c : cases) {
        if (!fs::exists(dir + "/" + c.name)) WriteFile(c.name, "");
        OSType type = 0, creator = 0;
        ASSERT_EQ(GetFileTypeCreator(Name(c.name), vref, &type, &creator), noErr) << c.name;
        EXPECT_EQ(type, c.type) << c.name;
        EXPECT_EQ(creator, FOURCC('?', '?', '?', '?')) << c.name;
    }
    EXPECT_EQ(SetFileTypeCreator(Name("journal"), vref, 1, 2), noErr) << "nothing to keep it in is no failure";
    OSType type = 0;
    EXPECT_EQ(GetFileTypeCreator(Name("absent.txt"), vref, &type, nullptr), fnfErr);
    EXPECT_EQ(SetFileTypeCreator(Name("absent.txt"), vref, 1, 2), fnfErr);
}

TEST_F(FilesTest, InjectedReadFailures) {
    WriteFile("f", "0123456789");
    int16_t ref = Open("f", fsRdPerm);
    char buf[4];
    // The second argument is the number of calls let through first, and false means the fault
    // strikes once. So the first read works, the second fails, and the third goes on from 2 with
    // the bytes "23".
    ArmFault(kFaultRead, 1, ioErr, false);
    int32_t n = 2;
    EXPECT_EQ(FSRead(ref, &n, buf), noErr);
    n = 2;
    EXPECT_EQ(FSRead(ref, &n, buf), ioErr);
    EXPECT_EQ(n, 0);
    uint32_t mark = 0;
    GetFPos(ref, &mark);
    EXPECT_EQ(mark, 2u) << "a failed read does not move the mark";
    n = 2;
    EXPECT_EQ(FSRead(ref, &n, buf), noErr);
    EXPECT_EQ(std::string(buf, 2), "23");

    ArmFault(kFaultRead, 0, ioErr, true);
    for (int i = 0; i < 3; i++) {
        n = 1;
        EXPECT_EQ(FSRead(ref, &n, buf), ioErr);
    }
    // With true the fault stays armed and all three reads fail. The failure from the earlier fault
    // is not included, so arming starts the count afresh.
    EXPECT_EQ(FaultHits(kFaultRead), 3);
}

TEST_F(FilesTest, InjectedWriteFailuresWriteNothing) {
    WriteFile("f", "0123456789");
    int16_t ref = Open("f", fsRdWrPerm);
    ArmFault(kFaultWrite, 0, dskFulErr, false);
    int32_t n = 3;
    EXPECT_EQ(FSWrite(ref, &n, "abc"), dskFulErr);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(ReadFile("f"), "0123456789");
    // The failure set the count to 0, so it must be set again. The mark had not moved, and the
    // repeated write therefore lands on the first three bytes.
    n = 3;
    EXPECT_EQ(FSWrite(ref, &n, "abc"), noErr);
    EXPECT_EQ(ReadFile("f"), "abc3456789");

    ArmFault(kFaultWrite, 0, ioErr, false);
    EXPECT_EQ(SetEOF(ref, 2), ioErr) << "cutting a file is a write";
    EXPECT_EQ(ReadFile("f"), "abc3456789");
    // This fault stays armed, yet the read gets through: reads and writes are separate kinds of
    // fault.
    ArmFault(kFaultWrite, 0, ioErr, true);
    char buf[4];
    n = 2;
    EXPECT_EQ(FSRead(ref, &n, buf), noErr) << "reads are not writes";
}

}  // namespace
