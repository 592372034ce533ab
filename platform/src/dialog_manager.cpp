// Dialogs from DLOG/DITL templates (layouts in zp_dialogs.h and ui_resflip.cpp): the
// items, their drawing, parameter texts ^0 to ^3, the default and cancel items, and
// the modal loop. Templates are read against their size: a missing or damaged one
// gives no dialog.
#include "layer_state.h"
#include "ui_internal.h"
#include "zp_backend.h"
#include "zp_dialogs.h"
#include "zp_memory.h"
#include "zp_resources.h"

#include <string.h>

#include <string>
#include <vector>

namespace zpui {
bool ScriptDialogInput(DialogPtr d, int kind, int16_t id, const char *line, int *standingAnswers);
std::string TranscriptDialog(int16_t id);
}  // namespace zpui

namespace {

// One item of a dialog. Which of the later fields counts depends on the type. Static text is kept
// with its ^0 to ^3 unreplaced, so each drawing uses the parameter texts of that moment.
struct DItem {
    int16_t type;      // with itemDisable
    Rect box;
    void *handle;      // ControlRef, TEHandle, UserItemProc
    Str255 text;       // static text and picture data
    int16_t picture;
};

// Hangs on the window record's dialog field and is freed by Dispose. Items are numbered from 1, so
// 0 in defaultItem, cancelItem or focus means none.
struct DialogInfo {
    int16_t id;
    std::vector<DItem> items;
    int16_t defaultItem = 0, cancelItem = 0, focus = 0;
    int scriptKind = 0;
    std::string line;          // what the transcript said of it: the script's rules match it
    int standingAnswers = 0;   // inputs a standing rule of the script gave it
};

DialogInfo *Info(DialogPtr d) { return zpui::ValidWindow(d) ? (DialogInfo *)d->dialog : nullptr; }
// A number outside 1 to the item count gives nullptr, so callers can pass a focus or default of 0
// without a test of their own. The pointer leads into the items vector, which must not grow or
// shrink once Build has filled it.
DItem *Item(DialogPtr d, int16_t n) {
    DialogInfo *i = Info(d);
    return i && n >= 1 && n <= (int16_t)i->items.size() ? &i->items[n - 1] : nullptr;
}
// Drops the itemDisable bit so that kinds compare equal whether or not the item is enabled: 136
// (0x88) becomes 8.
int Base(int16_t type) { return type & 0x7F; }

// Build installs this as the window's disposeDialog. It disposes of the text records but does not
// touch controls. Clearing w->dialog makes Info answer nullptr afterwards and a second call return
// at once.
void Dispose(WindowRecord *w) {
    DialogInfo *info = (DialogInfo *)w->dialog;
    if (!info) return;
    for (DItem &it : info->items)
        if (Base(it.type) == editText) TEDispose((TEHandle)it.handle);
    delete info;
    w->dialog = nullptr;
}

// Parses the item list into items; false when it is damaged.
bool ParseItems(Handle h, std::vector<DItem> *out) {
    const unsigned char *d = (const unsigned char *)HDeref(h);
    int32_t size = GetHandleSize(h);
    if (!d || size < 2) return false;
    int16_t countLess1;
    memcpy(&countLess1, d, 2);
    // The list stores its count less one: 0 means one item, and 500, the highest accepted, means
    // 501. A list with no items (-1) is refused as damaged.
    if (countLess1 < 0 || countLess1 > 500) return false;
    int32_t off = 2;
    for (int i = 0; i <= countLess1; i++) {
        // An item starts with 14 bytes: 4 that are skipped, 8 of box, the type and the data
        // length. The test compares what remains, so off may run past size by the last item's pad
        // byte without harm. On failure the items read so far stay in out, and the callers drop
        // them.
        if (size - off < 14) return false;
        DItem it{};
        memcpy(&it.box, d + off + 4, 8);
        it.type = d[off + 12];
        int len = d[off + 13];
        if (size - off - 14 < len) return false;
        // Picture data is a two-byte picture number. A picture item with less data takes the other
        // branch and keeps picture 0.
        if (Base(it.type) == picItem && len >= 2) memcpy(&it.picture, d + off + 14, 2);
        else {
            it.text[0] = (unsigned char)len;
            memcpy(it.text + 1, d + off + 14, len);
        }
        out->push_back(it);
        // Odd data is followed by a pad byte that the length does not count: 5 bytes of data
        // advance off by 14 + 5 + 1 = 20.
        off += 14 + len + (len & 1);
    }
    return true;
}

// ^0 to ^3 replaced by the parameter texts, cut at 255.
void Substitute(const unsigned char *in, unsigned char *out) {
    int n = 0;
    for (int i = 1; i <= in[0]; i++) {
        // Only a ^ followed by 0 to 3 is replaced; one at the end of the text or before another
        // character is copied as it is. Inserted text is not scanned again, so a parameter that
        // itself contains ^1 shows it literally.
        if (in[i] == '^' && i < in[0] && in[i + 1] >= '0' && in[i + 1] <= '3') {
            const unsigned char *p = Layer().dialogs.params[in[i + 1] - '0'];
            for (int k = 1; k <= p[0] && n < 255; k++) out[1 + n++] = p[k];
            i++;
        } else if (n < 255) {
            out[1 + n++] = in[i];
        }
    }
    out[0] = (unsigned char)n;
}

// Draws into the current port, so callers set the dialog's port first. The default item's ring is
// not part of this; SetDialogDefaultItem draws it.
void DrawItem(DialogPtr d, int16_t n) {
    DItem *it = Item(d, n);
    if (!it) return;
    switch (Base(it->type)) {
    case statText: {
        Str255 s;
        Substitute(it->text, s);
        TETextBox(s + 1, s[0], &it->box, teFlushDefault);
        break;
    }
    case editText: {
        Rect f = it->box;
        InsetRect(&f, -3, -3);
        FrameRect(&f);
        TEUpdate(&it->box, (TEHandle)it->handle);
        break;
    }
    case picItem: {
        PicHandle p = GetPicture(it->picture);
        if (p) DrawPicture(p, &it->box);
        break;
    }
    case userItem:
        if (it->handle) ((UserItemProc)it->handle)(d, n);
        break;
    default:
        if (it->handle) Draw1Control((ControlRef)it->handle);
    }
}

// Moves the active state from one text record to another. Both handles are cast to TEHandle, so n
// must be an editText item; the callers check the type before calling.
void SetFocus(DialogPtr d, int16_t n) {
    DialogInfo *info = Info(d);
    if (!info || info->focus == n) return;
    if (DItem *old = Item(d, info->focus)) TEDeactivate((TEHandle)old->handle);
    info->focus = n;
    if (DItem *now = Item(d, n)) TEActivate((TEHandle)now->handle);
}

// Makes the window hidden, fills it, and shows it at the end if asked, so it never appears without
// its controls and text. Returns nullptr when the window cannot be made. The caller's port is put
// back.
DialogPtr Build(void *storage, const Rect *bounds, ConstStringPtr title, bool visible, int16_t kind,
                WindowPtr behind, bool goAway, int32_t refCon, std::vector<DItem> items, int16_t id) {
    WindowPtr w = NewWindow(storage, bounds, title, false, kind, behind, goAway, refCon);
    if (!w) return nullptr;
    SetWindowKind(w, 2);
    DialogInfo *info = new DialogInfo();
    info->id = id;
    info->items = items;
    w->dialog = info;
    w->disposeDialog = Dispose;
    GrafPtr save;
    GetPort(&save);
    SetPortWindowPort(w);
    TextFont(kSystemFont);
    TextSize(12);
    for (size_t i = 0; i < info->items.size(); i++) {
        DItem &it = info->items[i];
        switch (Base(it.type)) {
        case kButtonItem:
        case kCheckBoxItem:
        case kRadioItem: {
            int16_t proc = Base(it.type) == kButtonItem ? pushButProc : Base(it.type) == kCheckBoxItem ? checkBoxProc : radioButProc;
            it.handle = NewControl(w, &it.box, it.text, true, 0, 0, 1, proc, 0);
            break;
        }
        case editText: {
            TEHandle te = TENew(&it.box, &it.box);
            TESetText(it.text + 1, it.text[0], te);
            it.handle = te;
            // The first editable item takes the focus; i counts from 0 and item numbers from 1.
            if (!info->focus) info->focus = (int16_t)(i + 1);
            break;
        }
        // Static text and pictures need nothing made. A user item keeps a null handle, and is not
        // drawn, until SetDialogItem gives it a procedure.
        default:
            break;
        }
    }
    if (DItem *f = Item(w, info->focus)) {
        TESetSelect(0, 32767, (TEHandle)f->handle);
        TEActivate((TEHandle)f->handle);
    }
    SetPort(save);
    info->line = zpui::TranscriptDialog(id);
    if (visible) ShowWindow(w);
    return w;
}

}  // namespace

