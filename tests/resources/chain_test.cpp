// The chain of open resource files: which file each fetch searches, counting and
// fetching by position, the current file as files open and close, and GetIndString.
#include "res_helpers.h"

#include <cstring>

#include "zp_fault.h"

using namespace restest;

namespace {

const OSType kStrList = FOURCC('S', 'T', 'R', '#');
const OSType kOfst = FOURCC('O', 'f', 's', 't');

// One resource for MakeFile to write. The tests use data that names its origin, so the tag "b5"
// shows that a fetch was served from b.rsrc with id 5.
struct Res {
    OSType type;
    int16_t id;
    Bytes data;
};

// The entries point into the byte vectors of list, so list has to outlive the write. Entry order
// is kept and matters: the position test expects b7 before b5 because b.rsrc is given them that
// way. A failed ASSERT here leaves only this helper, and the caller carries on.
void MakeFile(const std::string &path, const std::vector<Res> &list) {
    std::vector<ResourceImageEntry> e;
    for (const Res &r : list) e.push_back({r.type, r.id, 0, nullptr, r.data.data(), (int32_t)r.data.size()});
    ASSERT_EQ(WriteResourceImage(path.c_str(), e.data(), (int32_t)e.size()), noErr);
}

// A string list in file order.
Bytes StrList(const std::vector<std::string> &strings) {
    // The count is two bytes, high byte first, so two strings start with 00 02. Each string
    // follows as a length byte and its characters, which limits it to 255.
    Bytes b = {(uint8_t)(strings.size() >> 8), (uint8_t)strings.size()};
    for (const std::string &s : strings) {
        b.push_back((uint8_t)s.size());
        b.insert(b.end(), s.begin(), s.end());
    }
    return b;
}

std::string Tag(Handle h) {
    Bytes b = HandleBytes(h);
    return std::string(b.begin(), b.end());
}

// Three files opened oldest to newest: A, B, C (C in front, current).
class ChainTest : public TempDirTest {
protected:
    // Zero means not open. A test that closes one of these files sets its number back to 0, or
    // TearDown would close it a second time.
    int16_t a = 0, b = 0, c = 0;
    void SetUp() override {
        TempDirTest::SetUp();
        // Ofst 5 and string list 1 are in both a and b, to show which file wins. Ofst 6, 7 and 8
        // are each in one file only, to show how far a search reaches.
        MakeFile(Path("a.rsrc"), {{kStrList, 1, StrList({"A1", "A2"})}, {kOfst, 5, Bytes{'a', '5'}},
                                  {kOfst, 6, Bytes{'a', '6'}}});
        MakeFile(Path("b.rsrc"), {{kStrList, 1, StrList({"B1", "B2"})}, {kOfst, 7, Bytes{'b', '7'}},
                                  {kOfst, 5, Bytes{'b', '5'}}});
        MakeFile(Path("c.rsrc"), {{kOfst, 8, Bytes{'c', '8'}}});
        a = OpenResFilePath(Path("a.rsrc").c_str(), fsRdPerm);
        b = OpenResFilePath(Path("b.rsrc").c_str(), fsRdPerm);
        c = OpenResFilePath(Path("c.rsrc").c_str(), fsRdPerm);
        ASSERT_GT(a, 0);
        ASSERT_GT(b, 0);
        ASSERT_GT(c, 0);
    }
    void TearDown() override {
        for (int16_t r : {c, b, a})
            if (r > 0) CloseResFile(r);
        TempDirTest::TearDown();
    }
};

TEST_F(ChainTest, GetResourceSearchesFromTheCurrentFileTowardsOlderOnes) {
    EXPECT_EQ(CurResFile(), c) << "the file opened last is current";
    // C has no Ofst 5, so the search moves on to b and stops there, before the one in a.
    Handle h = GetResource(kOfst, 5);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(Tag(h), "b5") << "the nearest file wins";
    EXPECT_EQ(HomeResFile(h), b);
    EXPECT_EQ(GetResource(kOfst, 5), h) << "a loaded resource keeps its handle";
    EXPECT_EQ(Tag(GetResource(kOfst, 6)), "a6");
    EXPECT_EQ(Get1Resource(kOfst, 5), 0u) << "Get1Resource looks in the current file only";
    EXPECT_EQ(ResError(), resNotFound);
    EXPECT_EQ(Tag(Get1Resource(kOfst, 8)), "c8");
    EXPECT_EQ(ResError(), noErr);

    UseResFile(b);
    EXPECT_EQ(GetResource(kOfst, 8), 0u) << "a file opened after the current one is not searched";
    EXPECT_EQ(Tag(Get1Resource(kOfst, 5)), "b5");
    // The handle already loaded from b must not be given here: the search now starts at a, so a5
    // is the right answer.
    UseResFile(a);
    EXPECT_EQ(Tag(GetResource(kOfst, 5)), "a5");
    EXPECT_EQ(GetResource(kOfst, 7), 0u);
    EXPECT_EQ(GetResource(FOURCC('N', 'o', 'n', 'e'), 1), 0u);
    EXPECT_EQ(ResError(), resNotFound);

    UseResFile(12345);
    EXPECT_EQ(ResError(), resFNotFound);
    EXPECT_EQ(CurResFile(), a) << "an unknown file leaves the current one alone";
}

TEST_F(ChainTest, CountingAndFetchingByPositionCoverTheSameFilesAsTheSearch) {
    // One in c, two in b and two in a. Both resources with id 5 count, although GetResource
    // reaches only the nearer one.
    EXPECT_EQ(CountResources(kOfst), 5);
    EXPECT_EQ(Count1Resources(kOfst), 1);
    std::vector<std::string> seen;
    for (int16_t i = 1; i <= 5; i++) {
        Handle h = GetIndResource(kOfst, i);
        ASSERT_NE(h, 0u) << i;
        seen.push_back(Tag(h));
    }
    // Nearest file first, and within a file the order in which its resources were written.
    EXPECT_EQ(seen, (std::vector<std::string>{"c8", "b7", "b5", "a5", "a6"}));
    EXPECT_EQ(GetIndResource(kOfst, 0), 0u);
    EXPECT_EQ(GetIndResource(kOfst, 6), 0u);
    EXPECT_EQ(ResError(), resNotFound);

    // With b current, c drops out of the count: two in b and two in a.
    UseResFile(b);
    EXPECT_EQ(CountResources(kOfst), 4);
    EXPECT_EQ(Count1Resources(kOfst), 2);
    EXPECT_EQ(Tag(Get1IndResource(kOfst, 2)), "b5");
    EXPECT_EQ(Get1IndResource(kOfst, 3), 0u);
    EXPECT_EQ(Count1Resources(FOURCC('N', 'o', 'n', 'e')), 0);
}

TEST_F(ChainTest, ClosingTheCurrentFileMakesTheNextOneDownCurrent) {
    // Opening a again gives the same number and also makes it current, so c has to be selected
    // again for the steps below.
    int16_t again = OpenResFilePath(Path("a.rsrc").c_str(), fsRdPerm);
    EXPECT_EQ(again, a) << "an open file is not opened twice";
    EXPECT_EQ(CurResFile(), a);
    UseResFile(c);

    // Loaded before the close, so that the handle can be checked after its file has gone.
    Handle h = GetResource(kOfst, 8);
    ASSERT_NE(h, 0u);
    CloseResFile(c);
    EXPECT_EQ(ResError(), noErr);
    EXPECT_FALSE(IsValidHandle(h)) << "closing a file releases its resources";
    EXPECT_EQ(HomeResFile(h), -1);
    c = 0;
    EXPECT_EQ(CurResFile(), b);
    CloseResFile(a);
    a = 0;
    EXPECT_EQ(CurResFile(), b) << "closing another file leaves the current one";
    EXPECT_EQ(GetResource(kOfst, 6), 0u) << "a closed file is out of the chain";
    CloseResFile(b);
    b = 0;
    EXPECT_EQ(CurResFile(), 0);
    // By now b is 0, so this closes a number that stands for no open file.
    CloseResFile(b);
    EXPECT_EQ(ResError(), resFNotFound);
}

TEST_F(ChainTest, GetIndStringGivesEmptyStringsForWhatIsNotThere) {
    struct Case {
        int16_t list, index;
        const char *expected;
    };
    const Case cases[] = {
        {1, 1, "B1"},   // from the nearest file with that list
        {1, 2, "B2"},
        {1, 0, ""},     // indexes start at 1
        {1, -1, ""},
        {1, 3, ""},     // past the count
        {99, 1, ""},    // no such list
    };
    for (const Case &k : cases) {
        unsigned char s[256];
        // The fill exposes a call that writes nothing: the length byte would read 170 and the
        // string would not be empty.
        memset(s, 0xAA, sizeof s);
        GetIndString(s, k.list, k.index);
        EXPECT_EQ(PStr(s), k.expected) << k.list << "/" << k.index;
    }
    UseResFile(a);
    unsigned char s[256];
    GetIndString(s, 1, 2);
    EXPECT_EQ(PStr(s), "A2");
}

TEST_F(ChainTest, AFailedLoadIsReportedAndNotRemembered) {
    // The armed fault makes the allocation during the load fail with memFullErr. Only EXPECT
    // checks stand before DisarmFaults, so a failed check can't leave the fault armed for later
    // tests.
    ArmFault(kFaultAlloc, 0, memFullErr, false);
    EXPECT_EQ(GetResource(kOfst, 6), 0u);
    EXPECT_EQ(ResError(), memFullErr);
    DisarmFaults();
    // The same fetch has to succeed now, which shows that the failure left no empty entry behind.
    Handle h = GetResource(kOfst, 6);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(ResError(), noErr);
    EXPECT_EQ(Tag(h), "a6");
}

// Runs on the base fixture, since it needs one file of its own and not the chain.
TEST_F(TempDirTest, GetIndStringStaysInsideADamagedList) {
    Bytes shortList = StrList({"one"});
    // Byte 1 is the low byte of the count. The list is 00 01 03 'o' 'n' 'e'.
    shortList[1] = 3;                            // says three, holds one
    Bytes overLong = StrList({"one", "two"});
    // Bytes 0 and 1 are the count and 2 to 5 hold "one", so byte 6 is the length of "two". It now
    // claims 200 characters where three remain.
    overLong[6] = 200;                           // second length runs past the end
    MakeFile(Path("d.rsrc"), {{kStrList, 1, shortList}, {kStrList, 2, overLong}, {kStrList, 3, Bytes{0}}});
    int16_t ref = OpenResFilePath(Path("d.rsrc").c_str(), fsRdPerm);
    ASSERT_GT(ref, 0);
    unsigned char s[256];
    GetIndString(s, 1, 1);
    EXPECT_EQ(PStr(s), "one");
    // Index 2 is within the claimed count of three, so the count alone can't refuse it: the end of
    // the data has to.
    GetIndString(s, 1, 2);
    EXPECT_EQ(s[0], 0);
    GetIndString(s, 2, 2);
    EXPECT_EQ(s[0], 0);
    GetIndString(s, 3, 1);
    EXPECT_EQ(s[0], 0) << "a list too short to hold its count";
    CloseResFile(ref);
}

}  // namespace
