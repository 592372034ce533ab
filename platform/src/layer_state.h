// The porting layer's state: one record, reached through Layer(), with a part for each
// concern and a named field for everything that concern keeps between calls. No file
// of the layer keeps state of its own beyond it (save the table of open files, which
// files.cpp keeps as a record of its own); each part says which file owns it, and only
// that file writes it.
//
// The record is made when the library is loaded, before any program code runs (a
// signal handler may then reach it), and it is never destroyed: blocks, files, tokens
// and the transcript may be touched while the program exits.
#pragma once
#include <stdint.h>
#include <sys/types.h>

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "resource_format.h"
#include "script_state.h"
#include "ui_backend.h"
#include "ui_internal.h"
#include "zp_debug.h"
#include "zp_fault.h"
#include "zp_lists.h"
#include "zp_menus.h"
#include "zp_resources.h"
#include "zp_win32.h"

struct FT_LibraryRec_;
struct FT_FaceRec_;

// ---- Memory, tokens, volumes, file types (memory.cpp, tokens.cpp, volumes.cpp,
// filetypes.cpp) -------------------------------------------------------------------

struct HeapSlot {
    unsigned char *data = nullptr;   // nullptr: slot free
    int32_t size = 0;
    int32_t capacity = 0;
    uint16_t gen = 1;
    bool locked = false;
};

struct HeapState {
    std::mutex lock;
    std::vector<HeapSlot> slots{1};   // slot 0 is never handed out
    std::deque<uint32_t> freeSlots;
    OSErr lastError = noErr;
};

struct TokenState {
    std::mutex lock;
    std::unordered_map<const void *, uint32_t> byAddress;
    std::unordered_map<uint32_t, void *> byToken;
    uint32_t next = 0x5A000001u;     // the first token handed out
    // The token resolved last and its address (0: none): a caller that sends many
    // actions with one header record resolves the same token each time.
    uint32_t lastToken = 0;
    void *lastAddress = nullptr;
};

struct VolumeState {
    std::mutex lock;
    std::vector<std::string> folders;   // folders[i] has reference kFirstVolume - i
    std::string folder0;                // canonical; empty: the current directory
};

struct FileTypeState {
    bool attributesOn = true;   // extended attributes are written and read
};

// ---- Fault injection (fault.cpp) --------------------------------------------------

struct FaultArm {
    bool armed = false;
    bool persistent = false;
    int32_t remaining = 0;   // successes still allowed before the failure
    OSErr status = noErr;
    int32_t hits = 0;
};

struct FaultState {
    FaultArm arms[kFaultKinds];
    std::atomic<bool> anyArmed{false};
};

// ---- Diagnostics, text, dates (debug.cpp, text.cpp, dates.cpp) ---------------------

struct DebugReceiver {
    DebugSinkProc proc;
    void *user;
};

struct DebugState {
    int toStderr = -1;                          // -1: not decided yet, read ZY_DEBUG_STDERR once
    DebugReceiver capture = {nullptr, nullptr};
    std::vector<DebugReceiver> receivers;
    bool inDispatch = false;                    // a receiver that writes debug text must not loop
};

struct TextState {
    int script = -1;   // -1: not decided yet, read ZY_SYSTEM_SCRIPT once
};

// The locale's short date and time formats as patterns, in the module's character set.
struct DateFormats {
    uint32_t magic;
    char date[100];   // pattern: %d %m %y %Y (with optional flag - _ 0), %% or literals
    char time[100];   // pattern: %H %I %M %S %p
    char am[32];      // zero-terminated, module character set
    char pm[32];
};

struct DateState {
    DateFormats formats;
    bool ready = false;
};

// ---- Resources (resources.cpp, resource_flip_std.cpp) ------------------------------

struct LiveResource {
    ResFileEntry stored;   // what the file holds (or will hold): data in file order
    Handle h = 0;          // native copy, once fetched
    bool changed = false;  // h's contents replace stored.data at the next write
};

struct OpenResFile {
    int16_t ref = 0;
    std::string path;
    uint64_t device = 0, inode = 0;
    bool writable = false;
    bool dirty = false;    // something differs from the file on disk
    uint16_t fileAttrs = 0;
    ResourceFlipProc flip = nullptr;
    std::vector<std::unique_ptr<LiveResource>> resources;   // in file order
};

struct ResourceOwner {
    OpenResFile *file;
    LiveResource *res;
};

struct StandardResourceType {
    OSType type;
    ResourceFlipProc proc;   // nullptr: bytes only
};

struct ResourceState {
    std::vector<std::unique_ptr<OpenResFile>> chain;   // oldest first; back() is the front
    std::unordered_map<Handle, ResourceOwner> byHandle;
    int16_t current = 0;
    int16_t lastRef = 0;
    OSErr error = noErr;
    // Standard types added at run time; they take precedence over the layer's table.
    std::vector<StandardResourceType> addedTypes;
};

