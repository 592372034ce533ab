// Files named by a counted string and a volume reference, opened by 16-bit reference,
// with a mark per open file.
//
// A volume reference names a folder: 0 is the default folder (the current directory
// unless SetDefaultFolder named another); others are handed out by VolumeForFolder (a folder chosen in a file dialog gets one), from -101
// downwards. A dirID of 0 is the volume's own folder; a non-zero dirID is itself such a
// folder reference and then wins over vref (dirNFErr when unknown). A name is one
// path component: empty names, names holding '/' or NUL, "." and ".." are refused
// with bdNamErr, so no name can reach a file outside its folder.
// Type and creator live in the extended attributes user.zy.type / user.zy.creator
// when the file system has them, and otherwise follow from the name's extension
// (.journal ZLOG, .zyib Zyib, .txt TEXT, .rsrc rsrc, any case; else '????'; the
// creator is then '????'). Names are Windows-1252 bytes, stored as UTF-8 on disk.
// Positions are 32-bit: a file can be read and written up to 4 GiB.
#pragma once
#include "zp_types.h"

enum { fsCurPerm = 0, fsRdPerm = 1, fsWrPerm = 2, fsRdWrPerm = 3 };
// Or'ed into the permission of HOpen (and HOpenResFile, zp_resources.h): a symbolic
// link in the file's place is not followed, and the open fails with linkErr. For files
// a program creates or appends to in a folder others can write to, so that a link put
// there cannot send the program's writes to some other file.
enum { fsNoFollow = 0x40 };
enum { fsFromStart = 1, fsFromLEOF = 2, fsFromMark = 3 };

// Opening for writing a file that is already open for writing (under any name, in
// this process or by another writer of this layer) fails with opWrErr; read-only opens
// are always allowed. fsCurPerm opens for reading and writing when the file allows it,
// else read only. References count from 1. Writing through a read-only reference
// gives wrPermErr; a name that is a folder or device gives fnfErr. perm may carry
// fsNoFollow (PBGetFCBInfo reports the permission without it).
OSErr HOpen(int16_t vref, int32_t dirID, ConstStringPtr name, int8_t perm, int16_t *ref);
OSErr FSOpen(ConstStringPtr name, int16_t vref, int16_t *ref);   // read and write when allowed, else read only
OSErr FSClose(int16_t ref);
// For writers that keep a file open outside this layer (the engine's journal writer):
// takes the same writer lock on a platform descriptor open for writing, held until it
// is closed; false when another writer holds the file. With it, the layer's opens for
// writing of that file give opWrErr.
bool ClaimWriterLock(int fd);
// count in: bytes asked; out: bytes moved. A short read returns eofErr.
OSErr FSRead(int16_t ref, int32_t *count, void *buffer);
OSErr FSWrite(int16_t ref, int32_t *count, const void *buffer);
OSErr GetFPos(int16_t ref, uint32_t *position);
// mode fsFromStart, fsFromLEOF or fsFromMark; a position before 0 gives posErr, past
// the end of file eofErr (the mark then stands at the end).
OSErr SetFPos(int16_t ref, int16_t mode, int32_t offset);
OSErr GetEOF(int16_t ref, uint32_t *length);
// Also gives back any room reserved beyond the new length.
OSErr SetEOF(int16_t ref, uint32_t length);
// Reserves room on the volume for the file to grow to `length` bytes, without
// changing its length: writes up to there cannot then run out of room, and cost the
// file system less than writes that must find room as they go. For a writer that
// knows how much it will write. dskFulErr when the volume has not that room (nothing
// more is reserved then); noErr, reserving nothing, on a file system that cannot
// reserve room. wrPermErr through a read-only reference. Counts as a write for
// fault injection (zp_fault.h).
OSErr ReserveFileSpace(int16_t ref, uint32_t length);
// Returns once everything written to the file (its bytes and its length) is on the
// device, so that a power cut keeps it: what is to be named or handed on as whole is
// flushed first. Also through a read-only reference. ioErr (or the system's status)
// when the device did not take it; not a write for fault injection.
OSErr FlushFile(int16_t ref);

OSErr HCreate(int16_t vref, int32_t dirID, ConstStringPtr name, OSType creator, OSType type);  // dupFNErr when it exists
OSErr Create(ConstStringPtr name, int16_t vref, OSType creator, OSType type);
OSErr FSDelete(ConstStringPtr name, int16_t vref);   // fBsyErr while the file is open
OSErr HDelete(int16_t vref, int32_t dirID, ConstStringPtr name);
// dupFNErr when the new name exists; open references follow the file to its new name.
// noErr once the new name is on the device (the folder is synced), so that a power cut
// leaves the new name and not the old; ioErr when the name changed but the folder
// could not be synced. The file's own bytes are the caller's to flush first.
OSErr Rename(ConstStringPtr oldName, int16_t vref, ConstStringPtr newName);
// Whether anything has the name in the folder: a file, a folder or a link (also one
// that leads nowhere), that is, whatever Rename and HCreate would refuse to replace.
// noErr when something has it, fnfErr when nothing does; bdNamErr, nsvErr and
// dirNFErr as for the other calls, and the status of any other failure to look.
OSErr HNameInUse(int16_t vref, int32_t dirID, ConstStringPtr name);
OSErr GetFileTypeCreator(ConstStringPtr name, int16_t vref, OSType *type, OSType *creator);
OSErr SetFileTypeCreator(ConstStringPtr name, int16_t vref, OSType type, OSType creator);
// Tests: act as a file system without extended attributes (types then follow names).
void SetTypeAttributesEnabled(bool on);

// What the layer knows of an open file.
struct FCBInfo {
    Str63 name;          // the file's name (at most 63 characters; longer names give bdNamErr)
    int16_t vref;        // volume reference of the folder that holds it
    int32_t parID;       // folder identifier within that volume (0: the volume's own folder)
    uint32_t eof;        // logical length
    uint32_t mark;
    int8_t perm;         // permission in effect (fsCurPerm reports what it became)
};
OSErr PBGetFCBInfo(int16_t ref, FCBInfo *info);

// Zero-terminated absolute platform path of a file in a folder (of the folder itself
// for an empty name); bdNamErr when it does not fit.
OSErr BuildPath(int16_t vref, int32_t dirID, ConstStringPtr name, char *path, int32_t size);
OSErr PathOfFile(int16_t ref, char *path, int32_t size);

struct VolumeInfo {
    Str31 name;          // the folder's name
    uint32_t freeBytes;  // free space, capped at 0xFFFFFFFF
    uint32_t blockSize;
    uint64_t freeBytes64;
};
OSErr GetVolumeInfo(int16_t vref, VolumeInfo *info);

// A reference for a folder: 0 for the default folder, the same reference for the
// same folder, nsvErr-style 0x8000 (INT16_MIN) when the folder does not exist.
int16_t VolumeForFolder(const char *path);
// Makes the folder at path (an existing folder; a relative path is taken from the
// current directory now) the default folder, volume reference 0, for the rest of the
// process or until the next call; nullptr makes it the current directory again, looked
// up afresh each time. A program sets it before anything uses volume 0; references
// already handed out keep naming the folders they named. false, with nothing changed,
// when path is no folder.
bool SetDefaultFolder(const char *path);
// Platform path of a volume reference's folder; false for an unknown reference.
bool FolderOfVolume(int16_t vref, char *path, int32_t size);
void EjectVolume(int16_t vref);   // nothing to do on this platform

// Counted-string helpers for names coming from the platform side.
// A UTF-8 platform text as a Windows-1252 counted string, cut to max (<=255) bytes.
void CToCountedString(const char *text, unsigned char *out, int max);
