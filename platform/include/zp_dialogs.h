// Dialogs from DLOG/DITL templates, the modal loop, parameter texts ^0 to ^3, and the
// text-edit records of editable items.
//
// DLOG (native order after loading): rect @0, kind i16 @8, visible u8 @10, close box
// u8 @12, reference value i32 @14, item list id i16 @18, title counted string @20.
// DITL: i16 item count - 1, then per item: 4 bytes not read, rect (8), type byte (low
// 7 bits; 0x80 = disabled), length byte, that many data bytes, padded to even. Types:
// 0 user item, 4 push button, 5 check box, 6 radio button, 8 static text, 16 editable
// text, 64 picture (data: the PICT id, i16).
#pragma once
#include "zp_types.h"
#include "zp_uitypes.h"
#include "zp_quickdraw.h"
#include "zp_events.h"

enum { userItem = 0, ctrlItem = 4, btnCtrl = 0, chkCtrl = 1, radCtrl = 2,
       statText = 8, editText = 16, picItem = 64, itemDisable = 128 };
enum { kButtonItem = 4, kCheckBoxItem = 5, kRadioItem = 6 };

// Text-edit record: one text in a box, with a selection and a blinking-free caret.
struct TERecord;
typedef TERecord *TEHandle;
TEHandle TENew(const Rect *dest, const Rect *view);
void TEDispose(TEHandle te);
void TESetText(const void *text, int32_t length, TEHandle te);
int32_t TEGetText(TEHandle te, void *out, int32_t capacity);   // returns the length
void TESetSelect(int32_t start, int32_t end, TEHandle te);
void TEGetSelect(TEHandle te, int32_t *start, int32_t *end);
void TEKey(int16_t ch, TEHandle te);          // typing, backspace, arrows
// With the button held since the press it follows the mouse: a drag selects.
void TEClick(Point local, bool extend, TEHandle te);
void TEActivate(TEHandle te);
void TEDeactivate(TEHandle te);
void TEUpdate(const Rect *r, TEHandle te);
void TEIdle(TEHandle te);
void TEGetRect(TEHandle te, Rect *view);

typedef void (*UserItemProc)(DialogPtr d, int16_t item);
// Returns true when it handled the event; *itemHit is then the item to report.
typedef bool (*ModalFilterProc)(DialogPtr d, EventRecord *ev, int16_t *itemHit);

DialogPtr GetNewDialog(int16_t id, void *storage, WindowPtr behind);   // nullptr when missing
DialogPtr NewDialog(void *storage, const Rect *bounds, ConstStringPtr title, bool visible,
                    int16_t kind, WindowPtr behind, bool goAway, int32_t refCon, Handle items);
void DisposeDialog(DialogPtr d);
bool IsDialogWindow(WindowPtr w);
int16_t CountDITL(DialogPtr d);
// *handle: the ControlRef, TEHandle, UserItemProc or nullptr, by type.
void GetDialogItem(DialogPtr d, int16_t item, int16_t *type, void **handle, Rect *box);
void SetDialogItem(DialogPtr d, int16_t item, int16_t type, void *handle, const Rect *box);
void GetDialogItemText(DialogPtr d, int16_t item, unsigned char *text);   // static or editable
void SetDialogItemText(DialogPtr d, int16_t item, ConstStringPtr text);
void SelectDialogItemText(DialogPtr d, int16_t item, int16_t start, int16_t end);
ControlRef GetDialogItemControl(DialogPtr d, int16_t item);
int16_t GetDialogKeyboardFocusItem(DialogPtr d);
void SetDialogDefaultItem(DialogPtr d, int16_t item);   // outlined; Return and Enter hit it
void SetDialogCancelItem(DialogPtr d, int16_t item);    // Escape hits it
void DrawDialog(DialogPtr d);
void UpdateDialog(DialogPtr d, RgnHandle rgn);
void ParamText(ConstStringPtr p0, ConstStringPtr p1, ConstStringPtr p2, ConstStringPtr p3);
void GetParamText(int16_t index, unsigned char *out);   // index 0 to 3
// Handles one event for a dialog; true with *itemHit when an enabled item was hit.
bool IsDialogEvent(const EventRecord *ev);
bool DialogSelect(const EventRecord *ev, DialogPtr *which, int16_t *itemHit);
// Runs until an enabled item of the front dialog is hit; presses outside it beep.
void ModalDialog(ModalFilterProc filter, int16_t *itemHit);
