// The module window's items and the geometry of its list, each under one name. The
// items are numbered as the window's two item lists (kWideModuleWindow and
// kModuleWindow, resources/windows.r) number them; every part of the module that
// addresses an item, a row of the list or the strip names it from here, and hands the
// same values to the layer's operator script (NameScriptTargets).
#pragma once
#include <stdint.h>

enum : int16_t {
    kItemOpenButton = 1,       // open, close, and the stop of the analysis
    kItemIntegrateButton = 2,  // integrate, and the stop of the integration and the export
    kItemListRows = 3,         // user item: the list's rows
    kItemEmblem = 4,           // picture kEmblemPict
    kItemDataLabel = 5,        // the labels of the three names (17, 18, 19)
    kItemStructLabel = 6,
    kItemLogLabel = 7,
    kItemSelectedLabel = 8,    // the label of the selected entry's number (22)
    kItemKindTitle = 9,        // the column titles of the kind and the table
    kItemTableTitle = 10,
    kItemToggleLabel = 11,     // the label of the list toggle (20)
    kItemProgressLabel = 12,   // 12 and 13 make the status row (ui/status_row.h)
    kItemProgressBar = 13,     // the bar of the integration and the export: no text, a frame
    kItemEntryCount = 14,      // the entries listed: "#" becomes their count
    kItemRecordTitle = 15,     // the column titles of the record number and the field values
    kItemValuesTitle = 16,
    kItemDataName = 17,        // the database's, the structure's and the journal's names
    kItemStructName = 18,
    kItemLogName = 19,
    kItemToggle = 20,          // the list toggle: kToggleHiddenPict or kToggleShownPict
    kItemHeaderBand = 21,      // user item: the list's header band
    kItemSelected = 22,        // the number of the selected entry
    kItemAnalysisLabel = 23,   // what the analysis is doing
    kItemAnalysisBar = 24,     // the analysis's progress bar
};

// The window's geometry, in its local coordinates.
enum : int16_t {
    kStripHeight = 15,         // the menu strip across the top: every item lies this much
                               // lower in the window than its item list says
    kWideScreenWidth = 640,    // screens from this wide get the wide template
    kListRowsTop = 145,        // the first row of the list; row r from kListRowsTop + 16r
    kListRowPitch = 16,
    kListRowHeight = 15,
    kListTextDrop = 12,        // a row's baseline below its top
    kHeaderRuleTop = 119,      // the header band's first rule: items below it are bold
    kHiddenListHeight = 119,   // the window's height with a journal open and the list hidden
};

// The integration's counter of entries ("12 of 189 entries"), on the status row right
// of the progress bar: its text's box and its baseline's lift above the box's bottom.
enum : int16_t {
    kCounterLeft = 370,
    kCounterTop = 100,
    kCounterRight = 515,
    kCounterBottom = 110,
    kCounterBaselineLift = 3,
};
