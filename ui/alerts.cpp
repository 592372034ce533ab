// The alerts, questions, modal messages and about box of the module, and the standard
// menu commands.
#include "ui/alerts.h"

#include <stdio.h>
#include <string.h>

#include "zp_backend.h"
#include "zp_dialogs.h"
#include "zp_memory.h"
#include "zp_menus.h"
#include "zp_quickdraw.h"
#include "zp_resources.h"
#include "zp_text.h"
#include "zp_windows.h"
#include "base/placement.h"
#include "base/strings.h"
#include "host/resource_ids.h"
#include "ui/draw_helpers.h"
#include "ui/module_window.h"

enum {
    kExplanationItem = 5,
    kDefaultItem = 1,
    kSecondItem = 2,
    kOutlineInset = -4,
    kOutlineOval = 10,
    kOutlinePen = 3,
    kVersionShortOffset = 6,
    kLinkRefusedAlert = 30,
};

Str255 alertexplanation;

static AlertObserverProc gAlertObserver = nullptr;
static void *gAlertObserverUser = nullptr;

void SetAlertObserver(AlertObserverProc proc, void *user)
{
    gAlertObserver = proc;
    gAlertObserverUser = user;
}

static const unsigned char kEmpty[1] = {0};

bool AppendQuoted(char *line, size_t room, ConstStringPtr text)
{
    unsigned char utf8[kQuotedTextRoom];
    int32_t n = ConvertText(text + 1, text[0], utf8 + 1, (int32_t)sizeof utf8 - 2, kTextToFile);
    if (n < 0)
        n = 0;
    for (int32_t i = 1; i <= n; i++) {
        if (utf8[i] == '"')
            utf8[i] = '\'';
    }
    utf8[0] = '"';
    utf8[n + 1] = '"';
    size_t quoted = (size_t)n + 2;
    size_t used = strnlen(line, room);
    if (used >= room || room - used <= quoted)
        return false;
    memcpy(line + used, utf8, quoted);
    line[used + quoted] = 0;
    return true;
}

// The default-button outline around item 1.
static void OutlineDefaultItem(DialogPtr d)
{
    int16_t type;
    void *handle;
    Rect box;
    GetDialogItem(d, kDefaultItem, &type, &handle, &box);
    if (EmptyRect(&box))
        return;
    InsetRect(&box, kOutlineInset, kOutlineInset);
    PenSize(kOutlinePen, kOutlinePen);
    FrameRoundRect(&box, kOutlineOval, kOutlineOval);
    PenNormal();
}

// Draws the dialog now, outline included: the drawing stands for the update the new
// window asked for, so the modal loop does not draw it over again without the outline.
static void DrawAtOnce(DialogPtr d)
{
    BeginUpdate(d);
    DrawDialog(d);
    EndUpdate(d);
    OutlineDefaultItem(d);
}

// Creates dialog id in front, drawn with the module's procedures; nullptr when the
// dialog is missing from the resource file. line (or nullptr) stands for the dialog
// in a transcript, said only when there is a dialog to stand for.
static DialogPtr OpenModuleDialog(int16_t id, const char *line)
{
    if (GetResource(FOURCC('D', 'L', 'O', 'G'), id) == 0)
        return nullptr;
    // Said also without a transcript: an operator script's standing answers read it.
    if (line != nullptr)
        TranscriptAnnounceDialog(line);
    // Templates give a size; the place is the middle of whatever screen this is.
    CentreDialogTemplate(id);
    DialogPtr d = GetNewDialog(id, nullptr, kFrontMost);
    if (d == nullptr)
        return nullptr;
    SetPortWindowPort(d);
    SetPortProcs(GetWindowPort(d), &DrawingProcs);
    return d;
}

// Runs the modal loop until one of the items from 1 to lastAnswer is hit; 0 when the
// loop could not run (the dialog is not the front window any more).
static int16_t RunModal(int16_t lastAnswer)
{
    for (;;) {
        int16_t hit = 0;
        ModalDialog(nullptr, &hit);
        if (hit == 0)
            return 0;
        if (hit >= kDefaultItem && hit <= lastAnswer)
            return hit;
    }
}

void ShowAlert(int16_t list, int16_t index, ConstStringPtr text)
{
    if (gAlertObserver != nullptr) {
        gAlertObserver(list, index, text, gAlertObserverUser);
        return;
    }
    GrafPtr saved;
    GetPort(&saved);
    Str255 message;
    GetIndString(message, list, index);
    GetIndString(alertexplanation, (int16_t)(list + kExplanationOffset), index);
    unsigned char number[16];
    NumToCountedString(index + kAlertNumberBase, number);
    ParamText(message, text != nullptr ? text : kEmpty, alertexplanation, number);

    // The line says all the dialog shows: message, text and explanation.
    char line[3 * (kQuotedTextRoom + 1) + 64];
    snprintf(line, sizeof line, "alert %d/%d %d ", list, index, index + kAlertNumberBase);
    AppendQuoted(line, sizeof line, message);
    strncat(line, " ", sizeof line - strlen(line) - 1);
    AppendQuoted(line, sizeof line, text != nullptr ? text : kEmpty);
    strncat(line, " ", sizeof line - strlen(line) - 1);
    AppendQuoted(line, sizeof line, alertexplanation);
    DialogPtr d = OpenModuleDialog(kAlertDialog, line);
    if (d == nullptr) {
        SetPort(saved);
        return;
    }
    int16_t type;
    void *handle;
    Rect box;
    GetDialogItem(d, kExplanationItem, &type, &handle, &box);
    SetDialogItem(d, kExplanationItem, type, reinterpret_cast<void *>(&DrawAlertExplanation), &box);
    DrawAtOnce(d);
    RunModal(kDefaultItem);
    DisposeDialog(d);
    SetPort(saved);
}

