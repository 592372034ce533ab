// A run of the module: the run routine, the RestoreContext it owns, and the test of
// the engine's version.
#include "host/module.h"

#include <string.h>

#include "zp_dates.h"
#include "zp_memory.h"
#include "zp_resources.h"
#include "base/diagnostics.h"
#include "base/placement.h"
#include "base/strings.h"
#include "host/context.h"
#include "host/engine.h"
#include "host/resource_ids.h"
#include "backup/archive.h"
#include "ui/alerts.h"
#include "ui/module_window.h"
#include "entry/resource_check.h"

enum {
    kTableNameSlot = 32,
    kMarkIndex = 36,
    kVersionAlertIndex = 11,
};

bool AcceptEngineVersion(uint32_t version)
{
    uint32_t lo = version & 0xFFFFu;
    uint32_t hi = version >> 16;
    if ((lo & 0x0400u) && (lo & 0x0100u))
        return lo > 0x0553u || (lo == 0x0553u && hi >= 0xF001u);
    if (lo < 0x0602u || lo > 0x07FFu)
        return false;
    return lo != 0x0602u || hi >= 0xF002u;
}

// Copies the column table over usercol..minwidth. The resource may be longer than the
// eleven fields; what lies beyond them is not ours to overwrite.
static void LoadColumns(RestoreContext *ctx)
{
    Handle columns = GetResource(FOURCC('O', 'f', 's', 't'), kColumnTable);
    if (columns == 0)
        return;
    int32_t size = GetHandleSize(columns);
    int32_t room = kColumnFieldCount * static_cast<int32_t>(sizeof(int16_t));
    if (size > room)
        size = room;
    const void *data = HDeref(columns);
    unsigned char *fields = reinterpret_cast<unsigned char *>(ctx) + offsetof(RestoreContext, usercol);
    if (data != nullptr && size > 0)
        memcpy(fields, data, static_cast<size_t>(size));
    ReleaseResource(columns);
}

void CreateContext(RestoreContext *ctx)
{
    // Fields the steps below do not name start out empty rather than as stack noise:
    // a stray logref or handle would be closed or freed later as if it were ours.
    memset(ctx, 0, sizeof *ctx);

    UseResFile(ModuleResFile);
    GetScreenBounds(&ctx->screenheight, &ctx->screenwidth);
    PrepareDrawingProcs();

    // The flags, counters, positions and handles that start cleared (journalopen,
    // damaged, txndropped, listshown, lastdone, cutpos, dbcounter, structpos, entrycount,
    // integfirst, integlast, visiblerows, toprow, opindex, transactions, structlists, shownfields,
    // restored, tablecount) are already 0 from the clearing above.
    ctx->selection = -1;
    ctx->volume = -1;
    ctx->scrollscale = 1;
    ctx->firstintegration = true;

    ctx->blockbuf = static_cast<unsigned char *>(NewPtr(kArchiveRunSize));
    // The strip's menu list: an int16 count of menus, none yet.
    ctx->striplist = NewHandleClear(sizeof(int16_t));

    EngineParamBlock pb;
    EX_Get_infos(&pb);
    ctx->launchedbyengine = pb.result == noErr && (static_cast<uint32_t>(pb.arg1) & InfoLaunchedByEngine) != 0;

    LoadColumns(ctx);

    Str255 mark;
    GetIndString(mark, kWindowStrings, kMarkIndex);
    ctx->nochoicemark = mark[0] > 0 ? mark[1] : 0;

    ctx->datecache = NewPtr(kDateCacheSize);
    if (ctx->datecache != nullptr)
        InitDateCache(ctx->datecache);

    ctx->savedresfile = CurResFile();
    ctx->moduleresfile = ModuleResFile;

    ctx->tablenames = NewHandleClear(kTableNameSlot);
    // usercount, usercount2 and usernames stay 0 until EX_Get_users hands names over.
}

void ReleaseContext(RestoreContext *ctx)
{
    if (ctx->blockbuf != nullptr)
        DisposePtr(ctx->blockbuf);
    ctx->blockbuf = nullptr;
    if (ctx->datecache != nullptr)
        DisposePtr(ctx->datecache);
    ctx->datecache = nullptr;
    DisposeHandle(ctx->striplist);
    ctx->striplist = 0;
    if (ctx->shownfields != 0) {
        DisposeHandle(ctx->shownfields);
        ctx->shownfields = 0;
    }
    if (ctx->usernames != 0) {
        DisposeHandle(ctx->usernames);
        ctx->usernames = 0;
    }
    if (ctx->savedresfile != 0)
        UseResFile(ctx->savedresfile);
    DisposeHandle(ctx->tablenames);
    ctx->tablenames = 0;
}

// Whether CreateContext got every block the run needs.
static bool ContextComplete(const RestoreContext *ctx)
{
    return ctx->blockbuf != nullptr && ctx->datecache != nullptr && ctx->striplist != 0 &&
           ctx->tablenames != 0;
}

extern "C" void RunModule(void)
{
    EngineParamBlock pb;
    EX_Yield(&pb);
    UseResFile(ModuleResFile);
    if (!CheckModuleResources()) {
        EX_EndRun(&pb);
        return;
    }

    RestoreContext ctx;
    CreateContext(&ctx);

    EX_Get_infos(&pb);
    bool accepted = pb.result == noErr && AcceptEngineVersion(static_cast<uint32_t>(pb.arg2));
    if (!accepted) {
        ShowAlert(kAlertStrings, kVersionAlertIndex, nullptr);
    } else if (!ContextComplete(&ctx)) {
        CheckOSErr(memFullErr, "CreateContext");
    } else {
        OpenModuleWindow(&ctx);
    }

    ReleaseContext(&ctx);
    EX_EndRun(&pb);
}