// ---- The screen, windows, ports and events (ui_screen.cpp, window_manager.cpp,
// draw_port.cpp, event_queue.cpp, headless_backend.cpp) ------------------------------

struct ScreenState {
    bool ready = false;
    int width = 1024, height = 768;
    std::vector<uint32_t> pixels;
    GrafPortRecord port;
    const ZpBackend *backend = nullptr;
    bool dirty = false;
    uint32_t lastPresent = 0;
    bool busy = false;
    uint64_t activity = 0;
    void *sdlLibrary = nullptr;
};

struct WindowsState {
    WindowRecord *front = nullptr;     // the list, front first
    uint32_t nextNative = 0x00010000;
    // What windows cover of the screen as the last change of the window list left it.
    RegionRecord covered;
};

struct PortsState {
    GrafPortRecord *current = nullptr;
    OSErr qdError = noErr;
    int16_t reportedDepth = 32;
    Pattern fillPattern;               // the pattern of the last pattern fill
};

struct EventsState {
    std::deque<ZpInput> raw;
    std::deque<EventRecord> posted;
    Point mouse{100, 100};
    bool button = false;
    uint8_t keys[16] = {};
    uint16_t heldModifiers = 0;
    bool (*scriptFeed)() = nullptr;    // the operator script's input, when one runs
    bool (*noInputHook)() = nullptr;
};

struct HeadlessState {
    uint32_t ticks = 60;    // the clock: moves one tick at every reading
    bool realSleep = true;  // an idle wait sleeps for real
};

// ---- Controls, dialogs, file dialogs, lists, menus (control_manager.cpp,
// dialog_manager.cpp, dialog_stdfile.cpp, list_manager.cpp, menu_bar.cpp, ui_win32.cpp) --

// The default push button of a window that has one; kept beside the window so that a
// caller's storage for a window record never has to grow.
struct DefaultMark {
    WindowRecord *window;
    ControlRecord *button;
};

struct ControlsState {
    std::vector<DefaultMark> defaults;
};

struct DialogsState {
    int modalDepth = 0;   // modal dialog loops running
    Str255 params[4];     // ^0 to ^3
};

struct StdFileBrowse;   // the file list of the get-file dialog while it is up

struct StdFileState {
    // What the next dialog shows: the types SetNextFileTypes named.
    struct NextTypes {
        bool set = false;
        int16_t showFolders = 1, exact = 1;
        std::vector<OSType> types;
    } next;
    int16_t startFolder = 0;
    // Where the next get-file dialog opens, and the file it selects there (Windows-1252).
    struct NextSelection {
        int16_t folder = 0;
        std::string name;
    } nextSelection;
    StdFileBrowse *browse = nullptr;
};

struct ListsState {
    ListRef tracking = nullptr;   // the list whose scroll bar is being tracked
};

struct MenuBarEntry {
    MenuHandle menu;
    bool popup;
    Rect title;   // screen, for bar menus
};

struct MenusState {
    std::vector<MenuBarEntry> menus;
    int16_t hilited = 0;
};

struct NativeMessage {
    HWND hwnd;
    UINT msg;
    WPARAM w;
    LPARAM l;
};

struct Win32State {
    std::deque<NativeMessage> messages;   // posted, not yet delivered
    bool popupEnd = false;                // a release ends the pop-up menu's loop
    bool inPopup = false;                 // a pop-up menu's loop runs
};

// ---- Fonts and help (font_text.cpp, ui_help.cpp) ----------------------------------

struct FontGlyph {
    int advance = 0;
    int left = 0, top = 0, width = 0, rows = 0;
    std::vector<uint8_t> alpha;
};

struct FontFace {
    FT_FaceRec_ *face = nullptr;
    bool failed = false;
    std::map<uint32_t, FontGlyph> glyphs;   // key: size << 8 | byte
};

struct FontsState {
    FT_LibraryRec_ *lib = nullptr;
    bool failed = false;
    std::map<std::string, FontFace> faces;
};

struct HelpState {
    std::vector<pid_t> viewers;   // started and not yet waited for
};

// ---- The record ----------------------------------------------------------------------

struct LayerState {
    HeapState heap;
    TokenState tokens;
    VolumeState volumes;
    FileTypeState filetypes;
    FaultState faults;
    DebugState debug;
    TextState text;
    DateState dates;
    ResourceState resources;
    ScreenState screen;
    WindowsState windows;
    PortsState ports;
    EventsState events;
    HeadlessState headless;
    ControlsState controls;
    DialogsState dialogs;
    StdFileState stdfile;
    ListsState lists;
    MenusState menus;
    Win32State win32;
    FontsState fonts;
    HelpState help;
    ScriptState script;
    TranscriptState transcript;
    StopState stop;
};

// The one record: made once, zeroed first (its plain fields start at 0, as the
// statics they stand for did), and never destroyed.
inline LayerState &Layer()
{
    static LayerState *record = new LayerState();
    return *record;
}