// The item list is copied out of the handle, which stays the caller's to dispose of. With no
// template behind it, the dialog gets id 0 for the transcript and the script.
DialogPtr NewDialog(void *storage, const Rect *bounds, ConstStringPtr title, bool visible, int16_t kind,
                    WindowPtr behind, bool goAway, int32_t refCon, Handle items) {
    std::vector<DItem> parsed;
    if (!items || !ParseItems(items, &parsed)) return nullptr;
    return Build(storage, bounds, title, visible, kind, behind, goAway, refCon, parsed, 0);
}

DialogPtr GetNewDialog(int16_t id, void *storage, WindowPtr behind) {
    Handle h = GetResource(FOURCC('D', 'L', 'O', 'G'), id);
    if (!h) return nullptr;
    const unsigned char *d = (const unsigned char *)HDeref(h);
    int32_t size = GetHandleSize(h);
    // The fixed part is 20 bytes, then a counted title: a title of 5 characters needs 26 bytes in
    // all. d[20] is read only once size is known to reach it.
    if (!d || size < 21 || size < 21 + d[20]) return nullptr;
    Rect r;
    memcpy(&r, d, 8);
    if (r.bottom <= r.top || r.right <= r.left) return nullptr;
    int16_t kind, itemsID;
    int32_t refCon;
    memcpy(&kind, d + 8, 2);
    memcpy(&refCon, d + 14, 4);
    memcpy(&itemsID, d + 18, 2);
    Str255 title;
    memcpy(title, d + 20, d[20] + 1);
    bool visible = d[10] != 0, goAway = d[12] != 0;
    Handle items = GetResource(FOURCC('D', 'I', 'T', 'L'), itemsID);
    std::vector<DItem> parsed;
    if (!items || !ParseItems(items, &parsed)) return nullptr;
    return Build(storage, &r, title, visible, kind, behind, goAway, refCon, parsed, id);
}

