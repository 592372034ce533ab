// The per-run record: everything a run of the module owns or shares between its
// commands. Created on RunModule's stack by CreateContext, released by ReleaseContext.
//
// The fields are grouped by the part of the module that fills them; the others only
// read them. The record never leaves the module (no file, no engine call sees its
// layout), so the groups are free to follow the code, with one exception: the column
// fields are filled in one copy from kColumnTable and stay together, in its order.
#pragma once
#include "zp_types.h"
#include "zp_uitypes.h"
#include "base/journal_format.h"

struct LongOperationWindow;

struct RestoreContext {
    // ---- The run (entry/run.cpp) --------------------------------------------------
    int16_t moduleresfile;      // the module's resource file, made current after every poll
    int16_t savedresfile;       // the file current when the run began, current again at release
    bool launchedbyengine;      // the engine opened the module itself (InfoLaunchedByEngine)
    int32_t enginetask;         // EX_Get_task's value, handed back with EX_Pause
    void *datecache;            // 512 bytes the layer keeps for parsing typed dates and times

    // ---- The module window and its controls (ui/module_window.cpp) ------------------
    WindowPtr window;           // the module window, nullptr before it is built
    int16_t screenheight;       // bottom of the port that covers the screen
    int16_t screenwidth;        // its right
    Handle itemtable;           // ItemOffsetTable of the window's template
    Handle striplist;           // the menu strip's menus (ui/strip.h)
    ControlRef openbutton;      // item 1: open, close, and stop of the analysis
    ControlRef integratebutton; // item 2: integrate, and stop of the integration and export
    ControlRef scrollbar;       // the list's vertical scroll bar
    // How the window shows a long operation (ui/long_operation.h), nullptr: it does not.
    const LongOperationWindow *opwindow;

    // ---- The database, as the engine names it -------------------------------------
    Str31 structname;           // the structure file's name (EX_Get_infos)
    Str31 dataname;             // the data file's name, shown in item 17
    int16_t structref;          // the engine's open structure file (last-integration record)
    int16_t recordref;          // the last-integration record file while it is open
    int32_t usercount;          // user names of EX_Get_users' first group
    int32_t usercount2;         // names of its second group
    Handle usernames;           // their 32-byte slots, released with the context

    // ---- The open journal (ui/journal_commands.cpp, backup/choose_file.cpp) ---------
    int16_t logref;             // its file reference, 0 when none is open
    int16_t filevol;            // the volume of the chosen file
    Str31 logname;              // its name
    bool journalopen;           // it was analysed and is the window's journal
    bool restored;              // restored into the working file, which has not its name yet
    bool incomplete;            // the restored journal lacks the volumes from `volume` on

    // ---- The analysis (journal/analyse.cpp) ---------------------------------------
    // The journal header, native order. Its layout is packed, and the code hands out its
    // FilePos64 fields by address, so it starts on a boundary that keeps them aligned.
    alignas(8) struct headerlog headerlog;
    FilePos64 dbcounter;        // the database's operation counter, moved on by the integration
    uint32_t readpos;           // the next record to read; in a restoration, the archive's next block
    int32_t lastdone;           // the last entry the database holds, -1 for none
    uint32_t cutpos;            // where the journal would be cut back, 0 for nowhere
    bool txndropped;            // transactions left open were dropped

    // ---- The structure description (journal/structure.cpp) ------------------------
    uint32_t structpos;         // position of the last structure description
    int16_t tablecount;         // its tables
    Handle tablenames;          // their 32-byte name slots
    Handle structlists;         // its lists of tables and fields
    unsigned char nochoicemark; // marks the fields that cannot be shown (kWindowStrings, 36)

    // ---- The operation index (journal/opindex.h) -----------------------------------
    Handle opindex;             // the OperationEntry items
    Handle transactions;        // the arena of the index's transactions
    int32_t entrycount;         // entries of the index

