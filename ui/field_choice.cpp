// The field choice window: the tables list and the current table's fields list built
// from the journal's last structure description, clicks that add or remove a field
// of the table's shownfields entry, and the redraw of the list's field values after.
#include "ui/field_choice.h"

#include <string.h>

#include "zp_backend.h"
#include "zp_controls.h"
#include "zp_events.h"
#include "zp_lists.h"
#include "zp_memory.h"
#include "zp_quickdraw.h"
#include "zp_resources.h"
#include "zp_windows.h"
#include "base/placement.h"
#include "host/context.h"
#include "host/engine.h"
#include "host/resource_ids.h"
#include "journal/structure.h"
#include "ui/alerts.h"
#include "ui/colours.h"
#include "ui/draw_helpers.h"
#include "ui/list_view.h"
#include "ui/module_window.h"

enum {
    kTablesLabel = 13,
    kFieldsLabel = 14,
    kDoneTitle = 27,
    kHeadingText = 28,
    kShownEntrySize = 10,
    kShownPlaces = 4,
    kScrollBarRoom = 16,
    kValuesBottom = 2000,
    kFieldMarks = 2,     // a field's cell: its mark, a blank, then its name
};

static const Rect kChoiceBounds = {60, 106, 300, 399};
static const Rect kTablesArea = {50, 20, 200, 135};
static const Rect kFieldsArea = {50, 160, 200, 275};
static const unsigned char kNoTitle[1] = {0};

// Where table t's entry lies in shownfields; false when the block has no such entry,
// as after a failed allocation or for a table the analysis did not count.
static bool ShownEntryOffset(const RestoreContext *ctx, int32_t t, int32_t *at)
{
    if (ctx->shownfields == 0 || t < 0 || t >= ctx->tablecount)
        return false;
    int64_t offset = (int64_t)t * kShownEntrySize;
    if (offset + kShownEntrySize > GetHandleSize(ctx->shownfields))
        return false;
    *at = (int32_t)offset;
    return true;
}

// Rewrites the cell of field number n with only its first character changed; a field
// number that names no row of the list is left alone.
static void SetFieldMark(ListRef fields, int32_t n, unsigned char mark)
{
    if (fields == nullptr || n < 1 || n > LRowCount(fields))
        return;
    unsigned char text[256];
    int16_t length = (int16_t)sizeof text;
    Cell cell{(int16_t)(n - 1), 0};
    LGetCell(text, &length, cell, fields);
    if (length < 1)
        return;
    text[0] = mark;
    LSetCell(text, length, cell, fields);
}

bool ToggleShownField(int16_t entry[5], int16_t f, ListRef fields)
{
    // A count outside 0 to 4 can only come from a damaged block; the places it would
    // name do not exist.
    int16_t count = entry[0] < 0 ? 0 : (entry[0] > kShownPlaces ? (int16_t)kShownPlaces : entry[0]);
    int16_t p = 0;
    for (int16_t k = 1; k <= count; k++)
        if (entry[k] == f)
            p = k;
    if (p != 0) {
        SetFieldMark(fields, f, ' ');
        for (int16_t k = p; k < count; k++)
            entry[k] = entry[k + 1];
        entry[count] = -1;
        count--;
        entry[0] = count;
        for (int16_t k = p; k <= count; k++)
            SetFieldMark(fields, entry[k], (unsigned char)('0' + k));
        return true;
    }
    if (count < kShownPlaces) {
        count++;
        entry[0] = count;
        entry[count] = f;
        SetFieldMark(fields, f, (unsigned char)('0' + count));
        return true;
    }
    return false;
}

// The window to an operator script: `pick 1` takes a table by its name, `pick 2` a
// field of the current table by its name (its mark aside), `answer 1` is choiceok.
static void NameChoiceTargets(RestoreContext *ctx, const FieldChoiceState *st)
{
    ScriptChoice choice{};
    choice.window = ctx->choicewindow;
    choice.listCount = 2;
    choice.lists[0] = StructList(ctx, 0);
    choice.lists[1] = StructList(ctx, st->table + 1);
    choice.marks[1] = kFieldMarks;
    choice.buttonCount = 1;
    choice.buttons[0] = ctx->choiceok;
    SetScriptChoice(&choice);
}