void DisposeDialog(DialogPtr d) { DisposeWindow(d); }
bool IsDialogWindow(WindowPtr w) { return Info(w) != nullptr; }
int16_t CountDITL(DialogPtr d) { DialogInfo *i = Info(d); return i ? (int16_t)i->items.size() : 0; }

// Each output may be null. For an item that does not exist the type is 0, the handle null and the
// box empty. The type still carries itemDisable, so callers must mask it before comparing.
void GetDialogItem(DialogPtr d, int16_t item, int16_t *type, void **handle, Rect *box) {
    DItem *it = Item(d, item);
    if (type) *type = it ? it->type : 0;
    if (handle) *handle = it ? it->handle : nullptr;
    if (box) *box = it ? it->box : Rect{0, 0, 0, 0};
}

// CustomGetFile uses this to make DrawFileList the drawing of its item 3. A null box keeps the
// present one.
void SetDialogItem(DialogPtr d, int16_t item, int16_t type, void *handle, const Rect *box) {
    DItem *it = Item(d, item);
    if (!it) return;
    // Only a user item's procedure and a box may change; controls and texts stay.
    if (Base(it->type) == userItem || Base(type) == userItem) {
        if (Base(it->type) == editText) TEDispose((TEHandle)it->handle);
        it->type = type;
        it->handle = handle;
    }
    if (box) it->box = *box;
}

