// Byte order of the module's resources and of backup headers.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "zp_byteorder.h"
#include "backup/backup_header.h"
#include "backup/flip.h"

#include "support/recorder.h"

namespace {

// Both directions a converter is called in.
const int16_t kDirections[] = {1, 0};

// One number inside a block of bytes, as offset and width. The tests describe each expected layout
// as a list of these, built by hand or with Every, Elements and FileListFields, and
// ExpectConverted then checks the listed bytes as reversed and the rest as unchanged.
struct Field {
    int offset;
    int width;   // 2 or 4
};

// Exactly size bytes on the heap, so that a conversion that strays past the data is
// caught by the address sanitizer.
struct Data {
    std::unique_ptr<unsigned char[]> bytes;
    int32_t size;
    // A size of zero still allocates one byte, while size stays 0 and Copy returns nothing.
    explicit Data(int32_t n) : bytes(new unsigned char[n > 0 ? n : 1]), size(n)
    {
        // The step 37 is odd, so any 256 consecutive bytes all differ: the first four are 11, 48,
        // 85 and 122. A field left unswapped or swapped at the wrong width therefore shows.
        for (int32_t i = 0; i < n; ++i)
            bytes[i] = static_cast<unsigned char>(i * 37 + 11);
    }
    std::vector<unsigned char> Copy() const { return std::vector<unsigned char>(bytes.get(), bytes.get() + size); }
};

// Every listed field has its bytes reversed; every other byte is as it was.
void ExpectConverted(const std::vector<unsigned char> &before, const unsigned char *after, const std::vector<Field> &fields,
                     const std::string &what)
{
    // Fields must lie wholly inside before, since their offsets index this vector without a check.
    std::vector<bool> inField(before.size(), false);
    for (const Field &f : fields) {
        for (int k = 0; k < f.width; ++k) {
            inField[f.offset + k] = true;
            // For a four-byte field at offset 2, after[2] must equal before[5] and after[5] must
            // equal before[2].
            EXPECT_EQ(after[f.offset + k], before[f.offset + f.width - 1 - k]) << what << " field at " << f.offset;
        }
    }
    for (size_t i = 0; i < before.size(); ++i) {
        if (!inField[i]) {
            EXPECT_EQ(after[i], before[i]) << what << " byte " << i << " must stay";
        }
    }
}

// Only whole fields are listed: Every(4, 0, 22) gives offsets 0, 4, 8, 12 and 16, and the two
// bytes left over are expected to stay.
std::vector<Field> Every(int width, int from, int to)
{
    std::vector<Field> f;
    for (int at = from; at + width <= to; at += width)
        f.push_back({at, width});
    return f;
}

// Repeats one element's fields at each element's start. With a size of 12, a field at offset 2 is
// listed at 2 and again at 14.
std::vector<Field> Elements(int elementSize, int count, const std::vector<Field> &element)
{
    std::vector<Field> f;
    for (int i = 0; i < count; ++i)
        for (const Field &e : element)
            f.push_back({i * elementSize + e.offset, e.width});
    return f;
}

std::string TypeName(OSType t)
{
    return {char(t >> 24), char(t >> 16), char(t >> 8), char(t)};
}

TEST(FlipResource, EveryTypeConvertsItsLayoutAndRoundTrips)
{
    // A summary's fields fill its 12 bytes without a gap, whereas in a 40-byte segment bytes 6 to
    // 37 belong to no field and must stay.
    const std::vector<Field> summary = {{0, 2}, {2, 4}, {6, 2}, {8, 4}};
    const std::vector<Field> segment = {{0, 2}, {2, 4}, {38, 2}};
    const struct {
        OSType type;
        int32_t size;
        std::vector<Field> fields;
    } cases[] = {
        {FOURCC('B', 'a', 'c', 'k'), 16, {}},
        {FOURCC('F', 'i', 'd', 'r'), 16, {}},
        {FOURCC('M', 'i', 'r', 'r'), 16, {}},
        {FOURCC('W', 'N', 'V', 'S'), 16, {}},
        {FOURCC('W', 'R', 's', 't'), 16, {}},
        {FOURCC('w', '2', 'm', 'T'), 16, {}},
        {FOURCC('E', 'O', 'M', 'F'), 22, Every(4, 0, 22)},
        {FOURCC('b', 'o', 't', 'o'), 8, Every(4, 0, 8)},
        {FOURCC('F', 'o', 'S', 'i'), 7, Every(2, 0, 7)},
        {FOURCC('O', 'f', 's', 't'), 22, Every(2, 0, 22)},
        {FOURCC('c', 'u', 's', 't'), 4, Every(2, 0, 4)},
        {FOURCC('M', 'S', 'T', 'L'), 20, Every(2, 0, 12)},
        {FOURCC('M', 'S', 'T', 'L'), 12, Every(2, 0, 12)},
        {FOURCC('O', 'w', 'n', 'r'), 184, {{0, 4}, {144, 4}, {180, 4}}},
        {FOURCC('O', 'w', 'n', 'r'), 200, {{0, 4}, {144, 4}, {180, 4}}},
        {FOURCC('S', 'O', 'M', 'M'), 30, Elements(12, 2, summary)},   // the last 6 bytes stay
        {FOURCC('S', 'O', 'M', 'M'), 11, {}},
        {FOURCC('S', 'e', 'g', 's'), 85, Elements(40, 2, segment)},
        {FOURCC('S', 'e', 'g', 's'), 39, {}},
    };
    for (const auto &c : cases) {
        const std::string what = TypeName(c.type) + "/" + std::to_string(c.size);
        Data d(c.size);
        const std::vector<unsigned char> original = d.Copy();
        zytest::DebugCapture capture;
        FlipResource(1, c.type, d.size, d.bytes.get());
        ExpectConverted(original, d.bytes.get(), c.fields, what);
        // No value in these layouts steers the conversion, so the opposite direction has to bring
        // back the original bytes exactly.
        FlipResource(0, c.type, d.size, d.bytes.get());
        EXPECT_EQ(d.Copy(), original) << what;
        // A type with an empty field list is still a known one: its data stays as it is and,
        // unlike an unknown type, it causes no message.
        EXPECT_TRUE(capture.debug.empty()) << what;
    }
}

TEST(FlipResource, ShortDataIsNeverReadOrWrittenPastItsSize)
{
    // Each size cuts off a field or an element. The last Ownr field covers bytes 180 to 183 and
    // needs 184 bytes, so at 183 it stays whole and unconverted; an FLst of 300 bytes ends before
    // its count at 348.
    const struct {
        OSType type;
        int32_t size;
        std::vector<Field> fields;
    } cases[] = {
        {FOURCC('M', 'S', 'T', 'L'), 7, Every(2, 0, 7)},
        {FOURCC('M', 'S', 'T', 'L'), 0, {}},
        {FOURCC('O', 'w', 'n', 'r'), 183, {{0, 4}, {144, 4}}},
        {FOURCC('O', 'w', 'n', 'r'), 147, {{0, 4}}},
        {FOURCC('O', 'w', 'n', 'r'), 3, {}},
        {FOURCC('F', 'L', 's', 't'), 3, {}},
        {FOURCC('F', 'L', 's', 't'), 300, {{0, 4}, {264, 4}, {268, 2}, {270, 2}, {272, 2}}},
        {FOURCC('F', 'L', 's', 't'), 500, {{0, 4}, {264, 4}, {268, 2}, {270, 2}, {272, 2}, {348, 2}}},
    };
    for (const auto &c : cases) {
        for (int16_t direction : kDirections) {
            const std::string what = TypeName(c.type) + "/" + std::to_string(c.size) + " dir " + std::to_string(direction);
            Data d(c.size);
            const std::vector<unsigned char> original = d.Copy();
            FlipResource(direction, c.type, d.size, d.bytes.get());
            // The pattern's FLst version is far above 17 read either way, so the
            // count is kept.
            ExpectConverted(original, d.bytes.get(), c.fields, what);
        }
    }
}

TEST(FlipResource, UnknownTypeStaysAndIsReported)
{
    Data d(24);
    const std::vector<unsigned char> original = d.Copy();
    zytest::DebugCapture capture;
    FlipResource(1, FOURCC('S', 'T', 'R', '#'), d.size, d.bytes.get());
    EXPECT_EQ(d.Copy(), original);
    EXPECT_EQ(capture.debug, std::vector<std::string>{"Res type not found"});
}

// An FLst in file order: version and count big-endian, the rest a byte pattern.
Data FileList(int32_t version, int16_t count, int32_t size)
{
    // The size must be at least 350, because the count is written at 348 and takes two bytes.
    Data d(size);
    WriteBE32(d.bytes.get() + 0, static_cast<uint32_t>(version));
    WriteBE16(d.bytes.get() + 348, static_cast<uint16_t>(count));
    return d;
}

// The head's fields come first, then five four-byte numbers per element. Elements start at 606 and
// are 310 bytes long, so the second one's first number is at 606 + 310 + 34 = 950.
std::vector<Field> FileListFields(int elements)
{
    std::vector<Field> f = {{0, 4}, {264, 4}, {268, 2}, {270, 2}, {272, 2}, {348, 2}};
    for (int i = 0; i < elements; ++i)
        for (int at = 34; at <= 50; at += 4)
            f.push_back({606 + 310 * i + at, 4});
    return f;
}

int32_t Native32(const unsigned char *p)
{
    // Copied with memcpy because the address need not be aligned for a 32-bit read.
    int32_t v;
    memcpy(&v, p, 4);
    return v;
}

int16_t Native16(const unsigned char *p)
{
    int16_t v;
    memcpy(&v, p, 2);
    return v;
}

TEST(FlipResource, FileListConvertsHeadAndElementsBothWays)
{
    // Two whole elements and five spare bytes, which must come through both directions unchanged.
    const int32_t size = 606 + 2 * 310 + 5;
    Data d = FileList(17, 2, size);
    const std::vector<unsigned char> fileOrder = d.Copy();
    FlipResource(1, FOURCC('F', 'L', 's', 't'), size, d.bytes.get());
    ExpectConverted(fileOrder, d.bytes.get(), FileListFields(2), "in");
    // Reversed bytes and the right native value can both hold only on a little-endian host, which
    // these tests therefore assume.
    EXPECT_EQ(Native32(d.bytes.get()), 17);
    EXPECT_EQ(Native16(d.bytes.get() + 348), 2);

    // Going out, the version and count are read before converting.
    const std::vector<unsigned char> native = d.Copy();
    FlipResource(0, FOURCC('F', 'L', 's', 't'), size, d.bytes.get());
    ExpectConverted(native, d.bytes.get(), FileListFields(2), "out");
    EXPECT_EQ(d.Copy(), fileOrder);
}

TEST(FlipResource, FileListBelowVersion17LosesItsElements)
{
    const int32_t size = 606 + 5 * 310;
    for (int16_t direction : kDirections) {
        Data d = FileList(16, 5, size);
        if (direction == 0) {
            // Start from native order.
            Swap32(d.bytes.get());
            // Only the version and count need to be native here, as they steer the conversion; the
            // other bytes are a mere pattern in either order.
            Swap16(d.bytes.get() + 348);
        }
        const std::vector<unsigned char> before = d.Copy();
        FlipResource(direction, FOURCC('F', 'L', 's', 't'), size, d.bytes.get());
        // Zero reads the same in both byte orders, so one check serves both directions.
        EXPECT_EQ(Native16(d.bytes.get() + 348), 0) << direction;
        for (int32_t i = 606; i < size; ++i)
            ASSERT_EQ(d.bytes[i], before[i]) << direction << " element byte " << i;
        // The version ends up native after direction 1 and big-endian after direction 0, so it is
        // read accordingly.
        int32_t version = direction != 0 ? Native32(d.bytes.get()) : static_cast<int32_t>(ReadBE32(d.bytes.get()));
        EXPECT_EQ(version, 16) << direction;
    }
}

TEST(FlipResource, FileListCountIsBoundedByTheData)
{
    // The number of converted elements is limited by the whole ones that fit. A count of 9 with
    // 410 bytes after the head leaves room for one, and the 100 bytes behind it stay.
    const struct {
        int16_t count;
        int32_t size;
        int converted;
    } cases[] = {
        {9, 606 + 310 + 100, 1},    // count reaches past the end
        {3, 606 + 309, 0},          // not one whole element
        {-1, 606 + 2 * 310, 0},     // negative count
        {-32768, 606 + 2 * 310, 0},
        {2, 606 + 2 * 310, 2},
    };
    for (const auto &c : cases) {
        for (int16_t direction : kDirections) {
            Data d = FileList(17, c.count, c.size);
            if (direction == 0) {
                Swap32(d.bytes.get());
                Swap16(d.bytes.get() + 348);
            }
            const std::vector<unsigned char> before = d.Copy();
            FlipResource(direction, FOURCC('F', 'L', 's', 't'), c.size, d.bytes.get());
            // The count at 348 is among the fields expected to be merely reversed, so an excessive
            // or negative count is kept in the data and not corrected to the number converted.
            ExpectConverted(before, d.bytes.get(), FileListFields(c.converted),
                            "count " + std::to_string(c.count) + " dir " + std::to_string(direction));
        }
    }
}

TEST(FlipBackupHeader, ConvertsTheNumbersAndNeverTheName)
{
    Data d(kBackupHeaderSize);
    WriteBE16(d.bytes.get() + 10, 3);
    WriteBE32(d.bytes.get() + 12, 0x00123456u);
    WriteBE32(d.bytes.get() + 32, 0x00054321u);
    WriteBE16(d.bytes.get() + 36, 0);
    // The length byte 7 and seven letters make the eight bytes copied below; the literal's closing
    // zero is left out.
    const unsigned char logname[] = "\007JOURNAL";
    memcpy(d.bytes.get() + 212, logname, 8);
    const std::vector<unsigned char> fileOrder = d.Copy();

    FlipBackupHeader(d.bytes.get());
    BackupHeader h;
    memcpy(&h, d.bytes.get(), sizeof h);
    // Copied to locals first because EXPECT_EQ takes its arguments by reference, which a packed
    // struct's fields do not allow.
    const int16_t volnum = h.volnum, setcheck = h.setcheck;
    const uint32_t seglength = h.seglength, loglength = h.loglength;
    EXPECT_EQ(volnum, 3);
    EXPECT_EQ(seglength, 0x00123456u);
    EXPECT_EQ(loglength, 0x00054321u);
    EXPECT_EQ(setcheck, 0);
    EXPECT_EQ(memcmp(h.logname, logname, 8), 0);

    // Bytes 4 to 9 and 48 to 253 are in no field, so the check also proves that the name at 212
    // stays.
    std::vector<Field> fields;
    for (int at : {0, 12, 16, 20, 24, 28, 32, 40, 44, 258, 262, 266})
        fields.push_back({at, 4});
    for (int at : {10, 36, 38, 254, 256})
        fields.push_back({at, 2});
    ExpectConverted(fileOrder, d.bytes.get(), fields, "header");

    // There is no direction argument: the same reversal applied twice gives back the file order.
    FlipBackupHeader(d.bytes.get());
    EXPECT_EQ(d.Copy(), fileOrder);
}

}  // namespace
