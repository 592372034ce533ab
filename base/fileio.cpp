// Reading and writing open files, and the lines of text files.
#include "base/fileio.h"

#include <stdint.h>

#include "zp_files.h"
#include "zp_text.h"
#include "base/diagnostics.h"

OSErr MySetFPos(int16_t ref, uint32_t offset)
{
    // Journal positions run to 4 GiB, but the layer moves the mark by a signed 32-bit
    // offset: a position of 2 GiB or more would come out negative. It is reached in
    // steps of at most 2^31 - 1, the later ones from the mark; a file too short for a
    // step fails it and the mark stays at the file's end.
    const uint32_t step = static_cast<uint32_t>(INT32_MAX);
    uint32_t move = offset < step ? offset : step;
    OSErr err = SetFPos(ref, fsFromStart, static_cast<int32_t>(move));
    uint32_t left = offset - move;
    while (err == noErr && left > 0) {
        move = left < step ? left : step;
        err = SetFPos(ref, fsFromMark, static_cast<int32_t>(move));
        left -= move;
    }
    CheckOSErr(err, "SetFPos");
    return err;
}

OSErr MyFSRead(int16_t ref, int32_t count, void *buffer)
{
    int32_t moved = count;
    OSErr err = FSRead(ref, &moved, buffer);
    CheckOSErr(err, "FSRead");
    return err;
}

OSErr MyFSWrite(int16_t ref, int32_t count, const void *buffer)
{
    int32_t moved = count;
    OSErr err = FSWrite(ref, &moved, buffer);
    CheckOSErr(err, "FSWrite");
    return err;
}

OSErr WriteTextLine(ConstStringPtr text, int16_t ref, bool newline)
{
    OSErr err = noErr;
    if (text != nullptr) {
        // A conversion may take three bytes for one, and must never be cut.
        unsigned char converted[3 * 255];
        int32_t length = ConvertText(text + 1, text[0], converted, sizeof converted, kTextToFile);
        if (length < 0)
            return paramErr;
        if (length > 0) {
            err = FSWrite(ref, &length, converted);
            if (err != noErr)
                return err;
        }
    }
    if (newline) {
        static const unsigned char kLineEnd[2] = {0x0D, 0x0A};
        int32_t length = 2;
        err = FSWrite(ref, &length, kLineEnd);
    }
    return err;
}
