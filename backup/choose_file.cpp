// Choosing a journal or a journal backup in the get-file dialog, recognising it by its
// file type and opening it.
#include "backup/choose_file.h"

#include <stdio.h>
#include <string.h>

#include "zp_backend.h"
#include "zp_dialogs.h"
#include "zp_files.h"
#include "zp_resources.h"
#include "zp_text.h"
#include "base/diagnostics.h"
#include "base/strings.h"
#include "host/resource_ids.h"
#include "ui/alerts.h"

enum {
    kVolumePrompt = 3,    // followed by the volume counter
    kOpenPrompt = 4,
    kOpenFailedAlert = 8,
    kAlreadyOpenAlert = 21,
    kDialogTop = 100,
    kDialogLeft = 100,
};

static const unsigned char kEmpty[1] = {0};

static FileKind KindOfType(OSType type)
{
    if (type == kBackupType)
        return JournalBackup;
    if (type == kJournalType)
        return PlainJournal;
    return NoFile;
}

bool HideInvisibleFilter(const FileCatalogInfo *info)
{
    return (info->finderFlags & kIsInvisible) != 0;
}

int16_t GetFileHook(int16_t item, DialogPtr dialog)
{
    (void)dialog;
    return item;
}

// The transcript of a headless run names the dialog with the prompt the operator read
// (an operator script's standing answers read the same line, with or without one).
static void AnnounceGetFile(ConstStringPtr prompt)
{
    unsigned char utf8[3 * 255 + 1];
    int32_t n = ConvertText(prompt + 1, prompt[0], utf8, (int32_t)sizeof utf8 - 1, kTextToFile);
    if (n < 0)
        n = 0;
    for (int32_t i = 0; i < n; i++) {
        if (utf8[i] == '"')
            utf8[i] = '\'';
    }
    utf8[n] = 0;
    char line[32 + sizeof utf8];
    snprintf(line, sizeof line, "getfile %d \"%s\"", kGetFileDialog, reinterpret_cast<const char *>(utf8));
    TranscriptAnnounceDialog(line);
}

void GetFileDialog(ConstStringPtr prompt, int16_t typeCount, const OSType *types, FileFilterProc filter,
                   SFReply *reply)
{
    // The template shows the prompt through ^0; the layer's own prompt argument stays
    // empty so it does not put anything over it.
    ParamText(prompt, kEmpty, kEmpty, kEmpty);
    AnnounceGetFile(prompt);
    Point where;
    where.v = kDialogTop;
    where.h = kDialogLeft;
    CustomGetFile(where, kEmpty, filter != nullptr ? filter : HideInvisibleFilter, typeCount, types, GetFileHook,
                  reply, kGetFileDialog, nullptr);
    ParamText(kEmpty, kEmpty, kEmpty, kEmpty);
}

FileKind OpenChosenFile(RestoreContext *ctx, const SFReply *reply)
{
    ConstStringPtr name = reply->fName;
    OSType type = 0;
    OSType creator = 0;
    FileKind kind = NoFile;
    if (GetFileTypeCreator(name, reply->vRefNum, &type, &creator) == noErr)
        kind = KindOfType(type);
    // The reply holds up to 63 characters, logname 31. A journal's logname is what it
    // is handed back to the engine and renamed by, so a cut name would name some other
    // file: such a journal is refused before anything is opened, and the operator
    // reads its whole name. An archive file's name is never used again (the journal
    // restored from it takes the name its header holds), so any name the dialog can
    // offer is taken for a backup; logname is left empty when it cannot hold it.
    bool fits = name[0] <= (int)sizeof ctx->logname - 1;
    if (!fits && kind != JournalBackup) {
        ShowAlert(kAlertStrings, kOpenFailedAlert, name);
        return NoFile;
    }

    int16_t ref = 0;
    OSErr status = FSOpen(name, reply->vRefNum, &ref);
    CheckOSErr(status, "FSOpen");
    if (status != noErr) {
        ShowAlert(kAlertStrings, status == opWrErr ? kAlreadyOpenAlert : kOpenFailedAlert, name);
        return NoFile;
    }
    if (kind == NoFile) {
        // Neither a journal nor a backup (its type changed since the dialog listed it,
        // or could not be read): nobody would ever close it, so it must not stay open.
        FSClose(ref);
        ShowAlert(kAlertStrings, kOpenFailedAlert, name);
        return NoFile;
    }
    ctx->filevol = reply->vRefNum;
    if (fits)
        CopyNameToField(name, ctx->logname, sizeof ctx->logname);
    else
        ctx->logname[0] = 0;
    if (kind == JournalBackup)
        ctx->archiveref = ref;
    else
        ctx->logref = ref;
    return kind;
}

FileKind ChooseFile(RestoreContext *ctx, int16_t flags)
{
    ctx->archiveref = 0;
    OSType types[2];
    int16_t count = 0;
    if (flags & kOfferJournals)
        types[count++] = kJournalType;
    if (flags & kOfferBackups)
        types[count++] = kBackupType;
    // An empty type list would make the layer list every file.
    if (count == 0)
        return NoFile;
    SetNextFileTypes(1, 1, count, types);

    Str255 prompt;
    if (flags & kOfferJournals) {
        GetIndString(prompt, kWindowStrings, kOpenPrompt);
    } else {
        GetIndString(prompt, kWindowStrings, kVolumePrompt);
        unsigned char number[16];
        NumToCountedString(ctx->volume, number);
        AppendCountedString(prompt, number);
    }

    SFReply reply;
    GetFileDialog(prompt, count, types, nullptr, &reply);
    if (!reply.good)
        return NoFile;
    return OpenChosenFile(ctx, &reply);
}
