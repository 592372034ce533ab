// Resource files: the data-plus-map format, a chain of open files with one current,
// fetch by type and id, and the per-file byte-order converter.
//
// Resources loaded from a file arrive in native order: the layer converts its own
// standard types itself (STR#: the 16-bit count; vers: the 16-bit region code at byte
// 4; 'STR ' and TEXT: bytes; the window parts add DITL, DLOG, WIND, MENU, PICT… with
// SetStandardResourceFlipper) and calls the converter registered for that file for
// every other type. Before a write, the layer converts a copy back the same way, so
// what stays in memory stays native.
//
// A resource handle stays owned by the layer until DetachResource or RemoveResource;
// ReleaseResource frees it (a change marked on it is kept for the next write), and so
// does closing its file. A file is read and checked whole at open; offsets, lengths
// and counts that reach past the end of the file or of their region, and lists that
// overlap, are refused (mapReadErr), never followed. Changes are written when the file
// is updated or closed, as a whole new file renamed over the old one, so a failed
// write leaves the old file as it was. A second resource with the type and id of one
// already in the file is refused (addResFailed).
#pragma once
#include "zp_types.h"

// direction non-zero: data is in file order, bring it to native; zero: the reverse.
typedef void (*ResourceFlipProc)(int16_t direction, OSType type, int32_t size, void *data);

int16_t CurResFile(void);
void UseResFile(int16_t ref);
OSErr ResError(void);

// Opens a resource file and makes it current, at the front of the chain; -1 on failure
// (status in ResError: fnfErr when it does not exist, mapReadErr when it is damaged).
// perm as for files; a file opened read-only refuses changes with wrPermErr. Opening a
// file that is already open gives its reference again and makes it current. perm may
// carry fsNoFollow (zp_files.h): a symbolic link in the file's place gives -1 and
// linkErr.
int16_t HOpenResFile(int16_t vref, int32_t dirID, ConstStringPtr name, int8_t perm);
int16_t OpenResFilePath(const char *path, int8_t perm);
void HCreateResFile(int16_t vref, int32_t dirID, ConstStringPtr name);  // empty map; status in ResError
void CreateResFilePath(const char *path);  // the same by platform path; dupFNErr when it exists
void CloseResFile(int16_t ref);    // writes pending changes, releases its resources
void UpdateResFile(int16_t ref);   // writes pending changes

// Fetch from the chain, front (current) to back.
Handle GetResource(OSType type, int16_t id);
// Fetch from the current file only.
Handle Get1Resource(OSType type, int16_t id);
int16_t Count1Resources(OSType type);
Handle Get1IndResource(OSType type, int16_t index);   // index from 1
int16_t CountResources(OSType type);
Handle GetIndResource(OSType type, int16_t index);

void ReleaseResource(Handle h);
void DetachResource(Handle h);     // the handle becomes the caller's
// Adds data (a handle the caller gives up) to the current file; marked changed.
void AddResource(Handle data, OSType type, int16_t id, ConstStringPtr name);
void ChangedResource(Handle h);
void WriteResource(Handle h);      // writes the resource's file now
void RemoveResource(Handle h);
// Type, id and name of a loaded resource.
void GetResInfo(Handle h, int16_t *id, OSType *type, unsigned char *name);
int16_t HomeResFile(Handle h);

// Converter hook for the resources of one file (nullptr removes it).
void SetResourceFlipper(int16_t ref, ResourceFlipProc proc);
// Makes a type one of the layer's standard types, converted by proc (nullptr: stored
// as bytes) in every file, never by a file's own converter. For the layer's parts
// that bring their own types (windows, dialogs, menus, pictures); call at start-up.
void SetStandardResourceFlipper(OSType type, ResourceFlipProc proc);

// STR# of the chain: string `index` (from 1) of list `id`; empty when absent.
void GetIndString(unsigned char *out, int16_t id, int16_t index);

// For build tools: writes a whole resource file at path from data already in file
// order (no conversion at all), replacing any file there in one step. noErr, an I/O
// status, or addResFailed when the contents do not fit the format or the same type
// and id come twice.
struct ResourceImageEntry {
    OSType type;
    int16_t id;
    uint8_t attrs;
    ConstStringPtr name;     // counted string; nullptr or empty: no name
    const void *data;
    int32_t size;
};
OSErr WriteResourceImage(const char *path, const ResourceImageEntry *entries, int32_t count);
