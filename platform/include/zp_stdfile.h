// The standard get-file and put-file dialogs.
//
// Both browse folders of the file system. The get-file dialog lists the folders and
// the files of the current folder whose type is in the type list (all files when the
// count is -1) and that the file filter does not hide, in natural order (a run of
// digits counts as the number it writes: shop.2 before shop.10); the put-file dialog
// asks for a name and, when the file exists, whether to replace it.
//
// A caller's template (DLOG/DITL dlgID) must hold these items, which the layer fills
// and handles; items after them are the caller's and go to its hook:
//   get-file: 1 open button, 2 cancel button, 3 user item: the file list,
//             4 static text: the folder, 5 editable text: a name or path to open,
//             6 push button: the enclosing folder
//   put-file: 1 save button, 2 cancel button, 3 static text: the prompt (^0 too),
//             4 static text: the folder, 5 editable text: the name
// A missing or smaller template gives the layer's own layout; a template is best made
// hidden (the layer shows it where it belongs). The hook is called with every item hit
// (and with -1 once before the first event) and returns the item to act on; a path
// typed into item 5 is opened like a click on its file.
//
// Both dialogs stand centred across the screen and a third of the way down, as alerts
// do; the `where` of the calls is not used (a place chosen for one screen size would
// leave a dialog in a corner of another). When a dialog goes away, the windows under it
// show again at once as they were (and get their update all the same).
//
// The question before an existing file is replaced is the caller's dialog
// kReplaceQuestionDialog when the resource chain holds one (item 1 replaces, item 2
// cancels, a text item with ^0 the file's name and ^1 its folder), else the layer's
// own; the transcript says `replace "FOLDER/NAME"` for it, and an operator script
// answers it as any dialog (zp_backend.h).
#pragma once
#include "zp_types.h"
#include "zp_uitypes.h"
#include "zp_dialogs.h"

enum : int16_t { kReplaceQuestionDialog = 10786 };

struct SFReply {
    bool good;          // the operator confirmed
    bool replacing;     // put-file: the file exists and is to be replaced
    OSType fType;
    int16_t vRefNum;    // the folder holding the file (zp_files.h volume reference)
    int16_t version;
    Str63 fName;
};

// What a file filter sees of a candidate file.
struct FileCatalogInfo {
    Str63 name;
    int16_t vRefNum;
    OSType fileType;
    OSType creator;
    uint16_t finderFlags;   // 0x4000: invisible (names that start with '.')
    bool isFolder;
    uint32_t length;
};
enum { kIsInvisible = 0x4000 };

typedef bool (*FileFilterProc)(const FileCatalogInfo *info);   // true: not listed
typedef int16_t (*DlgHookProc)(int16_t item, DialogPtr d);

// Type filter of the next standard-file dialog only: when that dialog's own count is
// -1, these types apply. showFolders: folders are listed; exact: when 0, files whose
// type cannot be known are listed too.
void SetNextFileTypes(int16_t showFolders, int16_t exact, int16_t count, const OSType *types);

// The get-file dialog. The reply names the chosen file in Windows-1252, 63 characters
// at most. A file of an offered type whose name cannot be handed back so (none exactly
// in Windows-1252, or 64 characters or more) is listed greyed; choosing it, or typing
// its name, says why in the folder line (item 4) and keeps the dialog open. filter
// sees only files that can be handed back.
void CustomGetFile(Point where, ConstStringPtr prompt, FileFilterProc filter, int16_t numTypes,
                   const OSType *types, DlgHookProc hook, SFReply *reply, int16_t dlgID,
                   ModalFilterProc modalFilter);
void SFGetFile(Point where, ConstStringPtr prompt, FileFilterProc filter, int16_t numTypes,
               const OSType *types, DlgHookProc hook, SFReply *reply);
void CustomPutFile(Point where, ConstStringPtr prompt, ConstStringPtr defaultName, DlgHookProc hook,
                   SFReply *reply, int16_t dlgID, ModalFilterProc modalFilter);
void SFPutFile(Point where, ConstStringPtr prompt, ConstStringPtr defaultName, DlgHookProc hook,
               SFReply *reply);

// Folder the next dialog starts in (0 = the current directory, the default).
void SetStandardFileFolder(int16_t vRefNum);

// The next get-file dialog only: it opens in the folder vRefNum names (0, or a folder
// no longer known: where it would open anyway) and, when its list there offers a file
// of the name given (a counted string in Windows-1252; nullptr or empty for none) that
// can be chosen, that file is selected and scrolled into view, so that Open (or
// Return) takes it. Put-file dialogs neither use nor clear it.
void SetNextFileSelection(int16_t vRefNum, ConstStringPtr name);
