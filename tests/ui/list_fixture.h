// The list view in the real module window on a headless screen: the window built from
// its template as a run builds it, a journal written byte by byte, opened through the
// open command (the get-file dialog answered by a one-line script) and analysed, then
// driven by injected presses and keys through the event loop. A stand-in engine
// answers the module's selectors: users of both groups, the journal state that decides
// which entries the database holds, and field texts made from the record's bytes.
// Every text drawn in the window is recorded with its pen position and colour.
#pragma once
#include <gtest/gtest.h>

#include <string.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "../journal/journal_fixture.h"
#include "host/context.h"
#include "host/engine.h"
#include "host/module.h"
#include "host/resource_ids.h"
#include "journal/opindex.h"
#include "ui/alerts.h"
#include "ui/commands.h"
#include "ui/draw_helpers.h"
#include "ui/event_poll.h"
#include "ui/item_rect.h"
#include "ui/journal_commands.h"
#include "ui/list_view.h"
#include "ui/module_window.h"
#include "ui/operation_window.h"
#include "ui/strip.h"
#include "zp_backend.h"
#include "zp_controls.h"
#include "zp_dates.h"
#include "zp_memory.h"
#include "zp_menus.h"
#include "zp_resources.h"
#include "zp_windows.h"

#include "support/recorder.h"

namespace lv {

// ---- The engine --------------------------------------------------------------------

struct Engine {
    Handle loginfo = 0;
    std::vector<std::string> firstGroup{"Alice", "Bruno", "Chloe"};
    std::vector<std::string> secondGroup{"Sales", "Accounting"};
    std::vector<int32_t> fieldCalls;   // field numbers asked of EX_FieldText
};
inline Engine *gEngine = nullptr;

inline void PutCounted(unsigned char *p, const std::string &s)
{
    p[0] = (unsigned char)s.size();
    memcpy(p + 1, s.data(), s.size());
}

extern "C" inline void ListEngineEntry(int32_t selector, void *block)
{
    EngineParamBlock *pb = static_cast<EngineParamBlock *>(block);
    Engine *e = gEngine;
    pb->result = 0;
    if (e == nullptr)
        return;
    switch (selector) {
    case kSelGetInfos:
        pb->arg1 = 0;
        pb->arg2 = (int32_t)0xF0020602u;
        pb->record = 0;
        PutCounted(pb->name, "shop.data");
        PutCounted(pb->text, "shop.structure");
        break;
    case kSelGetUsers: {
        size_t n = e->firstGroup.size() + e->secondGroup.size();
        Handle h = NewHandleClear((int32_t)(n * 32 + 2));
        unsigned char *p = static_cast<unsigned char *>(HDeref(h));
        size_t i = 0;
        for (const std::string &u : e->firstGroup)
            PutCounted(p + 32 * i++, u);
        for (const std::string &u : e->secondGroup)
            PutCounted(p + 32 * i++, u);
        pb->data = (int32_t)h;
        pb->arg1 = (int32_t)e->firstGroup.size();
        pb->arg2 = (int32_t)e->secondGroup.size();
        break;
    }
    case kSelGetLoginfo:
        pb->data = (int32_t)e->loginfo;
        break;
    case kSelGetTask:
        pb->arg1 = 7;
        break;
    case kSelFieldText: {
        // The value names the field and the image's first byte and length, so a row
        // shows which bytes reached the engine for which field.
        const headerrec *h = static_cast<const headerrec *>(TokenToAddress((uint32_t)pb->arg1));
        Handle image = (Handle)pb->data;
        const unsigned char *d = static_cast<const unsigned char *>(HDeref(image));
        e->fieldCalls.push_back(pb->arg2);
        if (h == nullptr || d == nullptr || GetHandleSize(image) < 1) {
            pb->result = paramErr;
            pb->text[0] = 0;
            break;
        }
        PutCounted(pb->text, "f" + std::to_string(pb->arg2) + "=" + std::to_string(d[0]) + "/" +
                                 std::to_string(GetHandleSize(image)) + "/t" + std::to_string(h->tablenum));
        break;
    }
    default:
        break;
    }
}

// ---- Journals ----------------------------------------------------------------------

struct Op {
    uint8_t kind = 1;
    int16_t user = 1;
    int32_t recnum = 0;
    int16_t table = 1;
    int16_t process = 1;
    uint32_t datalen = 0;
};

inline uint32_t StampOf(size_t i) { return 3000000000u + (uint32_t)i * 61u; }

struct Built {
    jt::Bytes bytes;
    std::vector<uint32_t> at;   // header position of each op
};

// A journal of the ops after the description desc, whose record is tagged wide or
// narrow; op i has stamp StampOf(i). Record operations count from 0.
inline Built JournalWith(const jt::Bytes &desc, bool wide, const std::vector<Op> &ops)
{
    Built b;
    jt::AddHeaderlog(b.bytes, jt::Header());
    jt::Rec s;
    s.tag = wide ? kTagWide : kTagNarrow;
    s.kind = 7;
    s.tablenum = 0;
    s.datalen = (uint32_t)desc.size();
    s.stamp = StampOf(0);
    uint32_t last = jt::AddRecordHeader(b.bytes, s);
    b.bytes.insert(b.bytes.end(), desc.begin(), desc.end());
    uint32_t counted = 0;
    for (size_t i = 0; i < ops.size(); i++) {
        jt::Rec r;
        r.kind = ops[i].kind;
        r.user = ops[i].user;
        r.recnum = ops[i].recnum;
        r.tablenum = ops[i].table;
        r.process = ops[i].process;
        r.datalen = ops[i].datalen;
        r.stamp = StampOf(i);
        last = jt::AddRecord(b.bytes, r);
        b.at.push_back(last);
        counted += ops[i].kind >= 1 && ops[i].kind <= 3;
    }
    jt::PutBE32(b.bytes, 0, counted);
    jt::PutBE32(b.bytes, 12, counted);   // lastop
    jt::SetLastpos(b.bytes, last);
    return b;
}

// A journal of the ops after a wide description of tables "Customers" and "Orders".
inline Built MakeJournal(const std::vector<Op> &ops)
{
    jt::Bytes desc;
    jt::AddSimpleDescription(desc, {"Customers", "Orders"}, 3, true);
    return JournalWith(desc, true, ops);
}

// n single record operations; op i is a creation of record i.
inline std::vector<Op> Creations(int n)
{
    std::vector<Op> ops((size_t)n);
    for (int i = 0; i < n; i++)
        ops[(size_t)i].recnum = i;
    return ops;
}

// ---- What was drawn ----------------------------------------------------------------

struct Drawn {
    int16_t h, v;
    std::string text;
    RGBColor fg;
};
inline std::vector<Drawn> *gDrawn = nullptr;

inline void RecordingText(int16_t count, const void *text)
{
    if (gDrawn != nullptr) {
        Point pen;
        GetPen(&pen);
        Drawn d{pen.h, pen.v, std::string(static_cast<const char *>(text), (size_t)count), {}};
        GetForeColor(&d.fg);
        gDrawn->push_back(d);
    }
    StdText(count, text);
}

inline std::string Str(ConstStringPtr s) { return std::string(reinterpret_cast<const char *>(s + 1), s[0]); }
inline std::string ListString(int16_t list, int16_t index)
{
    Str255 s;
    GetIndString(s, list, index);
    return Str(s);
}

// ---- The fixture -------------------------------------------------------------------

class ListTest : public ::testing::Test {
protected:
    jt::TempDir dir;
    RestoreContext ctx;
    Engine engine;
    std::vector<Drawn> drawn;
    zytest::Recorder seen;   // the alerts the module raised
    QDProcs recording;
    int16_t resRef = -1;
    int16_t previousRes = 0;
    char savedFolder[4096] = {};
    bool started = false;

