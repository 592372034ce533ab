// Opening and closing a journal: the file choice, the restoration of a journal
// backup into the working journal, the analysis, the window's height and the command
// menu for each state; at the close, the integration history.
#include "ui/journal_commands.h"

#include "zp_backend.h"
#include "zp_controls.h"
#include "zp_dates.h"
#include "zp_files.h"
#include "zp_memory.h"
#include "zp_resources.h"
#include "zp_windows.h"
#include "base/diagnostics.h"
#include "base/fileio.h"
#include "base/strings.h"
#include "host/context.h"
#include "host/resource_ids.h"
#include "journal/analyse.h"
#include "backup/choose_file.h"
#include "backup/last_integration.h"
#include "backup/restore_journal.h"
#include "ui/alerts.h"
#include "ui/colours.h"
#include "ui/commands.h"
#include "ui/draw_helpers.h"
#include "ui/item_rect.h"
#include "ui/list_view.h"
#include "ui/module_window.h"
#include "ui/push_buttons.h"
#include "ui/status_row.h"
#include "ui/strip.h"
#include "ui/transcript_lines.h"

enum {
    kHistoryName = 1,
    kHistoryFirst = 10,
    kHistoryLast = 11,
    kHistoryTask = 29,
    kHistoryHeading = 30,
    kWorkFileName = 5,
    kMissingVolume = 63,
    kRestoredUpTo = 64,
    kRestoredNothing = 65,
    kIncompleteQuestion = 66,
};

MenuHandle ModuleCommandMenu(RestoreContext *ctx)
{
    if (ctx->striplist == 0)
        return 0;
    int16_t count = StripMenuCount(ctx->striplist);
    for (int16_t i = 0; i < count; i++) {
        MenuHandle m = StripMenuAt(ctx->striplist, i, nullptr);
        if (m != 0 && GetMenuID(m) == kCommandMenu)
            return m;
    }
    return 0;
}

static Rect ItemRect(RestoreContext *ctx, int16_t item)
{
    Rect r{0, 0, 0, 0};
    GetItemRect(kModuleWindow, &r, ctx->itemtable, item);
    return r;
}

// The window at height, its width kept, drawn again whole.
static void SetWindowHeight(RestoreContext *ctx, int16_t height)
{
    if (ctx->window == nullptr || height <= 0)
        return;
    Rect port;
    GetPortBounds(GetWindowPort(ctx->window), &port);
    SizeWindow(ctx->window, (int16_t)(port.right - port.left), height, true);
    SetPortWindowPort(ctx->window);
    GetPortBounds(GetWindowPort(ctx->window), &port);
    InvalRect(&port);
}

static int16_t CompactHeight(RestoreContext *ctx)
{
    return CompactWindowHeight(ctx);
}

static void DrawName(RestoreContext *ctx, int16_t item, ConstStringPtr name)
{
    Rect r = ItemRect(ctx, item);
    DrawClippedString(&r, name);
}

void ShowJournalCommandState(RestoreContext *ctx)
{
    bool open = ctx->journalopen;
    SetOpenButtonTitle(ctx, open ? kCloseTitle : kOpenTitle);
    MenuHandle menu = ModuleCommandMenu(ctx);
    if (menu != 0) {
        Str255 text;
        GetIndString(text, kButtonStrings, open ? kCloseTitle : kOpenTitle);
        SetMenuItemText(menu, kCmdOpenClose, text);
        for (int16_t item = kCmdToggleList; item <= kCmdExport; item++) {
            if (open)
                EnableItem(menu, item);
            else
                DisableItem(menu, item);
        }
    }
    // Without a journal the integrate button has nothing to do, and the compact window
    // may grow a row for the last integration's summary, where it must not show.
    ControlRef shown[2] = {ctx->scrollbar, ctx->integratebutton};
    for (ControlRef c : shown) {
        if (c == nullptr)
            continue;
        if (open)
            ShowControl(c);
        else
            HideControl(c);
    }
}