// The transcript's line of a table's choice once it changed:
//   shown fields "TABLE": "FIELD", "FIELD"
// the table's name and its shown fields' names in their places ("" for none).
static void TellShownFields(RestoreContext *ctx, int32_t t, const int16_t entry[5], ListRef fields)
{
    if (!TranscriptIsOpen())
        return;
    Str255 name;
    name[0] = 0;
    ListRef tables = StructList(ctx, 0);
    if (tables != nullptr) {
        int16_t length = 255;
        LGetCell(name + 1, &length, Cell{(int16_t)t, 0}, tables);
        name[0] = (unsigned char)(length < 0 ? 0 : length);
    }
    char line[kQuotedTextRoom * 5 + 64] = "shown fields ";
    AppendQuoted(line, sizeof line, name);
    strncat(line, ":", sizeof line - strlen(line) - 1);
    const int16_t count = entry[0] < 0 ? 0 : (entry[0] > kShownPlaces ? (int16_t)kShownPlaces : entry[0]);
    for (int16_t k = 1; k <= count; k++) {
        Str255 field;
        field[0] = 0;
        int16_t length = 255;
        unsigned char cell[256];
        LGetCell(cell, &length, Cell{(int16_t)(entry[k] - 1), 0}, fields);
        if (length > kFieldMarks) {
            field[0] = (unsigned char)(length - kFieldMarks);
            memcpy(field + 1, cell + kFieldMarks, field[0]);
        }
        strncat(line, k == 1 ? " " : ", ", sizeof line - strlen(line) - 1);
        AppendQuoted(line, sizeof line, field);
    }
    TranscriptLine(line);
}

static void DrawListIn(ListRef l, RgnHandle rgn)
{
    if (l == nullptr)
        return;
    Rect view;
    LGetView(l, &view);
    EraseRect(&view);
    Rect frame = view;
    InsetRect(&frame, -1, -1);
    FrameRect(&frame);
    LUpdate(rgn, l);
}

static void DrawChoiceWindow(RestoreContext *ctx, FieldChoiceState *st)
{
    WindowPtr w = ctx->choicewindow;
    SetPortWindowPort(w);
    BeginUpdate(w);
    SetBackColour(kBackButtonFace);
    Rect port;
    GetPortBounds(GetWindowPort(w), &port);
    EraseRect(&port);

    TextFont(GetSysFont());
    TextFace(bold);
    SetMappedTextSize(12);
    MoveTo(20, 25);
    DrawString(st->heading);
    SetMappedTextSize(9);
    MoveTo(20, 45);
    DrawString(st->tableslabel);
    MoveTo(160, 45);
    DrawString(st->fieldslabel);
    TextFont(DefaultFontFamily());
    SetMappedTextSize(9);
    TextFace(normal);

    SetBackColour(kBackWindow);
    RgnHandle visible = NewRgn();
    GetWindowVisibleRgn(w, visible);
    DrawListIn(StructList(ctx, 0), visible);
    DrawListIn(StructList(ctx, st->table + 1), visible);
    DisposeRgn(visible);

    SetBackColour(kBackButtonFace);
    if (ctx->choiceok != nullptr) {
        Draw1Control(ctx->choiceok);
        SetWindowDefaultButton(w, ctx->choiceok);
    }
    EndUpdate(w);
}

// Shows table t's fields list in place of the current one.
static void ShowFieldsOf(RestoreContext *ctx, FieldChoiceState *st, int32_t t)
{
    ListRef old = StructList(ctx, st->table + 1);
    if (old != nullptr) {
        LSetDrawingMode(false, old);
        LActivate(false, old);
        if (LGetVerticalScrollBar(old) != nullptr)
            HiliteControl(LGetVerticalScrollBar(old), kControlInactive);
    }
    st->table = t;
    ListRef l = StructList(ctx, t + 1);
    if (l == nullptr)
        return;
    Rect view;
    LGetView(l, &view);
    SetBackColour(kBackWindow);
    EraseRect(&view);
    LSetDrawingMode(true, l);
    LActivate(true, l);
    SetBackColour(kBackButtonFace);
    if (LGetVerticalScrollBar(l) != nullptr)
        HiliteControl(LGetVerticalScrollBar(l), 0);
    Rect frame = view;
    InsetRect(&frame, -1, -1);
    FrameRect(&frame);
    // The cells on the lists' own background, as the update draws them.
    SetBackColour(kBackWindow);
    RgnHandle rgn = NewRgn();
    RectRgn(rgn, &view);
    LUpdate(rgn, l);
    DisposeRgn(rgn);
    SetBackColour(kBackButtonFace);
    NameChoiceTargets(ctx, st);
}

