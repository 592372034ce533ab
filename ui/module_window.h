// The module window: built from its template, run by the event loop until the
// operator quits, laid out again when resized; and the drawing the entry point needs
// for the engine's area.
#pragma once
#include "zp_types.h"
#include "zp_uitypes.h"
#include "zp_quickdraw.h"
#include "zp_events.h"
#include "ui/window_items.h"

struct RestoreContext;

enum {
    kStripPressBottom = 14,
    kLeastHeight = 241,
    kSizeBoxSide = 16,
    kScreenMargin = 40,   // a window wider than its template keeps this from the screen's sides
};

// The standard drawing procedures with the module's bit copy; every window and dialog
// of the module points its port here. Lives as long as the module is loaded.
extern QDProcs DrawingProcs;

// Fills DrawingProcs with the layer's standard procedures and the module's bit copy.
void PrepareDrawingProcs(void);
// Erases the engine's area rectangle and frames it, in the current port.
void DrawAreaFrame(const Rect *r);
// Draws a label with the pen at (h, v) in the engine's area, in the current port.
void DrawAreaLabel(int16_t h, int16_t v, ConstStringPtr label);

// Called for every button, check box, radio button (item: the ControlRef) and editable
// text (item: the TEHandle) while a window is built; index counts items from 0.
typedef void (*ItemCallbackProc)(void *item, int16_t index, RestoreContext *ctx);

// Builds the window of template id (id + 100 on screens of 640 pixels and more, when
// it exists) with its controls, filling the ItemOffsetTable in table. nullptr when the
// template or its item list is missing.
WindowPtr MakeWindowFromTemplate(int16_t id, Handle table, ItemCallbackProc callback, RestoreContext *ctx);
// The module window's callback: items 1 and 2 become openbutton and integratebutton,
// the latter inactive.
void ItemCallback(void *item, int16_t index, RestoreContext *ctx);
// Builds the module window, runs its event loop until the operator quits, tears it
// down. Returns at once when the window cannot be built.
void OpenModuleWindow(RestoreContext *ctx);
// Its two halves, for a driver that runs the commands itself instead of the loop
// (the benchmarks): the window built with its controls, strip menus, user names and
// columns, compact and named to the script (false, with nothing left, when it cannot
// be built); and everything undone again, the restored working file deleted.
bool BuildModuleWindow(RestoreContext *ctx);
void TearDownModuleWindow(RestoreContext *ctx);
// Handles at most one event of the module window; false ends the loop.
bool EventLoopPass(RestoreContext *ctx);
// Lays the window out for a new height and width: compact without a journal, 119
// high with the list hidden, whole rows with the list shown.
void ResizeModuleWindow(RestoreContext *ctx, int16_t height, int16_t width);
// The layout of a shown list for a window of height and width: whole rows (at least
// one when keepOneRow), the right-hand columns, the buttons and the scroll bar follow
// the right edge.
void LayOutListWindow(RestoreContext *ctx, int16_t height, int16_t width, bool keepOneRow);
// The window's height while no journal is open: item 2's top less 2, and a row more
// while the last integration's summary takes two lines (SplitClosedSummary).
int16_t CompactWindowHeight(RestoreContext *ctx);
// Tells the operator script where the window's items, command menu and rows lie.
void NameScriptTargets(RestoreContext *ctx);
// The template id the module window was built from.
int16_t ModuleTemplateId(void);