// The transcript says what the window now tells: how much the journal lists.
static void AnnounceEntryCount(RestoreContext *ctx)
{
    if (!TranscriptIsOpen())
        return;
    Str255 text;
    WindowItemText(ctx, kItemEntryCount, text);
    CompleteEntryCountText(ctx, text);
    char line[kQuotedTextRoom + 16] = "listed ";
    AppendQuoted(line, sizeof line, text);
    TranscriptLine(line);
}

// A journal restored without one of its volumes: before anything can be integrated
// the operator reads which continuation is missing and the moment of the last whole
// operation the restored part holds, and chooses between integrating that and giving
// it up. true: go on with it.
static bool AcceptIncompleteJournal(RestoreContext *ctx)
{
    Str255 text;
    Str255 part;
    GetIndString(text, kWindowStrings, kMissingVolume);
    NumToCountedString(ctx->volume, part);
    AppendCountedString(text, part);
    if (ctx->entrycount > 0) {
        uint32_t moment = OperationStamp(ctx, ctx->entrycount - 1);
        GetIndString(part, kWindowStrings, kRestoredUpTo);
        AppendCountedString(text, part);
        DateString(moment, part);
        AppendCountedString(text, part);
        AppendCountedString(text, reinterpret_cast<ConstStringPtr>("\x03 - "));
        TimeString(moment, true, part);
        AppendCountedString(text, part);
    } else {
        GetIndString(part, kWindowStrings, kRestoredNothing);
        AppendCountedString(text, part);
    }
    return AskQuestion(kWindowStrings, kIncompleteQuestion, text);
}

// The working file of a restoration the operator gave up.
static void DeleteWorkingFile(RestoreContext *ctx)
{
    Str255 name;
    GetIndString(name, kWindowStrings, kWorkFileName);
    CheckOSErr(FSDelete(name, 0), "FSDelete work file");
    ctx->restored = false;
}

void OpenJournal(RestoreContext *ctx)
{
    ctx->incomplete = false;
    FileKind kind = ChooseFile(ctx, kOfferBackups | kOfferJournals);
    if (ctx->window != nullptr)
        SetPortWindowPort(ctx->window);

    SetBackColour(kBackButtonFace);
    DrawWindowItems(ctx, kItemDataLabel, kItemValuesTitle);
    DrawName(ctx, kItemDataName, ctx->dataname);
    DrawName(ctx, kItemStructName, ctx->structname);
    if (ctx->window != nullptr)
        DrawControls(ctx->window);

    bool ok = kind != NoFile;
    if (kind == JournalBackup) {
        ok = RestoreJournal(ctx, 1);
        // A failed restoration may leave the working file open: nobody else would
        // close it, and a working file held open could not be restored into again.
        if (!ok && ctx->logref != 0) {
            FSClose(ctx->logref);
            ctx->logref = 0;
        }
        // The next-volume dialogs and the alerts came and went: the window draws
        // again in its own port, not in whichever the last dialog left current.
        if (ctx->window != nullptr)
            SetPortWindowPort(ctx->window);
    }
    if (ok) {
        DrawName(ctx, kItemLogName, ctx->logname);
        if (AnalyseJournal(ctx)) {
            ctx->journalopen = true;
            ctx->integsummary[0] = 0;   // the row shows this journal from now on
            ClearStatusSummary(ctx);    // nothing was done with it yet
            ctx->listshown = false;
            SetOpenButtonTitle(ctx, kCloseTitle);
            SetWindowHeight(ctx, kHiddenListHeight);
            SetListScrollRange(ctx);
            NameScriptTargets(ctx);
            DrawName(ctx, kItemLogName, ctx->logname);
            AnnounceEntryCount(ctx);
            TellJournalMoments(ctx);
            TellListState(ctx, true);
            if (kind == JournalBackup && ctx->incomplete && !AcceptIncompleteJournal(ctx)) {
                CloseJournal(ctx);
                DeleteWorkingFile(ctx);
                return;
            }
        } else {
            SetOpenButtonTitle(ctx, kOpenTitle);
            ctx->journalopen = false;
            if (ctx->logref != 0)
                FSClose(ctx->logref);
            ctx->logref = 0;
            ok = false;
            // Nothing restored is kept that no journal came of.
            if (kind == JournalBackup && ctx->restored)
                DeleteWorkingFile(ctx);
        }
    }
    if (!ok) {
        Rect r = ItemRect(ctx, kItemLogName);
        EraseRect(&r);
        SetWindowHeight(ctx, CompactHeight(ctx));
        if (ctx->integratebutton != nullptr)
            HiliteControl(ctx->integratebutton, kControlInactive);
    }
    ShowJournalCommandState(ctx);
}