static void ClickInTables(RestoreContext *ctx, FieldChoiceState *st, Point local)
{
    ListRef tables = StructList(ctx, 0);
    if (tables == nullptr)
        return;
    Cell remembered{0, 0};
    bool had = LGetSelect(true, &remembered, tables);
    SetBackColour(kBackWindow);
    LClick(local, 0, tables);
    Cell c{0, 0};
    bool selected = LGetSelect(true, &c, tables);
    if (!selected && had)
        LSetSelect(true, remembered, tables);
    SetBackColour(kBackButtonFace);
    if (selected && c.v < ctx->tablecount)
        ShowFieldsOf(ctx, st, c.v);
}

static void DeselectAll(ListRef l)
{
    Cell c{0, 0};
    while (LGetSelect(true, &c, l)) {
        LSetSelect(false, c, l);
        c.v++;
    }
}

static void ClickInFields(RestoreContext *ctx, FieldChoiceState *st, Point local)
{
    ListRef fields = StructList(ctx, st->table + 1);
    if (fields == nullptr)
        return;
    bool inScrollBar = local.h >= kFieldsArea.right - kScrollBarRoom;
    SetBackColour(kBackWindow);
    // Our lists keep their selection when a press meets no cell; without this, a
    // press below the last field would toggle the field clicked before it.
    if (!inScrollBar)
        DeselectAll(fields);
    LClick(local, 0, fields);
    Cell s{0, 0};
    if (!inScrollBar && LGetSelect(true, &s, fields)) {
        unsigned char text[256];
        int16_t length = (int16_t)sizeof text;
        LGetCell(text, &length, s, fields);
        if (length >= 1 && text[0] != ctx->nochoicemark) {
            Cell last = LLastClick(fields);
            if (last.v != s.v || last.h != s.h)
                LSetSelect(false, last, fields);
            int32_t at = 0;
            if (ShownEntryOffset(ctx, st->table, &at)) {
                int16_t entry[1 + kShownPlaces];
                memcpy(entry, static_cast<unsigned char *>(HDeref(ctx->shownfields)) + at, sizeof entry);
                if (ToggleShownField(entry, (int16_t)(s.v + 1), fields)) {
                    memcpy(static_cast<unsigned char *>(HDeref(ctx->shownfields)) + at, entry, sizeof entry);
                    TellShownFields(ctx, st->table, entry, fields);
                }
            }
        }
    }
    SetBackColour(kBackButtonFace);
}

// A press: true when it confirmed choiceok. Presses outside the window's content are
// dropped, as the window is modal.
static bool PressInChoice(RestoreContext *ctx, FieldChoiceState *st, const EventRecord *ev)
{
    WindowPtr hit = nullptr;
    if (FindWindow(ev->where, &hit) != inContent || hit != ctx->choicewindow)
        return false;
    SetPortWindowPort(ctx->choicewindow);
    Point local = ev->where;
    GlobalToLocal(&local);
    ControlRef control = nullptr;
    FindControl(local, ctx->choicewindow, &control);
    if (control != nullptr && control == ctx->choiceok)
        return TrackControl(control, local, nullptr) != 0;
    if (PtInRect(local, &kTablesArea))
        ClickInTables(ctx, st, local);
    else if (PtInRect(local, &kFieldsArea))
        ClickInFields(ctx, st, local);
    return false;
}

