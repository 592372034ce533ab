// Byte order of the module's custom resources and of backup headers.
//
// Resources come from files that may be short or damaged, so every value is converted
// only when it lies wholly inside the data: a layout that needs more bytes than the
// resource holds converts what is there and nothing beyond it.
#include "backup/flip.h"

#include <string.h>

#include "zp_byteorder.h"
#include "base/diagnostics.h"

static void Flip16At(unsigned char *data, int32_t size, int32_t offset)
{
    if (offset >= 0 && offset + 2 <= size)
        Swap16(data + offset);
}

static void Flip32At(unsigned char *data, int32_t size, int32_t offset)
{
    if (offset >= 0 && offset + 4 <= size)
        Swap32(data + offset);
}

static int32_t Native32At(const unsigned char *data)
{
    int32_t v;
    memcpy(&v, data, sizeof v);
    return v;
}

static int16_t Native16At(const unsigned char *data)
{
    int16_t v;
    memcpy(&v, data, sizeof v);
    return v;
}

static void FlipFileList(int16_t direction, unsigned char *data, int32_t size)
{
    if (size < 4)
        return;
    bool hasCount = size >= kFLstCountOffset + 2;
    int32_t version = 0;
    int32_t count = 0;
    // Version and count are read in native order: before converting on the way out,
    // after converting on the way in.
    if (direction == 0) {
        version = Native32At(data + kFLstVersionOffset);
        if (hasCount)
            count = Native16At(data + kFLstCountOffset);
    }
    Flip32At(data, size, kFLstVersionOffset);
    if (direction != 0)
        version = Native32At(data + kFLstVersionOffset);

    // Lists older than version 17 carry no elements, whatever their count says.
    if (version < kFLstFirstElementVersion && hasCount)
        memset(data + kFLstCountOffset, 0, 2);

    Flip32At(data, size, 264);
    Flip16At(data, size, 268);
    Flip16At(data, size, 270);
    Flip16At(data, size, 272);
    Flip16At(data, size, kFLstCountOffset);
    if (direction != 0 && hasCount)
        count = Native16At(data + kFLstCountOffset);
    if (version < kFLstFirstElementVersion)
        count = 0;

    int32_t room = size >= kFLstHeadSize ? (size - kFLstHeadSize) / kFLstElementSize : 0;
    if (count < 0)
        count = 0;
    if (count > room)
        count = room;
    for (int32_t i = 0; i < count; ++i) {
        unsigned char *element = data + kFLstHeadSize + kFLstElementSize * i;
        for (int32_t offset = 34; offset <= 50; offset += 4)
            Swap32(element + offset);
    }
}

void FlipResource(int16_t direction, OSType type, int32_t size, void *data)
{
    unsigned char *bytes = static_cast<unsigned char *>(data);
    if (size < 0)
        size = 0;
    switch (type) {
    case FOURCC('B', 'a', 'c', 'k'):
    case FOURCC('F', 'i', 'd', 'r'):
    case FOURCC('M', 'i', 'r', 'r'):
    case FOURCC('W', 'N', 'V', 'S'):
    case FOURCC('W', 'R', 's', 't'):
    case FOURCC('w', '2', 'm', 'T'):
        return;
    case FOURCC('E', 'O', 'M', 'F'):
    case FOURCC('b', 'o', 't', 'o'):
        Swap32Array(bytes, size);
        return;
    case FOURCC('F', 'o', 'S', 'i'):
    case FOURCC('O', 'f', 's', 't'):
    case FOURCC('c', 'u', 's', 't'):
        Swap16Array(bytes, size);
        return;
    case FOURCC('M', 'S', 'T', 'L'):
        Swap16Array(bytes, size < kMSTLConvertedSize ? size : kMSTLConvertedSize);
        return;
    case FOURCC('O', 'w', 'n', 'r'):
        Flip32At(bytes, size, 0);
        Flip32At(bytes, size, 144);
        Flip32At(bytes, size, 180);
        return;
    case FOURCC('S', 'O', 'M', 'M'):
        for (int32_t at = 0; at + kSummaryEntrySize <= size; at += kSummaryEntrySize) {
            Swap16(bytes + at);
            Swap32(bytes + at + 2);
            Swap16(bytes + at + 6);
            Swap32(bytes + at + 8);
        }
        return;
    case FOURCC('S', 'e', 'g', 's'):
        for (int32_t at = 0; at + kSegmentEntrySize <= size; at += kSegmentEntrySize) {
            Swap16(bytes + at);
            Swap32(bytes + at + 2);
            Swap16(bytes + at + 38);
        }
        return;
    case FOURCC('F', 'L', 's', 't'):
        FlipFileList(direction, bytes, size);
        return;
    default:
        DebugText("Res type not found");
        return;
    }
}

void FlipBackupHeader(void *data)
{
    unsigned char *bytes = static_cast<unsigned char *>(data);
    static const int16_t k32[] = {0, 12, 16, 20, 24, 28, 32, 40, 44, 258, 262, 266};
    static const int16_t k16[] = {10, 36, 38, 254, 256};
    for (int16_t offset : k32)
        Swap32(bytes + offset);
    for (int16_t offset : k16)
        Swap16(bytes + offset);
}