static void HistoryLine(int16_t ref, int16_t index)
{
    Str255 s;
    GetIndString(s, kWindowStrings, index);
    WriteTextLine(s, ref, true);
}

static void HistoryMoment(int16_t ref, int16_t index, uint32_t moment)
{
    Str255 line;
    Str255 part;
    GetIndString(line, kWindowStrings, index);
    DateString(moment, part);
    AppendCountedString(line, part);
    AppendCountedString(line, reinterpret_cast<ConstStringPtr>("\x03 - "));
    TimeString(moment, true, part);
    AppendCountedString(line, part);
    WriteTextLine(line, ref, true);
}

// Appends the dates of the first and last operations integrated to the history file
// in the default folder, when the operator created that file.
static void AppendHistory(RestoreContext *ctx)
{
    uint32_t first = OperationStamp(ctx, ctx->integfirst);
    uint32_t last = OperationStamp(ctx, ctx->integlast);
    Str255 name;
    GetIndString(name, kFileStrings, kHistoryName);
    int16_t ref = 0;
    if (name[0] == 0)
        return;
    // The lines go only into a plain file of that name: a link there could lead
    // anywhere, and is refused.
    OSErr err = HOpen(0, 0, name, fsWrPerm | fsNoFollow, &ref);
    if (err != noErr) {
        RefusedLink(err, name);
        return;
    }
    if (SetFPos(ref, fsFromLEOF, 0) == noErr) {
        WriteTextLine(nullptr, ref, true);
        HistoryLine(ref, kHistoryHeading);
        HistoryLine(ref, kHistoryTask);
        HistoryMoment(ref, kHistoryFirst, first);
        HistoryMoment(ref, kHistoryLast, last);
        // Told as done once the finish ends: on the device by then.
        CheckOSErr(FlushFile(ref), "FlushFile history");
    }
    FSClose(ref);
}

void CloseJournal(RestoreContext *ctx)
{
    if (ctx->window != nullptr)
        SetPortWindowPort(ctx->window);
    if (ctx->structlists != 0) {
        DisposeHandle(ctx->structlists);
        ctx->structlists = 0;
    }
    if (ctx->shownfields != 0) {
        DisposeHandle(ctx->shownfields);
        ctx->shownfields = 0;
    }
    // integlast stops before integfirst when the first entry tried failed: nothing
    // was integrated, and nothing is written.
    if (ctx->integlast > ctx->integfirst)
        AppendHistory(ctx);
    ctx->integfirst = 0;
    ctx->integlast = 0;
    ClearStatusSummary(ctx);
    DisposeOperationIndex(ctx);
    SetBackColour(kBackButtonFace);

    ctx->journalopen = false;
    if (ctx->logref != 0)
        FSClose(ctx->logref);
    ctx->logref = 0;

    SetOpenButtonTitle(ctx, kOpenTitle);
    if (ctx->scrollbar != nullptr)
        SetControlMaximum(ctx->scrollbar, 0);
    SetWindowHeight(ctx, CompactHeight(ctx));

    ctx->listshown = false;
    if (ctx->entrycount != 0) {
        Rect toggle = ItemRect(ctx, kItemToggle);
        DrawModulePicture(GetPicture(kToggleHiddenPict), &toggle);
    }
    Rect log = ItemRect(ctx, kItemLogName);
    EraseRect(&log);
    // The index is gone: nothing may count on its entries any more.
    ctx->entrycount = 0;
    ctx->selection = -1;
    ctx->toprow = 0;

    MenuHandle menu = ModuleCommandMenu(ctx);
    if (menu != 0) {
        Str255 text;
        GetIndString(text, kButtonStrings, kShowListTitle);
        SetMenuItemText(menu, kCmdToggleList, text);
    }
    ShowJournalCommandState(ctx);
}
