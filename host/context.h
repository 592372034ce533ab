// The per-run record: everything a run of the module owns or shares between its
// commands. Created on RunModule's stack by CreateContext, released by ReleaseContext.
#pragma once
#include "zp_types.h"
#include "zp_uitypes.h"
#include "journal/journal_format.h"

struct RestoreContext {
    WindowPtr window;
    WindowPtr choicewindow;
    int16_t moduleresfile;
    int16_t savedresfile;
    int16_t screenheight;
    int16_t screenwidth;
    void *datecache;            // 512 bytes
    struct headerlog headerlog; // the journal header, native order
    FilePos64 dbcounter;
    uint32_t repaired;
    int32_t lastdone;
    uint32_t cutpos;
    int16_t logref;
    int16_t filevol;
    uint32_t structpos;
    int32_t entrycount;
    int32_t integfirst;
    int32_t integlast;
    int16_t tablecount;
    Handle tablenames;
    int32_t selection;
    int16_t visiblerows;
    // Column positions: filled in this order from Ofst 10830.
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
    int16_t minwidth;
    int32_t usercount;
    int32_t usercount2;
    Handle usernames;
    Handle structlists;
    Handle shownfields;
    Handle opindex;
    Handle transactions;        // the arena of the index's transactions (journal/opindex.h)
    Handle countedindex;        // the index and entry count listedops was counted for
    int32_t countedentries;
    int32_t listedops;          // the record operations of the listed entries (ListedOperations)
    ControlRef openbutton;
    ControlRef integratebutton;
    ControlRef scrollbar;
    int32_t scrollscale;
    int32_t toprow;
    ControlRef choiceok;
    Str31 structname;
    Str31 dataname;
    Str31 logname;
    unsigned char backuphdr[512];
    Handle itemtable;
    Handle striplist;
    bool journalopen;
    bool damaged;
    bool txndropped;
    bool listshown;
    bool restored;
    bool incomplete;            // the restored journal lacks the volumes from `volume` on
    bool firstintegration;
    bool launchedbyengine;
    unsigned char nochoicemark;
    uint32_t readpos;
    int16_t archiveref;
    int16_t destref;
    int16_t volume;
    int16_t structref;
    int16_t recordref;
    unsigned char storedparity[512];
    unsigned char storedsums[512];
    unsigned char parity[512];
    unsigned char sums[512];
    uint32_t remaining;
    uint32_t chunk;
    int32_t enginetask;
    unsigned char *blockbuf;    // kArchiveRunSize (backup/archive.h): a run of archive blocks
    // What the last integration did, as the window shows it once its journal is
    // closed; empty while there is none to tell, or a journal is open again.
    Str255 integsummary;
    // The list as the transcript last told it: entries, greyed entries, the number of
    // the selected entry (ui/transcript_lines.h).
    int32_t toldlist[3];
};

// The column fields from usercol to minwidth, in the order Ofst 10830 lists them.
enum { kColumnFieldCount = 11 };
static_assert(offsetof(RestoreContext, minwidth) - offsetof(RestoreContext, usercol) ==
                  (kColumnFieldCount - 1) * sizeof(int16_t),
              "the column fields are contiguous");

void CreateContext(RestoreContext *ctx);
void ReleaseContext(RestoreContext *ctx);
bool AcceptEngineVersion(uint32_t version);
