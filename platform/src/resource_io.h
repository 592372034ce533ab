// Whole-file reads and crash-safe whole-file writes for resource files.
//
// A resource file is always rewritten whole: the new bytes go to a temporary file
// beside the old one, are flushed to the disk, and the temporary file is then renamed
// over the old one, so a failed or interrupted write leaves the old file as it was.
// Every read and every write chunk asks the fault injector first.
#pragma once
#include "zp_types.h"

#include <cstdint>
#include <vector>

// fnfErr when the file does not exist; mapReadErr when it is too long to be a
// resource file (over 4 GiB).
OSErr ResReadWholeFile(const char *path, std::vector<uint8_t> *out);
// Replaces the file at path (or creates it); the old file's permission bits and
// extended attributes (type and creator) are carried over.
OSErr ResReplaceFile(const char *path, const std::vector<uint8_t> &bytes);
// Creates the file at path with these bytes; dupFNErr when something exists there.
OSErr ResCreateFile(const char *path, const std::vector<uint8_t> &bytes);
// Same file (device and inode) test, for refusing to open one file twice.
bool ResFileIdentity(const char *path, uint64_t *device, uint64_t *inode);
// True when the file at path may be opened for writing.
bool ResFileWritable(const char *path);
