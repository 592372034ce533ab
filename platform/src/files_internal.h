// What the file, volume and file-type parts of the layer share: turning a folder
// reference and a counted name into a platform path, and errno into a status.
#pragma once
#include <string>

#include "zp_types.h"

// The folder that (vref, dirID) names, as an absolute platform path without a final
// '/' (except for the root). dirID 0 is the volume's own folder; any other dirID is
// itself a folder reference from VolumeForFolder and wins over vref.
// nsvErr for an unknown vref, dirNFErr for an unknown dirID.
OSErr ResolveFolder(int16_t vref, int32_t dirID, std::string *folder);

// The UTF-8 platform form of a counted Windows-1252 name; bdNamErr for a name that is
// empty, longer than 255, or not one path component.
OSErr NameToPlatform(ConstStringPtr name, std::string *out);

// folder + '/' + name, both already checked.
std::string JoinPath(const std::string &folder, const std::string &name);

// Full path of a named file; the status of the two steps above.
OSErr PathOfName(int16_t vref, int32_t dirID, ConstStringPtr name, std::string *path);

// A status for the errno of a failed system call.
OSErr StatusFromErrno(int err);

// Type and creator for a file just created (tolerates file systems without extended
// attributes).
void WriteTypeCreator(const std::string &path, OSType type, OSType creator);
// The type and creator of the file at a platform path, as GetFileTypeCreator gives them
// for a name, for files whose name the module could not pass.
void ReadTypeCreator(const std::string &path, OSType *type, OSType *creator);

// Whether a file of this (device, inode) is open in this process; used to refuse
// deleting a file that is open.
bool IsFileOpen(unsigned long long device, unsigned long long inode);
// Brings the names of open files up to date after a rename.
void RenameOpenFiles(unsigned long long device, unsigned long long inode, const std::string &oldPath,
                     ConstStringPtr newName, const std::string &newPath);