    void SetUp() override
    {
        ASSERT_NE(getcwd(savedFolder, sizeof savedFolder), nullptr);
        ASSERT_EQ(chdir(dir.path.c_str()), 0);
        memset(&ctx, 0, sizeof ctx);
        gEngine = &engine;
        engine.loginfo = NewHandleClear(32);
        SetHeadlessRealSleep(false);
        SetAlertObserver(zytest::Recorder::ObserveAlert, &seen);
    }
    void TearDown() override
    {
        gDrawn = nullptr;
        if (started) {
            if (ctx.journalopen)
                CloseJournal(&ctx);
            if (ctx.window != nullptr)
                DisposeWindow(ctx.window);
            ctx.window = nullptr;
            DisposeStripMenus(ctx.striplist);
            DisposeHandle(ctx.itemtable);
            ReleaseContext(&ctx);
        }
        SetAlertObserver(nullptr, nullptr);
        SetReportedPixelDepth(32);
        StopBackend();
        if (resRef > 0)
            CloseResFile(resRef);
        UseResFile(previousRes);
        EngineEntry = nullptr;
        gEngine = nullptr;
        DisposeHandle(engine.loginfo);
        ClearInjectedInput();
        EXPECT_EQ(chdir(savedFolder), 0);
    }

    // The engine's counter: the database holds the first `counter` record operations.
    void SetCounter(int64_t counter)
    {
        unsigned char *p = static_cast<unsigned char *>(HDeref(engine.loginfo));
        uint32_t baseid = 0xBA5E, lognum = 1;
        int32_t hi = (int32_t)(counter >> 32);
        uint32_t lo = (uint32_t)counter;
        memcpy(p + 8, &baseid, 4);
        memcpy(p + 14, &hi, 4);
        memcpy(p + 18, &lo, 4);
        memcpy(p + 22, &lognum, 4);
    }

