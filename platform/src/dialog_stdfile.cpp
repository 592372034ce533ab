// The standard get-file and put-file dialogs over the file system: folders to browse,
// the type list, the caller's file filter (invisible files hidden when there is
// none), the caller's template and hook, a typed name or path, and the question
// before an existing file is replaced. The item numbers are in zp_stdfile.h.
//
// The file system's names are UTF-8; everything the caller sees (the list, the
// filter's catalog information, the reply, typed text) is in the module's
// Windows-1252. A file whose name has no exact Windows-1252 form, or more than the 63
// characters a reply holds, cannot be handed back: its '?'-mangled or cut name could
// open another file. Such a file is still listed, greyed, when its type is offered,
// and choosing it says in the dialog why it cannot be taken, so that the operator
// renames it instead of thinking it is not there. Folders are browsed by their real
// names, so one with such a name is still shown (mangled) and can be entered. Names
// are listed in natural order (name_order.h); the caller may have the next get-file
// dialog open in a folder of its own with one of its files selected.
#include "layer_state.h"
#include "files_internal.h"
#include "name_order.h"
#include "ui_internal.h"
#include "zp_backend.h"
#include "zp_files.h"
#include "zp_lists.h"
#include "zp_memory.h"
#include "zp_stdfile.h"
#include "zp_text.h"

#include <dirent.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace zpui {
void SetDialogScriptKind(DialogPtr d, int kind);
}

// A name the get-file dialog lists.
struct StdFileEntry {
    std::string name;    // as on disk (UTF-8)
    std::string shown;   // Windows-1252
    bool folder;
    const char *refused;   // why it cannot be chosen (listed greyed), or nullptr
};

// The get-file dialog's list while it is up (the record's stdfile.browse).
struct StdFileBrowse {
    std::string folder;
    std::vector<StdFileEntry> entries;
    ListRef list = nullptr;
    std::string select;          // a file (Windows-1252) to select when the list shows it
    FileFilterProc filter;
    std::vector<OSType> types;   // empty: every type
    bool showFolders = true;
    bool exact = true;           // false: files of unknown type are listed too
    ModalFilterProc callerFilter;
};

