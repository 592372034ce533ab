// Byte order of the journal's headers, the tag test, and the low-level steps that
// read record headers, skip record data and rewrite the journal header.
#include "base/journal_format.h"

#include <string.h>

#include "zp_byteorder.h"
#include "zp_files.h"
#include "base/diagnostics.h"
#include "base/fileio.h"

void SwapHeaderlog(headerlog *h)
{
    // Nine plain 32-bit words; the FilePos64 halves are two of them each, high first,
    // so converting word by word keeps a 64-bit count in one piece.
    Swap32Array(h, (int32_t)sizeof(headerlog));
}

void SwapHeaderrec(headerrec *h)
{
    // Field by field through the bytes: the packed fields are not aligned, and kind and
    // its spare byte must stay as they are.
    unsigned char *b = reinterpret_cast<unsigned char *>(h);
    Swap32(b + offsetof(headerrec, tag));
    Swap32(b + offsetof(headerrec, stamp));
    Swap16(b + offsetof(headerrec, process));
    Swap16(b + offsetof(headerrec, user));
    Swap32(b + offsetof(headerrec, recnum));
    Swap16(b + offsetof(headerrec, tablenum));
    Swap32(b + offsetof(headerrec, datalen));
}

uint32_t ByteReverse32(uint32_t value)
{
    return (value >> 24) | ((value >> 8) & 0x0000FF00u) | ((value << 8) & 0x00FF0000u) | (value << 24);
}


OSErr ReadRecordHeader(int16_t ref, uint32_t position, headerrec *h)
{
    OSErr status = MySetFPos(ref, position);
    if (status == noErr)
        status = MyFSRead(ref, (int32_t)sizeof(headerrec), h);
    if (status != noErr) {
        // A short read at the end of the file may leave a partial header behind, tag
        // included; clear it so nobody can take it for a record.
        memset(h, 0, sizeof(headerrec));
        return status;
    }
    SwapHeaderrec(h);
    return noErr;
}

OSErr SkipRecordData(int16_t ref, uint32_t datalen)
{
    // The layer moves the mark by a signed 32-bit offset. A length of 2^31 or more would
    // turn into a move backwards and a walk that never ends, so it goes forward in two
    // steps; the first one already fails at the end of any file shorter than 2 GiB.
    if (datalen > (uint32_t)INT32_MAX) {
        OSErr status = SetFPos(ref, fsFromMark, INT32_MAX);
        if (status != noErr)
            return status;
        datalen -= (uint32_t)INT32_MAX;
    }
    return SetFPos(ref, fsFromMark, (int32_t)datalen);
}

OSErr WriteHeaderlog(int16_t ref, const headerlog *h)
{
    headerlog disk = *h;
    SwapHeaderlog(&disk);
    OSErr status = MySetFPos(ref, 0);
    if (status == noErr)
        status = MyFSWrite(ref, (int32_t)sizeof(headerlog), &disk);
    return status;
}
