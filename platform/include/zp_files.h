// Files named by a counted string and a volume reference, opened by 16-bit reference,
// with a mark per open file.
//
// A volume reference names a folder: 0 is the current directory; others are handed
// out by VolumeForFolder (a folder chosen in a file dialog gets one). A name is one
// path component: empty names, names holding '/' or NUL, "." and ".." are refused
// with bdNamErr, so no name can reach a file outside its folder.
// Type and creator live in the extended attributes user.zy.type / user.zy.creator
// when the file system has them, and otherwise follow from the name's extension
// (.journal ZLOG, .zyib Zyib, .txt TEXT).
#pragma once
#include "zp_types.h"

enum { fsCurPerm = 0, fsRdPerm = 1, fsWrPerm = 2, fsRdWrPerm = 3 };
enum { fsFromStart = 1, fsFromLEOF = 2, fsFromMark = 3 };

// Opening for writing a file that is already open for writing fails with opWrErr.
OSErr HOpen(int16_t vref, int32_t dirID, ConstStringPtr name, int8_t perm, int16_t *ref);
OSErr FSOpen(ConstStringPtr name, int16_t vref, int16_t *ref);   // read and write when allowed, else read only
OSErr FSClose(int16_t ref);
// count in: bytes asked; out: bytes moved. A short read returns eofErr.
OSErr FSRead(int16_t ref, int32_t *count, void *buffer);
OSErr FSWrite(int16_t ref, int32_t *count, const void *buffer);
OSErr GetFPos(int16_t ref, uint32_t *position);
// mode fsFromStart, fsFromLEOF or fsFromMark; a position before 0 gives posErr, past
// the end of file eofErr (the mark then stands at the end).
OSErr SetFPos(int16_t ref, int16_t mode, int32_t offset);
OSErr GetEOF(int16_t ref, uint32_t *length);
OSErr SetEOF(int16_t ref, uint32_t length);

OSErr HCreate(int16_t vref, int32_t dirID, ConstStringPtr name, OSType creator, OSType type);  // dupFNErr when it exists
OSErr Create(ConstStringPtr name, int16_t vref, OSType creator, OSType type);
OSErr FSDelete(ConstStringPtr name, int16_t vref);
OSErr HDelete(int16_t vref, int32_t dirID, ConstStringPtr name);
OSErr Rename(ConstStringPtr oldName, int16_t vref, ConstStringPtr newName);  // dupFNErr when the new name exists
OSErr GetFileTypeCreator(ConstStringPtr name, int16_t vref, OSType *type, OSType *creator);
OSErr SetFileTypeCreator(ConstStringPtr name, int16_t vref, OSType type, OSType creator);

// What the layer knows of an open file.
struct FCBInfo {
    Str63 name;          // the file's name (at most 63 characters; longer names give bdNamErr)
    int16_t vref;        // volume reference of the folder that holds it
    int32_t parID;       // folder identifier within that volume (0: the volume's own folder)
    uint32_t eof;        // logical length
    uint32_t mark;
    int8_t perm;         // permission it was opened with
};
OSErr PBGetFCBInfo(int16_t ref, FCBInfo *info);

// Zero-terminated platform path of a file in a folder; bdNamErr when it does not fit.
OSErr BuildPath(int16_t vref, int32_t dirID, ConstStringPtr name, char *path, int32_t size);
OSErr PathOfFile(int16_t ref, char *path, int32_t size);

struct VolumeInfo {
    Str31 name;          // the folder's name
    uint32_t freeBytes;  // free space, capped at 0xFFFFFFFF
    uint32_t blockSize;
    uint64_t freeBytes64;
};
OSErr GetVolumeInfo(int16_t vref, VolumeInfo *info);

// A reference for a folder: 0 for the current directory, the same reference for the
// same folder, nsvErr-style 0x8000 (INT16_MIN) when the folder does not exist.
int16_t VolumeForFolder(const char *path);
// Platform path of a volume reference's folder; false for an unknown reference.
bool FolderOfVolume(int16_t vref, char *path, int32_t size);
void EjectVolume(int16_t vref);   // nothing to do on this platform

// Counted-string helpers for names coming from the platform side.
void CToCountedString(const char *text, unsigned char *out, int max);  // cuts to max (<=255)