// Static text comes back as stored, with ^0 to ^3 unreplaced. Other kinds of item give an empty
// string.
void GetDialogItemText(DialogPtr d, int16_t item, unsigned char *text) {
    text[0] = 0;
    DItem *it = Item(d, item);
    if (!it) return;
    if (Base(it->type) == editText) {
        char buf[256];
        int32_t n = TEGetText((TEHandle)it->handle, buf, 255);
        // TEGetText reports the full length of the text, which may exceed the 255 characters asked
        // for; without the cut, the copy would read past buf.
        if (n > 255) n = 255;
        text[0] = (unsigned char)n;
        memcpy(text + 1, buf, n);
    } else if (Base(it->type) == statText) {
        memcpy(text, it->text, it->text[0] + 1);
    }
}

// Shows the new text at once, which is why the dialog's port is set for the call. Items that are
// neither editable nor static text are left alone.
void SetDialogItemText(DialogPtr d, int16_t item, ConstStringPtr text) {
    DItem *it = Item(d, item);
    if (!it || !text) return;
    GrafPtr save;
    GetPort(&save);
    SetPortWindowPort(d);
    if (Base(it->type) == editText) {
        TESetText(text + 1, text[0], (TEHandle)it->handle);
        TEUpdate(&it->box, (TEHandle)it->handle);
    } else if (Base(it->type) == statText) {
        memcpy(it->text, text, text[0] + 1);
        DrawItem(d, item);
    }
    SetPort(save);
}

void SelectDialogItemText(DialogPtr d, int16_t item, int16_t start, int16_t end) {
    DItem *it = Item(d, item);
    if (!it || Base(it->type) != editText) return;
    GrafPtr save;
    GetPort(&save);
    SetPortWindowPort(d);
    SetFocus(d, item);
    TESetSelect(start, end, (TEHandle)it->handle);
    TEUpdate(&it->box, (TEHandle)it->handle);
    SetPort(save);
}

ControlRef GetDialogItemControl(DialogPtr d, int16_t item) {
    DItem *it = Item(d, item);
    // -1 matches no kind, so a missing item gives nullptr without it being dereferenced.
    int b = it ? Base(it->type) : -1;
    return (b == kButtonItem || b == kCheckBoxItem || b == kRadioItem) ? (ControlRef)it->handle : nullptr;
}
int16_t GetDialogKeyboardFocusItem(DialogPtr d) { DialogInfo *i = Info(d); return i ? i->focus : 0; }

void SetDialogDefaultItem(DialogPtr d, int16_t item) {
    DialogInfo *i = Info(d);
    if (!i) return;
    i->defaultItem = item;
    DItem *it = Item(d, item);
    if (!it) return;
    GrafPtr save;
    GetPort(&save);
    SetPortWindowPort(d);
    Rect r = it->box;
    // The ring starts 4 pixels outside the box and is 3 thick, which leaves a gap of 1 pixel
    // around the button.
    InsetRect(&r, -4, -4);
    PenSize(3, 3);
    FrameRoundRect(&r, 16, 16);
    PenNormal();
    SetPort(save);
}
void SetDialogCancelItem(DialogPtr d, int16_t item) { if (DialogInfo *i = Info(d)) i->cancelItem = item; }