namespace {

const char kNameTooLong[] = "Name of 64 characters or more: rename the file to choose it.";
const char kNameNotShown[] = "Name with unusable characters: rename the file to choose it.";

// A platform (UTF-8) name in Windows-1252; true when the conversion is exact, that is
// when the Windows-1252 name names this very file again.
bool ToModuleName(const std::string &platform, std::string *out) {
    std::vector<unsigned char> buf(platform.size() + 1);
    int32_t n = ConvertText((const unsigned char *)platform.data(), (int32_t)platform.size(), buf.data(),
                            (int32_t)buf.size(), kTextFromFile);
    if (n < 0) { out->clear(); return false; }
    out->assign((const char *)buf.data(), (size_t)n);
    std::vector<unsigned char> back((size_t)n * 3 + 1);
    int32_t m = ConvertText(buf.data(), n, back.data(), (int32_t)back.size(), kTextToFile);
    return m >= 0 && platform.compare(0, std::string::npos, (const char *)back.data(), (size_t)m) == 0;
}

// Windows-1252 text (typed, or a name) as a platform path or name.
std::string ToPlatform(const std::string &text) {
    std::vector<unsigned char> buf(text.size() * 3 + 1);
    int32_t n = ConvertText((const unsigned char *)text.data(), (int32_t)text.size(), buf.data(), (int32_t)buf.size(),
                            kTextToFile);
    return n > 0 ? std::string((const char *)buf.data(), (size_t)n) : std::string();
}

// A folder's path for the folder item: Windows-1252, its end kept when too long.
void ShowFolder(DialogPtr d, const std::string &folder) {
    std::string f;
    ToModuleName(folder, &f);
    if (f.size() > 255) f = f.substr(f.size() - 255);
    unsigned char fs[256];
    fs[0] = (unsigned char)f.size();
    memcpy(fs + 1, f.data(), f.size());
    SetDialogItemText(d, 4, fs);
}
std::string FolderPath(int16_t vref) {
    char path[PATH_MAX];
    if (FolderOfVolume(vref, path, sizeof path)) return path;
    if (getcwd(path, sizeof path)) return path;
    return "/";
}

void PutItem(std::vector<unsigned char> &v, Rect r, int type, const char *text) {
    v.insert(v.end(), 4, 0);
    v.insert(v.end(), (unsigned char *)&r, (unsigned char *)&r + 8);
    int len = (int)strlen(text);
    v.push_back((unsigned char)type);
    v.push_back((unsigned char)len);
    v.insert(v.end(), text, text + len);
    if (len & 1) v.push_back(0);
}

struct ItemSpec {
    Rect r;
    int type;
    const char *text;
};

Handle Items(const std::vector<ItemSpec> &items) {
    std::vector<unsigned char> v(2);
    int16_t n = (int16_t)(items.size() - 1);
    memcpy(v.data(), &n, 2);
    for (const ItemSpec &it : items) PutItem(v, it.r, it.type, it.text);
    return NewHandleFrom(v.data(), (int32_t)v.size());
}

// Where a dialog of that size stands: centred across the screen and a third of the way
// down, as the alerts of the module stand, clear of the menu bar. A position asked
// for by the caller was chosen for a small screen, and would leave the dialog in a
// corner of a large one.
Point CentredTopLeft(int width, int height) {
    const int left = (zpui::Width() - width) / 2;
    const int top = (zpui::Height() - height - 40) / 3 + 40;
    return Point{(int16_t)std::max(top, kMenuBarHeight + 20), (int16_t)std::max(left, 0)};
}

// A standard-file dialog, shown centred once the pixels it covers are saved (saved):
// when it goes away, the windows under it show again at once (RestoreScreenBits).
DialogPtr MakeDialog(int16_t dlgID, int16_t needItems, Handle fallback, int width, int height, zpui::SavedBits *saved) {
    DialogPtr d = dlgID ? GetNewDialog(dlgID, nullptr, kFrontMost) : nullptr;
    if (d && CountDITL(d) < needItems) {
        DisposeDialog(d);
        d = nullptr;
    }
    if (!d) {
        Rect b{0, 0, (int16_t)height, (int16_t)width};
        d = NewDialog(nullptr, &b, (const unsigned char *)"", false, dBoxProc, kFrontMost, false, 0, fallback);
    } else {
        // The caller's template gives the size; it is made hidden, or hidden here.
        HideWindow(d);
    }
    DisposeHandle(fallback);
    if (!d) return nullptr;
    const Point at = CentredTopLeft(d->bounds.right - d->bounds.left, d->bounds.bottom - d->bounds.top);
    MoveWindow(d, at.h, at.v, false);
    Rect frame;
    zpui::FrameRectOf(d, &frame);
    zpui::SaveScreenBits(frame, saved);
    ShowWindow(d);
    return d;
}

// Disposes of a dialog that MakeDialog showed, and puts back what it covered.
void DisposeShownDialog(DialogPtr d, const zpui::SavedBits &saved) {
    DisposeDialog(d);
    zpui::RestoreScreenBits(saved);
}

// Why a file's name cannot be handed back: none exactly in Windows-1252, or more than
// the 63 characters of a reply. nullptr when it can.
const char *RefusedName(bool exactName, const std::string &shown) {
    if (!exactName) return kNameNotShown;
    if (shown.size() > 63) return kNameTooLong;
    return nullptr;
}

// A file whose name cannot be handed back is listed (greyed) when it is not invisible
// and its type is offered; the caller's filter only ever sees files it could be given.
bool ListedGreyed(const StdFileBrowse &b, const std::string &name) {
    if (name[0] == '.') return false;
    OSType type, creator;
    ReadTypeCreator(b.folder + "/" + name, &type, &creator);
    if (b.types.empty()) return true;
    if (!b.exact && type == FOURCC('?', '?', '?', '?')) return true;
    return std::find(b.types.begin(), b.types.end(), type) != b.types.end();
}

// Whether a file or folder of b.folder (its platform name) is listed; *shown gets its
// Windows-1252 name, *refused why it cannot be chosen (nullptr when it can).
bool Listed(StdFileBrowse &b, const std::string &name, bool folder, std::string *shown, const char **refused) {
    bool exactName = ToModuleName(name, shown);
    *refused = nullptr;
    if (folder && !b.showFolders) return false;
    if (!folder && (*refused = RefusedName(exactName, *shown)) != nullptr) return ListedGreyed(b, name);
    FileCatalogInfo info{};
    std::string n = shown->substr(0, 63);
    info.name[0] = (unsigned char)n.size();
    memcpy(info.name + 1, n.data(), n.size());
    std::string full = b.folder + "/" + name;
    int16_t vref = VolumeForFolder(b.folder.c_str());
    info.vRefNum = vref;
    info.isFolder = folder;
    if (name[0] == '.') info.finderFlags |= kIsInvisible;
    struct stat st;
    if (stat(full.c_str(), &st) == 0) info.length = (uint32_t)std::min<off_t>(st.st_size, 0xFFFFFFFF);
    if (!folder) GetFileTypeCreator(info.name, vref, &info.fileType, &info.creator);
    if (b.filter ? b.filter(&info) : (info.finderFlags & kIsInvisible) != 0) return false;
    if (folder) return true;
    if (b.types.empty()) return true;
    if (!b.exact && info.fileType == FOURCC('?', '?', '?', '?')) return true;
    return std::find(b.types.begin(), b.types.end(), info.fileType) != b.types.end();
}

void Fill(StdFileBrowse &b, DialogPtr d) {
    b.entries.clear();
    if (DIR *dir = opendir(b.folder.c_str())) {
        while (struct dirent *e = readdir(dir)) {
            std::string n = e->d_name;
            if (n == "." || n == "..") continue;
            struct stat st;
            bool folder = stat((b.folder + "/" + n).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
            std::string shown;
            const char *refused;
            if (Listed(b, n, folder, &shown, &refused)) b.entries.push_back(StdFileEntry{n, shown, folder, refused});
        }
        closedir(dir);
    }
    std::sort(b.entries.begin(), b.entries.end(),
              [](const StdFileEntry &x, const StdFileEntry &y) { return zpui::NameBefore(x.name, y.name); });
    LSetDrawingMode(false, b.list);
    LDelRow(0, 0, b.list);
    LAddRow((int16_t)b.entries.size(), 0, b.list);
    for (size_t i = 0; i < b.entries.size(); i++) {
        std::string shown = b.entries[i].shown + (b.entries[i].folder ? "/" : "");
        LSetCell(shown.data(), (int16_t)std::min<size_t>(shown.size(), 255), Cell{(int16_t)i, 0}, b.list);
        if (b.entries[i].refused) LSetRowDimmed(true, (int16_t)i, b.list);
        // Only a file that could be handed back is selected: Open then takes it.
        if (!b.select.empty() && !b.entries[i].folder && !b.entries[i].refused && b.entries[i].shown == b.select) {
            LSetSelect(true, Cell{(int16_t)i, 0}, b.list);
            LAutoScroll(b.list);
        }
    }
    b.select.clear();   // the first folder shown only
    LSetDrawingMode(true, b.list);
    ShowFolder(d, b.folder);
    SetPortWindowPort(d);
    Rect v;
    LGetView(b.list, &v);
    RgnHandle all = NewRgn();
    RectRgn(all, &v);
    LUpdate(all, b.list);
    DisposeRgn(all);
}

// Why a file cannot be chosen, in the folder line (item 4) where the operator looks
// after a click; the folder's path comes back with the next choice or folder.
void ShowRefusal(DialogPtr d, const char *why) {
    unsigned char text[256];
    text[0] = (unsigned char)std::min<size_t>(strlen(why), 255);
    memcpy(text + 1, why, text[0]);
    SetDialogItemText(d, 4, text);
}

// The entry of the list's selected row, or nullptr.
const StdFileEntry *SelectedEntry(const StdFileBrowse &b) {
    Cell c{0, 0};
    if (!LGetSelect(true, &c, b.list) || c.v >= (int)b.entries.size()) return nullptr;
    return &b.entries[c.v];
}

void DrawFileList(DialogPtr, int16_t) {
    if (!Layer().stdfile.browse || !Layer().stdfile.browse->list) return;
    Rect v;
    LGetView(Layer().stdfile.browse->list, &v);
    RgnHandle all = NewRgn();
    RectRgn(all, &v);
    LUpdate(all, Layer().stdfile.browse->list);
    DisposeRgn(all);
    if (ControlRef bar = LGetVerticalScrollBar(Layer().stdfile.browse->list)) Draw1Control(bar);
}

bool BrowseFilter(DialogPtr d, EventRecord *ev, int16_t *item) {
    if (Layer().stdfile.browse && ev->what == mouseDown) {
        Point p = ev->where;
        SetPortWindowPort(d);
        GlobalToLocal(&p);
        Rect v;
        LGetView(Layer().stdfile.browse->list, &v);
        v.right += 16;
        if (PtInRect(p, &v)) {
            bool dbl = LClick(p, ev->modifiers, Layer().stdfile.browse->list);
            *item = dbl ? 1 : 3;
            const StdFileEntry *e = SelectedEntry(*Layer().stdfile.browse);
            if (e && e->refused) ShowRefusal(d, e->refused);
            else ShowFolder(d, Layer().stdfile.browse->folder);
            if (dbl) return true;
            // A click in the list replaces what was typed.
            SetDialogItemText(d, 5, (const unsigned char *)"");
            return true;
        }
    }
    if (Layer().stdfile.browse && Layer().stdfile.browse->callerFilter) return Layer().stdfile.browse->callerFilter(d, ev, item);
    return false;
}

// The whole text of an editable item (a typed path may be longer than a counted
// string holds), as a platform path.
std::string ItemText(DialogPtr d, int16_t item) {
    int16_t type;
    void *h;
    Rect box;
    GetDialogItem(d, item, &type, &h, &box);
    if ((type & 0x7F) != editText || !h) return std::string();
    TEHandle te = (TEHandle)h;
    std::string t((size_t)TEGetText(te, nullptr, 0), '\0');
    if (!t.empty()) TEGetText(te, &t[0], (int32_t)t.size());
    return ToPlatform(t);
}

void SplitPath(const std::string &folder, const std::string &typed, std::string *dir, std::string *name) {
    std::string full = typed[0] == '/' ? typed : folder + "/" + typed;
    size_t slash = full.find_last_of('/');
    *dir = slash == 0 ? "/" : full.substr(0, slash);
    *name = full.substr(slash + 1);
}

bool IsFolder(const std::string &p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// name: Windows-1252, at most 63 characters (checked by the callers).
void Reply(SFReply *reply, const std::string &folder, const std::string &name) {
    reply->good = true;
    reply->vRefNum = VolumeForFolder(folder.c_str());
    reply->fName[0] = (unsigned char)std::min<size_t>(name.size(), 63);
    memcpy(reply->fName + 1, name.data(), reply->fName[0]);
    unsigned char cs[64];
    memcpy(cs, reply->fName, reply->fName[0] + 1);
    reply->fType = 0;
    OSType creator;
    GetFileTypeCreator(cs, reply->vRefNum, &reply->fType, &creator);
}

}  // namespace

void SetNextFileTypes(int16_t showFolders, int16_t exact, int16_t count, const OSType *types) {
    Layer().stdfile.next.set = true;
    Layer().stdfile.next.showFolders = showFolders;
    Layer().stdfile.next.exact = exact;
    Layer().stdfile.next.types.assign(types, types + std::max<int16_t>(0, count));
}

void SetStandardFileFolder(int16_t vRefNum) { Layer().stdfile.startFolder = vRefNum; }

void SetNextFileSelection(int16_t vRefNum, ConstStringPtr name) {
    Layer().stdfile.nextSelection.folder = vRefNum;
    Layer().stdfile.nextSelection.name = name ? std::string((const char *)name + 1, name[0]) : std::string();
}

void CustomGetFile(Point where, ConstStringPtr prompt, FileFilterProc filter, int16_t numTypes,
                   const OSType *types, DlgHookProc hook, SFReply *reply, int16_t dlgID, ModalFilterProc modalFilter) {
    memset(reply, 0, sizeof *reply);
    StdFileBrowse b;
    char chosen[PATH_MAX];
    const StdFileState::NextSelection next = Layer().stdfile.nextSelection;
    Layer().stdfile.nextSelection = StdFileState::NextSelection{};
    // A folder asked for that is no longer known leaves the dialog where it would be.
    b.folder = next.folder != 0 && FolderOfVolume(next.folder, chosen, sizeof chosen) ? std::string(chosen)
                                                                                      : FolderPath(Layer().stdfile.startFolder);
    b.select = next.name;
    b.filter = filter;
    b.callerFilter = modalFilter;
    if (numTypes >= 0 && types) b.types.assign(types, types + numTypes);
    else if (Layer().stdfile.next.set) b.types = Layer().stdfile.next.types;
    if (Layer().stdfile.next.set) {
        b.showFolders = Layer().stdfile.next.showFolders != 0;
        b.exact = Layer().stdfile.next.exact != 0;
    }
    Layer().stdfile.next = StdFileState::NextTypes{};
    Handle fallback = Items({{Rect{270, 330, 290, 410}, kButtonItem, "Open"},
                             {Rect{270, 240, 290, 320}, kButtonItem, "Cancel"},
                             {Rect{40, 10, 260, 300}, userItem | itemDisable, ""},
                             {Rect{10, 10, 34, 410}, statText, "^0"},
                             {Rect{270, 10, 286, 220}, editText, ""},
                             {Rect{40, 330, 60, 410}, kButtonItem, "Up"}});
    if (prompt && prompt[0]) ParamText(prompt, nullptr, nullptr, nullptr);
    (void)where;
    zpui::SavedBits under;
    DialogPtr d = MakeDialog(dlgID, 6, fallback, 420, 300, &under);
    if (!d) return;
    zpui::SetDialogScriptKind(d, 1);
    SetDialogCancelItem(d, 2);
    int16_t type;
    void *h;
    Rect box;
    GetDialogItem(d, 3, &type, &h, &box);
    SetPortWindowPort(d);
    Rect view{box.top, box.left, box.bottom, (int16_t)(box.right - 16)};
    Rect data{0, 0, 0, 1};
    b.list = LNew(&view, &data, Point{16, 0}, 0, d, true, false, false, true);
    Layer().stdfile.browse = &b;
    // The list is item 3's drawing: an update of the dialog (the first one, after it
    // appeared, among them) draws it again instead of leaving the area blank.
    SetDialogItem(d, 3, userItem | itemDisable, (void *)DrawFileList, &box);
    DrawDialog(d);
    Fill(b, d);
    if (hook) hook(-1, d);
    for (;;) {
        int16_t item;
        ModalDialog(BrowseFilter, &item);
        if (hook) item = hook(item, d);
        if (item == 2) break;
        if (item == 6) {
            size_t slash = b.folder.find_last_of('/');
            b.folder = slash == 0 || slash == std::string::npos ? "/" : b.folder.substr(0, slash);
            Fill(b, d);
            continue;
        }
        if (item != 1) continue;
        std::string typed = ItemText(d, 5), dir, name;
        if (!typed.empty()) {
            SplitPath(b.folder, typed, &dir, &name);
            std::string full = dir + "/" + name;
            if (name.empty() || IsFolder(full)) {
                b.folder = name.empty() ? dir : full;
                SetDialogItemText(d, 5, (const unsigned char *)"");
                Fill(b, d);
                continue;
            }
            struct stat st;
            if (stat(full.c_str(), &st) != 0) { SysBeep(1); continue; }   // nothing of that name to open
            StdFileBrowse probe = b;
            probe.folder = dir;
            probe.list = nullptr;
            std::string shown;
            const char *refused;
            if (Listed(probe, name, false, &shown, &refused) && !refused) {
                Reply(reply, dir, shown);
                break;
            }
            if (refused) ShowRefusal(d, refused);
            SysBeep(1);
            continue;
        }
        const StdFileEntry *selected = SelectedEntry(b);
        if (!selected) continue;
        const StdFileEntry &e = *selected;
        if (e.refused) {
            ShowRefusal(d, e.refused);
            SysBeep(1);
            continue;
        }
        if (e.folder) {
            b.folder = b.folder == "/" ? "/" + e.name : b.folder + "/" + e.name;
            Fill(b, d);
            continue;
        }
        Reply(reply, b.folder, e.shown);
        break;
    }
    Layer().stdfile.browse = nullptr;
    LDispose(b.list);
    DisposeShownDialog(d, under);
}

void SFGetFile(Point where, ConstStringPtr prompt, FileFilterProc filter, int16_t numTypes, const OSType *types,
               DlgHookProc hook, SFReply *reply) {
    CustomGetFile(where, prompt, filter, numTypes, types, hook, reply, 0, nullptr);
}

namespace {

// The question before an existing file is replaced, naming the file (^0) and its
// folder (^1): the caller's dialog kReplaceQuestionDialog when its resource chain
// holds one with the two buttons and a text, else the layer's own. The transcript
// says `replace "FOLDER/NAME"`. The parameter texts of the dialog under it are put
// back afterwards. True to replace.
bool AskReplace(const std::string &dir, const std::string &name) {
    unsigned char params[4][256];
    for (int16_t i = 0; i < 4; i++) GetParamText(i, params[i]);
    std::string shownName, shownFolder;
    ToModuleName(name, &shownName);
    ToModuleName(dir, &shownFolder);
    unsigned char p0[256], p1[256];
    p0[0] = (unsigned char)std::min<size_t>(shownName.size(), 255);
    memcpy(p0 + 1, shownName.data(), p0[0]);
    // A folder too long for its line keeps its end, as the folder item does.
    if (shownFolder.size() > 255) shownFolder = shownFolder.substr(shownFolder.size() - 255);
    p1[0] = (unsigned char)shownFolder.size();
    memcpy(p1 + 1, shownFolder.data(), p1[0]);
    ParamText(p0, p1, nullptr, nullptr);
    std::string line = "replace \"" + (dir == "/" ? dir : dir + "/") + name + "\"";
    // A quote of the name would end the quoted text: it is written as a single one.
    for (size_t i = 9; i + 1 < line.size(); i++)
        if (line[i] == '"') line[i] = '\'';
    TranscriptAnnounceDialog(line.c_str());
    Handle items = Items({{Rect{70, 200, 90, 280}, kButtonItem, "Replace"},
                          {Rect{70, 110, 90, 190}, kButtonItem, "Cancel"},
                          {Rect{10, 10, 60, 280}, statText, "\"^0\" already exists in ^1. Replace it?"}});
    zpui::SavedBits under;
    DialogPtr d = MakeDialog(kReplaceQuestionDialog, 3, items, 290, 100, &under);
    if (!d) {
        ParamText(params[0], params[1], params[2], params[3]);
        return false;
    }
    zpui::SetDialogScriptKind(d, 3);
    SetDialogCancelItem(d, 2);
    DrawDialog(d);
    int16_t item;
    do {
        ModalDialog(nullptr, &item);
    } while (item != 1 && item != 2);
    DisposeShownDialog(d, under);
    ParamText(params[0], params[1], params[2], params[3]);
    return item == 1;
}

}  // namespace

void CustomPutFile(Point where, ConstStringPtr prompt, ConstStringPtr defaultName, DlgHookProc hook,
                   SFReply *reply, int16_t dlgID, ModalFilterProc modalFilter) {
    memset(reply, 0, sizeof *reply);
    std::string folder = FolderPath(Layer().stdfile.startFolder);
    OSType fileType = Layer().stdfile.next.set && !Layer().stdfile.next.types.empty() ? Layer().stdfile.next.types[0] : 0;
    Layer().stdfile.next = StdFileState::NextTypes{};
    Handle fallback = Items({{Rect{110, 330, 130, 410}, kButtonItem, "Save"},
                             {Rect{110, 240, 130, 320}, kButtonItem, "Cancel"},
                             {Rect{10, 10, 40, 410}, statText, "^0"},
                             {Rect{44, 10, 64, 410}, statText, ""},
                             {Rect{76, 10, 92, 410}, editText, ""}});
    if (prompt) ParamText(prompt, nullptr, nullptr, nullptr);
    (void)where;
    zpui::SavedBits under;
    DialogPtr d = MakeDialog(dlgID, 5, fallback, 420, 140, &under);
    if (!d) return;
    zpui::SetDialogScriptKind(d, 2);
    SetDialogCancelItem(d, 2);
    ShowFolder(d, folder);
    if (defaultName) SetDialogItemText(d, 5, defaultName);
    SelectDialogItemText(d, 5, 0, 32767);
    DrawDialog(d);
    if (hook) hook(-1, d);
    for (;;) {
        int16_t item;
        ModalDialog(modalFilter, &item);
        if (hook) item = hook(item, d);
        if (item == 2) break;
        if (item != 1) continue;
        std::string typed = ItemText(d, 5), dir, name;
        if (typed.empty()) { SysBeep(1); continue; }
        SplitPath(folder, typed, &dir, &name);
        std::string shown;
        ToModuleName(name, &shown);   // exact: it was typed in Windows-1252
        if (name.empty() || shown.size() > 63 || !IsFolder(dir) || IsFolder(dir + "/" + name)) { SysBeep(1); continue; }
        struct stat st;
        bool exists = stat((dir + "/" + name).c_str(), &st) == 0;
        if (exists && !AskReplace(dir, name)) continue;
        Reply(reply, dir, shown);
        reply->replacing = exists;
        if (!exists) reply->fType = fileType;
        break;
    }
    DisposeShownDialog(d, under);
}

void SFPutFile(Point where, ConstStringPtr prompt, ConstStringPtr defaultName, DlgHookProc hook, SFReply *reply) {
    CustomPutFile(where, prompt, defaultName, hook, reply, 0, nullptr);
}