    // The module window as OpenModuleWindow builds it, without its loop.
    void BuildWindow()
    {
        ctx.itemtable = NewHandle(0);
        ctx.window = MakeWindowFromTemplate(kModuleWindow, ctx.itemtable, ItemCallback, &ctx);
        ASSERT_NE(ctx.window, nullptr);
        ctx.opwindow = &kModuleOperationWindow;
        EngineParamBlock pb;
        pb.data = 0;
        EX_Get_users(&pb);
        ctx.usernames = (Handle)pb.data;
        ctx.usercount = pb.arg1;
        ctx.usercount2 = pb.arg2;
        for (int16_t id : {kAboutMenu, kCommandMenu}) {
            MenuHandle m = GetMenu(id);
            ASSERT_NE(m, 0u);
            DetachResource(m);
            AddStripMenu(ctx.striplist, m);
        }
        ctx.selection = -1;
        Rect port;
        GetPortBounds(GetWindowPort(ctx.window), &port);
        Rect bar{kListRowsTop, (int16_t)(port.right + 1 - 16), 245, (int16_t)(port.right + 1)};
        ctx.scrollbar = NewControl(ctx.window, &bar, nullptr, false, 0, 0, 0, scrollBarProc,
                                   (int32_t)AddressToToken(&ctx));
        ctx.visiblerows = 6;
        ctx.listright = bar.left;
        ctx.minwidth = bar.right;
        LayOutListColumns(&ctx);
        ResizeModuleWindow(&ctx, (int16_t)(port.bottom - port.top), (int16_t)(port.right - port.left));
        // As the module's build ends: the script learns where the window's items lie.
        NameScriptTargets(&ctx);
        SetStdProcs(&recording);
        recording = DrawingProcs;
        recording.textProc = RecordingText;
        SetPortProcs(GetWindowPort(ctx.window), &recording);
    }

    // A screen, the module's resources and window, and the journal opened through the
    // open command with the database at counter. Script lines after "choose" run too.
    void Start(const Built &journal, int64_t counter, int16_t width = 1024, int16_t height = 768,
               const std::string &moreSteps = "", const std::string &chosen = "")
    {
        jt::WriteFile(dir.File("test.journal"), journal.bytes);
        {
            std::ofstream s(dir.File("script.txt"));
            s << "choose " << (chosen.empty() ? dir.File("test.journal") : chosen) << "\n" << moreSteps;
        }
        ASSERT_TRUE(StartHeadlessBackend(width, height, dir.File("script.txt").c_str(),
                                         dir.File("transcript.txt").c_str()));
        ClearInjectedInput();
        previousRes = CurResFile();
        resRef = OpenResFilePath(ZY_BIN_DIR "/Restore.rsrc", fsRdPerm);
        ASSERT_GT(resRef, 0);
        unsigned char init[16] = {};
        uint32_t token = AddressToToken(reinterpret_cast<const void *>(&ListEngineEntry));
        memcpy(init + 12, &token, 4);
        ZyPack(-1, init, nullptr, nullptr);
        SetCounter(counter);
        CreateContext(&ctx);
        started = true;
        BuildWindow();
        OpenJournal(&ctx);
        FinishScript();
        Pump();
    }

    // A script that has given all its answers asks for the window to close, as a run
    // would end; the tests go on driving the window themselves.
    void FinishScript()
    {
        EventRecord ev;
        for (int i = 0; i < 10 && !HeadlessScriptFinished(); i++)
            EventAvail(everyEvent, &ev);
        // Taken out of the queue the way the loop would, but not acted on: the updates,
        // and the close request that comes once the window is idle.
        for (int i = 0; i < 50; i++) {
            if (!GetNextEvent(everyEvent, &ev))
                continue;
            if (ev.what == updateEvt) {
                BeginUpdate(EventWindow(&ev));
                DrawModuleWindow(&ctx);
                EndUpdate(EventWindow(&ev));
            }
        }
        ClearInjectedInput();
    }

    // Event loop passes until the queue is taken; updates are drawn on the way.
    void Pump(int passes = 40)
    {
        for (int i = 0; i < passes; i++)
            EventLoopPass(&ctx);
    }

