// The field choice: a small modal window with the tables on the left and the selected
// table's fields on the right, where the operator picks up to four fields per table
// whose values the list and the export show. The choice lives in shownfields and
// takes effect at every click; there is no cancelling it.
//
// Window geometry (local coordinates, rectangles {top, left, bottom, right}): the
// window {60, 106, 300, 399} on the screen, a dialog frame in front of all; the
// heading at (20, 25); the labels at (20, 45) and (160, 45); the tables list view
// {50, 20, 200, 120}, pressed within {50, 20, 200, 135}; the fields list views
// {50, 160, 200, 260}, pressed within {50, 160, 200, 275}, of which x 259 and more is
// the scroll bar; choiceok {210, 173, 230, 273}.
#pragma once
#include "zp_types.h"
#include "zp_uitypes.h"

struct RestoreContext;

// Runs the window until the operator presses choiceok or the Enter key (not Return),
// or a close request comes (which then goes on to the module window); presses outside
// the window are dropped. Afterwards structlists and choicewindow are
// gone, the previous port is current again, and the module window's field-values
// column {145, valuescol + 1, 2000, usercol - 6} is invalidated. For the command of
// menu item 4, while journalopen is set.
void ChooseShownFields(RestoreContext *ctx);

// The steps ChooseShownFields is made of, so that a caller can look at the window
// between events. Open builds the window, choiceok and the lists; each pass takes at
// most one event and gives false once the window is done; Close tears it all down.
struct FieldChoiceState {
    GrafPtr savedport;
    int32_t table;              // the current table, whose fields list is shown
    Str255 heading;
    Str255 tableslabel;
    Str255 fieldslabel;
};
void OpenFieldChoice(RestoreContext *ctx, FieldChoiceState *st);
bool FieldChoicePass(RestoreContext *ctx, FieldChoiceState *st);
void CloseFieldChoice(RestoreContext *ctx, FieldChoiceState *st);

// The toggle of field number f in a table's entry {count, field[4]} (field numbers from
// 1): a chosen field leaves its place and the later ones move up, another one takes the
// next free place; a fifth field changes nothing. fields (may be nullptr) is the
// table's fields list, whose cells' marks follow: a space for the field let go, the
// digit of its place for each field chosen. True when the entry changed.
bool ToggleShownField(int16_t entry[5], int16_t f, ListRef fields);
