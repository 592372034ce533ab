// The ids of the resources the module reads, each under one name: its own (Restore.rsrc,
// compiled from resources/, in the order of the table in resources/README.md), the
// engine's, and the menus a choice may name. One id serves resources of several types
// (10830 is a string list, the window template, the column table and the version): each
// use has its own name, so that code says which resource it means.
#pragma once
#include <stdint.h>

enum : int16_t {
    // ---- String lists (STR#; strings.r, alerts.r) -----------------------------------
    kFileStrings = 10782,          // the history file's name, the area label, " KB", " MB"
    kWindowStrings = 10830,        // prompts, file names, labels, kinds, questions, report lines
    kButtonStrings = 10832,        // titles of the two push buttons and of command menu items
    kAlertStrings = 10831,         // alert messages, shown with the number index + 200
    kExplanationStrings = 10931,   // what the operator can do, by the same index

    // ---- Layout (layout.r) ------------------------------------------------------------
    kColumnTable = 10830,          // Ofst: the list's column positions, usercol to minwidth
    kStripLayout = 10780,          // MSTL: the menu strip's metrics
    kModuleVersion = 10830,        // vers: what the about box shows

    // ---- Window and dialog templates (DLOG and DITL; windows.r, dialogs.r) ------------
    kWideModuleWindow = 10930,     // the module window on screens of 640 pixels and more
    kModuleWindow = 10830,         // on narrower ones; also the id its items are looked up by
    kAboutDialog = 10780,          // ^0 the short version
    kAlertDialog = 10782,          // ^0 message, ^1 text, item 5 the explanation, ^3 the number
    kQuestionDialog = 10785,       // items 1 yes, 2 no
    kCannotStartDialog = 10833,    // ^0 why the module does not start
    kGoToDateDialog = 10831,
    kGetFileDialog = 10783,        // the open dialog: the layer's items 1-6, 7 the prompt
    kReplaceDialog = 10786,        // the layer's question before its save dialog replaces a file

    // ---- Menus (MENU, MDEF; menus.r) --------------------------------------------------
    kAboutMenu = 10880,            // the strip's first menu: item 1 the about box
    kCommandMenu = 10931,          // the strip's second menu: the module's commands
    kStripMenuDef = 256,           // MDEF: the strip writes its text size and font into it

    // ---- Patterns and pictures (PAT#, PICT; patterns.r, pictures.r) -------------------
    kListPatterns = 256,           // 1 solid, 2 grey
    kToggleHiddenPict = 10831,     // the list toggle while the list is hidden
    kToggleShownPict = 10832,      // and while it is shown
    kEmblemPict = 10834,           // item 4
    kColourIconBase = 10835,       // + kind: the row icons of kinds 1, 2, 3, 5, 6
    kMonoIconBase = 10935,         // + kind: the same in 1 bit

    // ---- Menus a choice may name besides the strip's own ---------------------------
    kAppleMenu = 1,                // the system's menu: desk accessories
    kAboutMenuAlias = 10780,       // answered as kAboutMenu
    kEditMenuAlias = 10782,        // the edit commands, handed to the system
    kCommandMenuAlias = 10831,     // answered as kCommandMenu

    // ---- The engine's resources ---------------------------------------------------------
    kEngineCache = 4371,           // Cach: the allowance of memory estimates, at offset 6
    kEngineCacheFallback = 512,    // the same, read when kEngineCache is missing
};

enum : int16_t {
    // The wide window's template and item list: the narrow one's id plus this.
    kWideTemplateOffset = kWideModuleWindow - kModuleWindow,
    // The explanations of an alert list: its id plus this.
    kExplanationOffset = kExplanationStrings - kAlertStrings,
};

// Templates shown in the frame of a dialog rather than of a document window: the
// ids of the dialogs that had it, none of which this module's file holds.
inline constexpr int16_t kDialogFrameTemplates[] = {10784, 10807, 10817};