    // ---- The list (ui/list_view.cpp and its neighbours) -----------------------------
    bool listshown;             // the list part of the window is shown
    int32_t selection;          // the selected entry, -1 for none
    int32_t toprow;             // the entry in the first row
    int16_t visiblerows;        // rows the window holds
    int32_t scrollscale;        // entries per scroll-bar unit
    Handle shownfields;         // per table: how many fields the list shows, and which
    Handle countedindex;        // the index listedops was counted for
    int32_t countedentries;     // and its entry count then
    int32_t listedops;          // the record operations of the listed entries (ListedOperations)
    // The x positions of the list's columns, filled in this order from kColumnTable.
    int16_t usercol;
    int16_t datecol;
    int16_t timecol;
    int16_t count1col;
    int16_t count2col;
    int16_t count3col;
    int16_t kindcol;
    int16_t valuescol;
    int16_t tablecol;
    int16_t listright;
    int16_t minwidth;           // the window's least width with the list shown
    // The list as the transcript last told it: entries, greyed entries, the number of
    // the selected entry (ui/transcript_lines.h).
    int32_t toldlist[3];

    // ---- The field choice (ui/field_choice.cpp) -------------------------------------
    WindowPtr choicewindow;     // its window while it is open
    ControlRef choiceok;        // its push button

    // ---- The integration (integrate/integrate.cpp, ui/integrate_command.cpp) --------
    int32_t integfirst;         // first entry integrated while this journal is open, 0 at close
    int32_t integlast;          // the last one
    bool firstintegration;      // no integration has finished yet in this run
    // What the last integration did, as the window shows it once its journal is
    // closed; empty while there is none to tell, or a journal is open again.
    Str255 integsummary;
    // How the last integration ended short of the entry it was asked for
    // (kIntegrationStopped... of integrate/integrate.h).
    int8_t integstop;

    // ---- The window's status row (ui/status_row.cpp) ---------------------------------
    // What the last integration or export of the open journal did, shown until the
    // next one starts or the journal is closed; empty while there is none.
    Str255 opsummary;
    bool statusbusy;            // an integration or export shows its progress there

    // ---- The restoration of a journal backup (backup/archive.cpp, restore_journal.cpp)
    unsigned char backuphdr[512];     // BackupHeader of the archive file being read
    int16_t archiveref;               // that file, 0 when none is open
    int16_t destref;                  // the working journal written
    int16_t volume;                   // the continuation being read, -1 before the first
    Str63 firstarchive;               // the backup's first archive file: its name, "" when unknown,
    int16_t firstarchivevol;          // and its folder, where the next-volume dialog looks first
    uint32_t remaining;               // journal bytes still to restore
    uint32_t chunk;                   // journal bytes of the last block written
    uint32_t repaired;                // damaged sectors rebuilt from parity
    bool damaged;                     // the restoration failed
    unsigned char storedparity[512];  // the block's parity sector, as read
    unsigned char storedsums[512];    // its checksum sector, as read
    unsigned char parity[512];        // the parity of its data sectors, as computed
    unsigned char sums[512];          // their checksums, as computed
    unsigned char *blockbuf;          // kArchiveRunSize (backup/archive.h): a run of archive blocks
};

// The column fields from usercol to minwidth, in the order kColumnTable lists them.
enum { kColumnFieldCount = 11 };
static_assert(offsetof(RestoreContext, minwidth) - offsetof(RestoreContext, usercol) ==
                  (kColumnFieldCount - 1) * sizeof(int16_t),
              "the column fields are contiguous");

static_assert((offsetof(RestoreContext, headerlog) + offsetof(headerlog, lastop)) % alignof(FilePos64) == 0 &&
                  (offsetof(RestoreContext, headerlog) + offsetof(headerlog, firstop)) % alignof(FilePos64) == 0,
              "the journal header's positions are aligned");

void CreateContext(RestoreContext *ctx);
void ReleaseContext(RestoreContext *ctx);
bool AcceptEngineVersion(uint32_t version);