void OpenFieldChoice(RestoreContext *ctx, FieldChoiceState *st)
{
    GetPort(&st->savedport);
    st->table = 0;
    // Fetched once: the engine may change the current resource file while it has time.
    GetIndString(st->heading, kWindowStrings, kHeadingText);
    GetIndString(st->tableslabel, kWindowStrings, kTablesLabel);
    GetIndString(st->fieldslabel, kWindowStrings, kFieldsLabel);
    Str255 title;
    GetIndString(title, kWindowStrings, kDoneTitle);

    ctx->choiceok = nullptr;
    // Centred on the screen, clear of the module window's strip and its titles.
    Rect bounds = kChoiceBounds;
    CentreRectOnScreen(&bounds);
    ctx->choicewindow = NewWindow(nullptr, &bounds, kNoTitle, true, dBoxProc, kFrontMost, false, 0);
    WindowPtr w = ctx->choicewindow;
    if (w == nullptr)
        return;
    SetPortWindowPort(w);
    SetBackColour(kBackButtonFace);
    SetPortProcs(GetWindowPort(w), &DrawingProcs);

    Rect port;
    GetPortBounds(GetWindowPort(w), &port);
    Rect ok{(int16_t)(port.bottom - 30), (int16_t)(port.right - 120), (int16_t)(port.bottom - 10),
            (int16_t)(port.right - 20)};
    ctx->choiceok = NewControl(w, &ok, title, true, 0, 0, 1, pushButProc, 0);

    TextFont(DefaultFontFamily());
    SetMappedTextSize(9);
    TextFace(normal);
    // A description that stops part way still offers the tables and fields read.
    ReadStructure(ctx, true, false);

    ListRef tables = StructList(ctx, 0);
    Cell c{0, 0};
    if (tables != nullptr && LGetSelect(true, &c, tables) && c.v < ctx->tablecount) {
        st->table = c.v;
    } else {
        if (tables != nullptr)
            LSetSelect(true, Cell{0, 0}, tables);
        st->table = 0;
    }
    ListRef fields = StructList(ctx, st->table + 1);
    if (tables != nullptr) {
        LSetDrawingMode(true, tables);
        LActivate(true, tables);
    }
    if (fields != nullptr) {
        LSetDrawingMode(true, fields);
        LActivate(true, fields);
    }
    if (TranscriptIsOpen()) {
        char line[kQuotedTextRoom + 16] = "fields ";
        AppendQuoted(line, sizeof line, st->heading);
        TranscriptLine(line);
    }
    NameChoiceTargets(ctx, st);
}

bool FieldChoicePass(RestoreContext *ctx, FieldChoiceState *st)
{
    if (ctx->choicewindow == nullptr)
        return false;
    EngineParamBlock pb;
    EX_Yield(&pb);
    SystemTask();
    EventRecord ev;
    // Sleeps only while the operator does nothing, so an open window costs no time.
    if (!WaitNextEvent(everyEvent, &ev, 1, nullptr))
        return true;
    switch (ev.what) {
    case updateEvt:
        if (EventWindow(&ev) == ctx->choicewindow)
            DrawChoiceWindow(ctx, st);
        break;
    case keyDown:
        if ((ev.message & charCodeMask) == kEnterChar)
            return false;
        break;
    case kCloseRequestEvt:
        // The run is asked to end (its script is over, or a stop came from outside):
        // the choice ends as with its button, and the module window's loop gets the
        // request in its turn.
        if (ctx->window != nullptr)
            PostCloseRequest(ctx->window);
        return false;
    case mouseDown:
        if (PressInChoice(ctx, st, &ev))
            return false;
        break;
    default:
        break;
    }
    return true;
}

void CloseFieldChoice(RestoreContext *ctx, FieldChoiceState *st)
{
    SetScriptChoice(nullptr);
    ListRef tables = StructList(ctx, 0);
    ListRef fields = StructList(ctx, st->table + 1);
    if (tables != nullptr)
        LSetDrawingMode(false, tables);
    if (fields != nullptr)
        LSetDrawingMode(false, fields);
    // The lists first: their scroll bars are controls of the window.
    DisposeStructLists(ctx);
    if (ctx->choicewindow != nullptr)
        DisposeWindow(ctx->choicewindow);
    ctx->choicewindow = nullptr;
    ctx->choiceok = nullptr;
    SetPort(st->savedport);
    if (ctx->window != nullptr) {
        // A first field shown, or the last one taken away, moves the users' column:
        // the whole list is drawn again. Otherwise only the values change.
        int16_t usercol = ctx->usercol;
        LayOutListColumns(ctx);
        Rect values{kListRowsTop, (int16_t)(ctx->valuescol + 1), kValuesBottom, (int16_t)(ctx->usercol - 6)};
        if (ctx->usercol != usercol)
            values = Rect{kHeaderRuleTop, 0, kValuesBottom, (int16_t)(ctx->listright + 16)};
        InvalWindowRect(ctx->window, &values);
    }
}

void ChooseShownFields(RestoreContext *ctx)
{
    FieldChoiceState st;
    OpenFieldChoice(ctx, &st);
    while (FieldChoicePass(ctx, &st)) {
    }
    CloseFieldChoice(ctx, &st);
}