bool RefusedLink(OSErr status, ConstStringPtr name)
{
    if (status != linkErr)
        return false;
    ShowAlert(kAlertStrings, kLinkRefusedAlert, name);
    return true;
}

bool AskQuestion(int16_t list, int16_t index, ConstStringPtr text)
{
    GrafPtr saved;
    GetPort(&saved);
    Str255 message;
    GetIndString(message, list, index);
    ParamText(message, text != nullptr ? text : kEmpty, kEmpty, kEmpty);
    char line[2 * (kQuotedTextRoom + 1) + 64];
    snprintf(line, sizeof line, "question %d/%d ", list, index);
    AppendQuoted(line, sizeof line, message);
    if (text != nullptr) {
        strncat(line, " ", sizeof line - strlen(line) - 1);
        AppendQuoted(line, sizeof line, text);
    }
    DialogPtr d = OpenModuleDialog(kQuestionDialog, line);
    if (d == nullptr) {
        SetPort(saved);
        return false;
    }
    DrawAtOnce(d);
    int16_t hit = RunModal(kSecondItem);
    DisposeDialog(d);
    SetPort(saved);
    return hit == kDefaultItem;
}

void ShowModalMessageSaying(int16_t id, const char *line)
{
    GrafPtr saved;
    GetPort(&saved);
    DialogPtr d = OpenModuleDialog(id, line);
    if (d == nullptr) {
        SetPort(saved);
        return;
    }
    DrawAtOnce(d);
    RunModal(kDefaultItem);
    DisposeDialog(d);
    SetPort(saved);
}

void ShowModalMessage(int16_t id)
{
    ShowModalMessageSaying(id, nullptr);
}

void ShowAboutBox(int16_t versionId)
{
    Str255 version;
    version[0] = 0;
    Handle vers = GetResource(FOURCC('v', 'e', 'r', 's'), versionId);
    if (vers != 0) {
        int32_t size = GetHandleSize(vers);
        const unsigned char *d = static_cast<const unsigned char *>(HDeref(vers));
        // The short version is read only as far as the resource holds it.
        if (d != nullptr && size > kVersionShortOffset && kVersionShortOffset + 1 + d[kVersionShortOffset] <= size)
            memcpy(version, d + kVersionShortOffset, (size_t)d[kVersionShortOffset] + 1);
    }
    Str255 p1;
    Str255 p2;
    GetParamText(1, p1);
    GetParamText(2, p2);
    ParamText(version, p1, p2, kEmpty);
    char line[kQuotedTextRoom + 64];
    snprintf(line, sizeof line, "dialog %d about ", kAboutDialog);
    AppendQuoted(line, sizeof line, version);
    ShowModalMessageSaying(kAboutDialog, line);
    ParamText(kEmpty, kEmpty, kEmpty, kEmpty);
}

bool HandleStandardMenus(int32_t choice)
{
    int16_t menu = (int16_t)(choice >> 16);
    int16_t item = (int16_t)(choice & 0xFFFF);
    bool handled = true;
    if (menu == kAppleMenu && item == 1) {
        // The system's own first item: nothing of ours to show.
    } else if ((menu == kAboutMenuAlias || menu == kAboutMenu) && item == 1) {
        ShowAboutBox(kModuleVersion);
    } else if (menu == kAppleMenu || menu == kAboutMenuAlias || menu == kAboutMenu) {
        Str255 name;
        name[0] = 0;
        MenuHandle m = GetMenuHandle(menu);
        if (m != 0)
            GetMenuItemText(m, item, name);
        OpenDeskAcc(name);
    } else if (menu == kEditMenuAlias) {
        SystemEdit((int16_t)(item - 1));
    } else {
        handled = false;
    }
    HiliteMenu(0);
    return handled;
}

void DrawAlertExplanation(DialogPtr dialog, int16_t item)
{
    GrafPtr saved;
    GetPort(&saved);
    SetPortWindowPort(dialog);
    int16_t type;
    void *handle;
    Rect box;
    GetDialogItem(dialog, item, &type, &handle, &box);
    TextFont(DefaultFontFamily());
    SetMappedTextSize(9);
    TETextBox(alertexplanation + 1, alertexplanation[0], &box, teFlushLeft);
    TextFont(kSystemFont);
    SetMappedTextSize(12);
    SetPort(saved);
}
