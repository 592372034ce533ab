// What a redraw of the operation list costs at 100 and at 5,000,000 entries: the module
// window on the headless screen, built from its template as a run builds it, a journal
// of that many single operations opened and analysed through the open command, the
// list shown; then the whole window drawn again (an update) and the list paged down,
// with the list near its top, in its middle and at its end. Only the rows in view are
// drawn and each reads one record header, so the times must not depend on the count.
#include <benchmark/benchmark.h>

#include <limits.h>
#include <string.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "host/context.h"
#include "host/engine.h"
#include "host/module.h"
#include "host/resource_ids.h"
#include "journal/opindex.h"
#include "tests/journal/journal_fixture.h"
#include "ui/alerts.h"
#include "ui/commands.h"
#include "ui/journal_commands.h"
#include "ui/list_view.h"
#include "ui/module_window.h"
#include "ui/strip.h"
#include "zp_backend.h"
#include "zp_controls.h"
#include "zp_memory.h"
#include "zp_menus.h"
#include "zp_resources.h"
#include "zp_windows.h"

using namespace jt;

namespace {

Handle gLoginfo = 0;

void PutCounted(unsigned char *p, const char *s)
{
    p[0] = (unsigned char)strlen(s);
    memcpy(p + 1, s, p[0]);
}

// The engine: its names, no users, and the journal state of a database at counter 0.
extern "C" void ListEngine(int32_t selector, void *block)
{
    EngineParamBlock *pb = static_cast<EngineParamBlock *>(block);
    pb->result = 0;
    switch (selector) {
    case kSelGetInfos:
        pb->arg1 = 0;
        pb->arg2 = (int32_t)0xF0020602u;
        pb->record = 0;
        PutCounted(pb->name, "shop.data");
        PutCounted(pb->text, "shop.structure");
        break;
    case kSelGetUsers:
        pb->data = (int32_t)NewHandleClear(2);
        pb->arg1 = 0;
        pb->arg2 = 0;
        break;
    case kSelGetLoginfo:
        pb->data = (int32_t)gLoginfo;
        break;
    default:
        break;
    }
}

void IgnoreAlert(int16_t, int16_t, ConstStringPtr, void *) {}

std::string ProgramFolder()
{
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    path[n > 0 ? n : 0] = 0;
    std::string p = path;
    return p.substr(0, p.rfind('/'));
}

// n creations of records of table 1, after a description of two tables.
void WriteJournal(const std::string &path, uint32_t n)
{
    Bytes b;
    b.reserve((size_t)n * 24 + 512);
    AddHeaderlog(b, Header());
    Rec s;
    s.kind = 7;
    s.tablenum = 0;
    Bytes desc;
    AddSimpleDescription(desc, {"Customers", "Orders"}, 3, true);
    s.datalen = (uint32_t)desc.size();
    uint32_t last = AddRecordHeader(b, s);
    b.insert(b.end(), desc.begin(), desc.end());
    Rec r;
    for (uint32_t i = 0; i < n; i++) {
        r.recnum = (int32_t)i;
        r.stamp = 3000000000u + i;
        r.user = 0;
        last = AddRecord(b, r);
    }
    PutBE32(b, 0, n);
    PutBE32(b, 12, n);
    SetLastpos(b, last);
    WriteFile(path, b);
}

struct ListRun {
    TempDir dir;
    RestoreContext ctx;
    int16_t res = -1;
    bool ok = false;
};

// The window and the list of a journal of n entries, as an operator would have them.
void Open(ListRun *run, uint32_t n)
{
    RestoreContext &ctx = run->ctx;
    WriteJournal(run->dir.File("list.journal"), n);
    {
        std::ofstream s(run->dir.File("script.txt"));
        s << "choose " << run->dir.File("list.journal") << "\nwait\n";
    }
    if (chdir(run->dir.path.c_str()) != 0 ||
        !StartHeadlessBackend(1024, 768, run->dir.File("script.txt").c_str(), run->dir.File("transcript.txt").c_str()))
        return;
    SetHeadlessRealSleep(false);
    run->res = OpenResFilePath((ProgramFolder() + "/Restore.rsrc").c_str(), fsRdPerm);
    if (run->res <= 0)
        return;
    gLoginfo = NewHandleClear(32);
    uint32_t baseid = 0xBA5E, lognum = 1;
    memcpy(static_cast<unsigned char *>(HDeref(gLoginfo)) + 8, &baseid, 4);
    memcpy(static_cast<unsigned char *>(HDeref(gLoginfo)) + 22, &lognum, 4);
    unsigned char init[16] = {};
    uint32_t token = AddressToToken(reinterpret_cast<const void *>(&ListEngine));
    memcpy(init + 12, &token, 4);
    ZyPack(-1, init, nullptr, nullptr);
    SetAlertObserver(IgnoreAlert, nullptr);
    memset(&ctx, 0, sizeof ctx);
    CreateContext(&ctx);
    ctx.itemtable = NewHandle(0);
    ctx.window = MakeWindowFromTemplate(kModuleWindow, ctx.itemtable, ItemCallback, &ctx);
    if (ctx.window == nullptr)
        return;
    for (int16_t id : {kAboutMenu, kCommandMenu}) {
        MenuHandle m = GetMenu(id);
        DetachResource(m);
        AddStripMenu(ctx.striplist, m);
    }
    Rect port;
    GetPortBounds(GetWindowPort(ctx.window), &port);
    Rect bar{kListRowsTop, (int16_t)(port.right + 1 - 16), 245, (int16_t)(port.right + 1)};
    ctx.scrollbar =
        NewControl(ctx.window, &bar, nullptr, false, 0, 0, 0, scrollBarProc, (int32_t)AddressToToken(&ctx));
    ctx.visiblerows = 6;
    ctx.listright = bar.left;
    ctx.minwidth = bar.right;
    ResizeModuleWindow(&ctx, (int16_t)(port.bottom - port.top), (int16_t)(port.right - port.left));
    OpenJournal(&ctx);
    if (!ctx.journalopen || ctx.entrycount != (int32_t)n)
        return;
    ToggleListPane(&ctx);
    SetPortWindowPort(ctx.window);
    run->ok = ctx.listshown;
}

void Close(ListRun *run)
{
    RestoreContext &ctx = run->ctx;
    if (ctx.journalopen)
        CloseJournal(&ctx);
    if (ctx.window != nullptr)
        DisposeWindow(ctx.window);
    DisposeStripMenus(ctx.striplist);
    DisposeHandle(ctx.itemtable);
    ReleaseContext(&ctx);
    SetAlertObserver(nullptr, nullptr);
    StopBackend();
    if (run->res > 0)
        CloseResFile(run->res);
    DisposeHandle(gLoginfo);
    gLoginfo = 0;
}

// The first visible row at a fraction of the list: 0, a half, the end.
void ScrollTo(RestoreContext *ctx, int32_t top)
{
    ctx->toprow = top;
    SetControlValue(ctx->scrollbar, (int16_t)(top / ctx->scrollscale));
}

void Redraw(benchmark::State &state, uint32_t n, int where)
{
    ListRun run;
    Open(&run, n);
    if (!run.ok) {
        state.SkipWithError("the list could not be shown");
        Close(&run);
        return;
    }
    RestoreContext &ctx = run.ctx;
    int32_t top = where == 0 ? 0 : where == 1 ? ctx.entrycount / 2 : ctx.entrycount - ctx.visiblerows;
    for (auto _ : state) {
        ScrollTo(&ctx, top);
        // An update of the whole window, then a page down.
        DrawModuleWindow(&ctx);
        ScrollArrowAction(ctx.scrollbar, kControlPageDown);
    }
    state.counters["entries"] = ctx.entrycount;
    Close(&run);
}

void BM_ListRedraw100(benchmark::State &state) { Redraw(state, 100, (int)state.range(0)); }
void BM_ListRedraw5M(benchmark::State &state) { Redraw(state, 5000000, (int)state.range(0)); }
BENCHMARK(BM_ListRedraw100)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListRedraw5M)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