// Items are drawn in number order, so a later one covers an earlier one where they overlap;
// DialogSelect searches from the last for the same reason. The ring comes after them because the
// erase removed it.
void DrawDialog(DialogPtr d) {
    DialogInfo *info = Info(d);
    if (!info) return;
    GrafPtr save;
    GetPort(&save);
    SetPortWindowPort(d);
    Rect all = d->port.portRect;
    EraseRect(&all);
    for (int16_t n = 1; n <= (int16_t)info->items.size(); n++) DrawItem(d, n);
    if (info->defaultItem) SetDialogDefaultItem(d, info->defaultItem);
    SetPort(save);
}

void UpdateDialog(DialogPtr d, RgnHandle) { DrawDialog(d); }

// The texts are shared by all dialogs and a null one is emptied, not kept. A caller that opens a
// second dialog over a first must save and restore them, as AskReplace does. Nothing is redrawn
// here.
void ParamText(ConstStringPtr p0, ConstStringPtr p1, ConstStringPtr p2, ConstStringPtr p3) {
    ConstStringPtr p[4] = {p0, p1, p2, p3};
    for (int i = 0; i < 4; i++) {
        if (p[i]) memcpy(Layer().dialogs.params[i], p[i], p[i][0] + 1);
        else Layer().dialogs.params[i][0] = 0;
    }
}
void GetParamText(int16_t index, unsigned char *out) {
    if (index >= 0 && index < 4) memcpy(out, Layer().dialogs.params[index], Layer().dialogs.params[index][0] + 1);
    else out[0] = 0;
}

// A mouse press without a window is placed by its position, and a key without one goes to the
// front window.
bool IsDialogEvent(const EventRecord *ev) {
    WindowPtr w = EventWindow(ev);
    if (!w && (ev->what == mouseDown)) FindWindow(ev->where, &w);
    if (!w && (ev->what == keyDown || ev->what == autoKey)) w = FrontWindow();
    return Info(w) != nullptr;
}

// Handles one event for the dialog it belongs to and returns true when an item was hit. *which is
// set even when that window is no dialog. *itemHit may be set while the result is false, as for a
// key typed into a disabled text item, so callers go by the result.
bool DialogSelect(const EventRecord *ev, DialogPtr *which, int16_t *itemHit) {
    *itemHit = 0;
    DialogPtr d = nullptr;
    if (ev->what == updateEvt || ev->what == activateEvt) d = EventWindow(ev);
    else if (ev->what == mouseDown) FindWindow(ev->where, &d);
    else if (ev->what == keyDown || ev->what == autoKey) d = FrontWindow();
    DialogInfo *info = Info(d);
    *which = d;
    if (!info) return false;
    GrafPtr save;
    GetPort(&save);
    SetPortWindowPort(d);
    bool hit = false;
    if (ev->what == updateEvt) {
        BeginUpdate(d);
        DrawDialog(d);
        EndUpdate(d);
    } else if (ev->what == mouseDown) {
        Point p = ev->where;
        GlobalToLocal(&p);
        for (int16_t n = (int16_t)info->items.size(); n >= 1 && !hit; n--) {
            DItem &it = info->items[n - 1];
            if (!PtInRect(p, &it.box)) continue;
            int b = Base(it.type);
            if (b == kButtonItem || b == kCheckBoxItem || b == kRadioItem) {
                ControlRef c = (ControlRef)it.handle;
                // The click ends here: an item lying under a hidden or inactive control does not
                // get it.
                if (!IsControlVisible(c) || GetControlHilite(c) == kControlInactive) break;
                if (TrackControl(c, p, nullptr)) hit = !(it.type & itemDisable);
                if (hit) *itemHit = n;
            } else if (b == editText) {
                SetFocus(d, n);
                TEClick(p, (ev->modifiers & shiftKey) != 0, (TEHandle)it.handle);
                while (WaitMouseUp()) {
                }
                hit = !(it.type & itemDisable);
                if (hit) *itemHit = n;
            } else {
                while (WaitMouseUp()) {
                }
                hit = !(it.type & itemDisable);
                if (hit) *itemHit = n;
            }
            break;
        }
    } else if (ev->what == keyDown || ev->what == autoKey) {
        unsigned char c = (unsigned char)(ev->message & charCodeMask);   // the low byte: the character
        // Without a default item, Return and Enter mean item 1. If that is an inactive control the
        // key is swallowed; if no such item exists, the key goes on to the tests below.
        int16_t def = info->defaultItem ? info->defaultItem : 1;
        if ((c == kReturnChar || c == kEnterChar) && Item(d, def)) {
            ControlRef ctl = GetDialogItemControl(d, def);
            if (!ctl || GetControlHilite(ctl) != kControlInactive) { *itemHit = def; hit = true; }
        } else if (c == kEscapeChar && info->cancelItem) {
            *itemHit = info->cancelItem;
            hit = true;
        } else if (c == kTabChar) {
            int n = (int)info->items.size();
            for (int k = 1; k <= n; k++) {
                // Tab looks for the next editable item after the focus, wrapping round: with 6
                // items and focus 5 it tries 6, 1, 2 and so on. The last one tried is the focus
                // itself, so a lone text field has its whole text selected again.
                int16_t cand = (int16_t)((info->focus + k - 1) % n + 1);
                if (Base(info->items[cand - 1].type) == editText) {
                    SelectDialogItemText(d, cand, 0, 32767);
                    break;
                }
            }
        } else if (DItem *f = Item(d, info->focus)) {
            TEKey(c, (TEHandle)f->handle);
            *itemHit = info->focus;
            hit = !(f->type & itemDisable);
        }
    }
    SetPort(save);
    return hit;
}

