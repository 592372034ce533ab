// Reading and writing open files, and the lines of text files.
#include "backup/fileio.h"

#include "zp_files.h"
#include "zp_text.h"
#include "host/diagnostics.h"

OSErr MySetFPos(int16_t ref, uint32_t offset)
{
    OSErr err = SetFPos(ref, fsFromStart, static_cast<int32_t>(offset));
    CheckOSErr(err, "SetFPos");
    return err;
}

// The status is the caller's sole sign of a short read: FSRead puts the number of bytes moved in
// the local copy, which is dropped on return.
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

// Null text writes no characters but still gets its line end when newline is set; with newline
// false the file is not touched and the result is noErr.
OSErr WriteTextLine(ConstStringPtr text, int16_t ref, bool newline)
{
    OSErr err = noErr;
    if (text != nullptr) {
        // A conversion may take three bytes for one, and must never be cut.
        unsigned char converted[3 * 255];
        int32_t length = ConvertText(text + 1, text[0], converted, sizeof converted, kTextToFile);
        // Leaving before the first write keeps a failed conversion from putting part of a line in
        // the file.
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