    Point GlobalOf(int h, int v)
    {
        Rect b;
        GetWindowBounds(ctx.window, &b);
        return Point{(int16_t)(b.top + v), (int16_t)(b.left + h)};
    }
    // A press at a local point, held for `holds` more turns, released there; then the
    // event loop takes it.
    void Press(int h, int v, int holds = 0)
    {
        Point g = GlobalOf(h, v);
        InjectMouseMove(g);
        InjectMouseDown(g, 0);
        // Each turn the mouse stirs by a pixel, as a held hand does.
        for (int i = 0; i < holds; i++)
            InjectMouseMove(Point{g.v, (int16_t)(g.h + (i % 2 == 0 ? 1 : 0))});
        InjectMouseUp(g);
        Pump();
    }
    void Drag(int h, int v, int toH, int toV)
    {
        Point a = GlobalOf(h, v);
        Point b = GlobalOf(toH, toV);
        InjectMouseMove(a);
        InjectMouseDown(a, 0);
        InjectMouseMove(Point{(int16_t)((a.v + b.v) / 2), b.h});
        InjectMouseMove(b);
        InjectMouseUp(b);
        Pump();
    }
    void Key(int16_t ch, int16_t code)
    {
        InjectKey(ch, code, 0);
        Pump();
    }
    void ShowList()
    {
        Rect r = Item(kItemToggle);
        Press((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        ASSERT_TRUE(ctx.listshown);
    }

    Rect Item(int16_t item)
    {
        Rect r{0, 0, 0, 0};
        GetItemRect(kModuleWindow, &r, ctx.itemtable, item);
        return r;
    }
    Rect Bar()
    {
        Rect r;
        GetControlBounds(ctx.scrollbar, &r);
        return r;
    }
    int16_t WindowHeight()
    {
        Rect r;
        GetPortBounds(GetWindowPort(ctx.window), &r);
        return (int16_t)(r.bottom - r.top);
    }

    // Records every text drawn from now on (cleared first).
    void Record()
    {
        drawn.clear();
        gDrawn = &drawn;
    }
    // The texts drawn on row r's baseline, left to right as drawn.
    std::vector<Drawn> RowTexts(int r) const
    {
        std::vector<Drawn> out;
        for (const Drawn &d : drawn)
            if (d.v == kListRowsTop + kListRowPitch * r + kListTextDrop)
                out.push_back(d);
        return out;
    }
    // The text drawn in row r that starts at or ends at an x position.
    std::string RowTextAt(int r, int h) const
    {
        for (const Drawn &d : RowTexts(r))
            if (d.h == h)
                return d.text;
        return "";
    }
    // The record number drawn last in row r (right-aligned to valuescol - 5).
    std::string RecordNumberIn(int r)
    {
        SetPortWindowPort(ctx.window);
        SetMappedTextSize(9);
        std::string found;
        for (const Drawn &d : RowTexts(r)) {
            Str255 s;
            s[0] = (unsigned char)d.text.size();
            memcpy(s + 1, d.text.data(), d.text.size());
            if (d.h + StringWidth(s) == ctx.valuescol - 5)
                found = d.text;
        }
        return found;
    }
    // Every row drawn since Record(), as the rows' indexes.
    std::vector<int> RowsDrawn() const
    {
        std::vector<int> rows;
        for (const Drawn &d : drawn) {
            int dv = d.v - kListRowsTop - kListTextDrop;
            if (d.v >= kListRowsTop && dv % kListRowPitch == 0) {
                int r = dv / kListRowPitch;
                if (rows.empty() || rows.back() != r)
                    rows.push_back(r);
            }
        }
        return rows;
    }

    // The screen's pixels of a local rectangle, row by row.
    std::vector<uint32_t> Pixels(const Rect &r)
    {
        SetPortWindowPort(ctx.window);
        std::vector<uint32_t> out;
        int16_t w, h;
        const uint32_t *px = ScreenPixels(&w, &h);
        Point o = GlobalOf(0, 0);
        for (int y = r.top; y < r.bottom; y++)
            for (int x = r.left; x < r.right; x++)
                out.push_back(px[(size_t)(o.v + y) * w + (o.h + x)] & 0x00FFFFFFu);
        return out;
    }
    Rect RowRect(int r, int left, int right)
    {
        int16_t top = (int16_t)(kListRowsTop + kListRowPitch * r);
        return Rect{top, (int16_t)left, (int16_t)(top + kListRowHeight), (int16_t)right};
    }
};

}  // namespace lv