// Works on the front window and returns at once with item 0 when that is no dialog. It holds d and
// info throughout, so the filter must not dispose of the dialog.
void ModalDialog(ModalFilterProc filter, int16_t *itemHit) {
    *itemHit = 0;
    DialogPtr d = FrontWindow();
    DialogInfo *info = Info(d);
    if (!info) return;
    Layer().dialogs.modalDepth++;
    for (;;) {
        EventRecord ev;
        // Update events are masked out of WaitNextEvent below, so the dialog's own redrawing has
        // to be done here on each pass.
        if (!EmptyRgn(d->updateRgn)) {
            SetPortWindowPort(d);
            BeginUpdate(d);
            DrawDialog(d);
            EndUpdate(d);
        }
        bool got = WaitNextEvent((int16_t)~updateMask, &ev, 1, nullptr);
        // The filter is called even when no event came, so it can also act while idle. When it
        // returns true the loop ends with whatever it put in *itemHit.
        if (filter && filter(d, &ev, itemHit)) break;
        if (!got) {
            // The script is asked only when nothing is waiting, so its input does not overtake
            // input already queued.
            if (zpui::RawIdle() && !zpui::InputPending())
                zpui::ScriptDialogInput(d, info->scriptKind, info->id, info->line.c_str(), &info->standingAnswers);
            continue;
        }
        if (ev.what == mouseDown) {
            WindowPtr w;
            int16_t part = FindWindow(ev.where, &w);
            // A press outside the dialog's content, its own frame included, beeps and is dropped.
            // Waiting for the release consumes the whole click.
            if (w != d || part != inContent) {
                SysBeep(1);
                while (WaitMouseUp()) {
                }
                continue;
            }
        }
        DialogPtr which;
        if (DialogSelect(&ev, &which, itemHit) && which == d) break;
    }
    // The loop is left only by break, so this always balances the increment above.
    Layer().dialogs.modalDepth--;
}

namespace zpui {
// Called after the dialog is made, since Build leaves the kind at 0. The standard-file dialogs use
// 1 for get-file, 2 for put-file and 3 for the replace question; ModalDialog passes the kind on to
// ScriptDialogInput.
void SetDialogScriptKind(DialogPtr d, int kind) { if (DialogInfo *i = Info(d)) i->scriptKind = kind; }
}  // namespace zpui
