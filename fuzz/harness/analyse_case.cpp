// The journal case: the analysis against a stand-in engine whose journal state the
// input's header picks, the index it built checked entry by entry, then the
// integration into the same engine, which checks every action it is sent.
#include "common.h"
#include "harness.h"

#include <stdio.h>
#include <string.h>

#include "zp_files.h"
#include "zp_memory.h"
#include "zp_plugin.h"
#include "host/context.h"
#include "host/engine.h"
#include "integrate/integrate.h"
#include "journal/analyse.h"
#include "journal/opindex.h"
#include "ui/operation_window.h"

namespace zyfuzz {

namespace {

struct FuzzEngine {
    Handle loginfo = 0;
    int32_t actions = 0;     // actions performed so far
    int32_t refuseAt = 0;    // the action refused (1-based), 0 for none
    int16_t refusal = 0;
};
FuzzEngine gEngine;

const int16_t kRefusals[4] = {-34, -108, 8001, -1};

// Selector 113 hands out the record; 106 checks the action as the engine would read
// it: a header with a valid tag and a kind it knows, and for kinds 1 and 3 (records
// read from the journal) an image block of exactly datalen bytes, for every other
// action none.
extern "C" void FuzzEngineEntry(int32_t selector, void *block)
{
    EngineParamBlock *pb = static_cast<EngineParamBlock *>(block);
    if (selector == kSelGetLoginfo) {
        pb->data = (int32_t)gEngine.loginfo;
        return;
    }
    if (selector != kSelPerformAction)
        return;
    const headerrec *h = static_cast<const headerrec *>(TokenToAddress((uint32_t)pb->arg1));
    Handle image = (Handle)pb->data;
    if (h == nullptr) {
        Broken("an action without a header");
        pb->result = paramErr;
        return;
    }
    if (!IsValidTag(h->tag))
        Broken("an action with an invalid tag");
    if (h->kind < RecordOp1 || h->kind > CancelTrans)
        Broken("an action of a kind the engine does not perform");
    bool bracket = h->kind >= StartTrans && h->recnum == 0 && h->tablenum == 0 && h->datalen == 0;
    if ((h->kind == RecordOp1 || h->kind == RecordOp3) && !bracket) {
        if (image == 0 || !IsValidHandle(image) || (uint32_t)GetHandleSize(image) != h->datalen)
            Broken("a record image that is not datalen bytes");
    } else if (image != 0) {
        Broken("an image with an action that has none");
    }
    gEngine.actions++;
    pb->result = gEngine.actions == gEngine.refuseAt ? gEngine.refusal : (int16_t)noErr;
}

FilePos64 Pos64From(const uint8_t *p)
{
    FilePos64 v;
    v.hi = (int32_t)BE32(p);
    v.lo = BE32(p + 4);
    return v;
}

void PutRecord(uint32_t baseid, const FilePos64 &counter, uint32_t lognum)
{
    JournalInfoRecord *rec = static_cast<JournalInfoRecord *>(HDeref(gEngine.loginfo));
    memcpy(&rec->baseid, &baseid, 4);
    memcpy(&rec->counter, &counter, sizeof counter);
    memcpy(&rec->lognum, &lognum, 4);
}

// Every entry the analysis left must be one that the list and the integration can
// take: a known kind; a single operation pointing at a header inside the file; a
// transaction with a record whose positions the block really holds, all inside the
// file.
void CheckIndex(const RestoreContext *ctx, uint32_t eof)
{
    if (ctx->entrycount < 0 || (int64_t)ctx->entrycount * kEntrySize > GetHandleSize(ctx->opindex)) {
        Broken("entrycount beyond the index block");
        return;
    }
    // lastdone may name an entry past entrycount, among the trailing entries that the
    // block still holds (a database ahead of the header's lastop), never past those.
    if (ctx->lastdone < -1 || (int64_t)ctx->lastdone * kEntrySize >= GetHandleSize(ctx->opindex))
        Broken("lastdone outside the index block");
    for (int32_t i = 0; i < ctx->entrycount; i++) {
        OperationEntry e = GetOperationEntry(ctx->opindex, i);
        if (e.kind >= RecordOp1 && e.kind <= RecordOp3) {
            if (e.where < kFirstRecordPos || (uint64_t)e.where + kRecordHeaderSize > eof)
                Broken("an entry pointing outside the journal");
        } else if (e.kind >= StartTrans && e.kind <= CancelTrans) {
            if (e.where == 0)
                continue;
            TransRecord tr;
            if (!GetTransRecord(ctx->transactions, e.where, &tr)) {
                Broken("a transaction entry without its record");
                continue;
            }
            TransPositions c;
            uint32_t at = 0, held = 0;
            if (TransPositionsBegin(ctx->transactions, e.where, &c))
                while (NextTransPosition(&c, &at)) {
                    held++;
                    if ((uint64_t)at + kRecordHeaderSize > eof)
                        Broken("a transaction position outside the journal");
                }
            if (tr.npos < 1 || held != tr.npos)
                Broken("a transaction record holding fewer positions than it counts");
        } else {
            Broken("an entry of an unknown kind");
        }
    }
}

}  // namespace

std::string AnalyseCase(const uint8_t *data, size_t size)
{
    Baseline before = TakeBaseline();
    TakeAlerts();
    WriteWorkFile("fuzz.journal", data, size);

    uint32_t spare = size >= 8 ? BE32(data + 4) : 0;
    FilePos64 lastop{0, 0}, firstop{0, 0};
    uint32_t lognum = 1, baseid = 0;
    if (size >= 36) {
        lastop = Pos64From(data + 8);
        firstop = Pos64From(data + 16);
        lognum = BE32(data + 24);
        baseid = BE32(data + 28);
    }
    FilePos64 counter = firstop;
    switch (spare & 3) {
    case 1: counter = lastop; break;
    case 2: counter = FilePos64{0, 0}; break;
    case 3: Pos64Add(&counter, (spare >> 8) & 0xFF); break;
    default: break;
    }
    if (spare & 4)
        baseid ^= 0x5A5A;
    bool option = (spare & 8) != 0;

    gEngine.loginfo = NewHandleClear(32);
    gEngine.actions = 0;
    gEngine.refuseAt = (int32_t)((spare >> 16) & 0xFF);
    gEngine.refusal = kRefusals[(spare >> 24) & 3];
    PutRecord(baseid, counter, lognum);
    EngineEntry = FuzzEngineEntry;

    RestoreContext ctx;
    memset(&ctx, 0, sizeof ctx);
    ctx.moduleresfile = ModuleResFile();
    ctx.opwindow = &kModuleOperationWindow;   // polls as the module's would
    ctx.tablenames = NewHandle(32);
    ctx.selection = -1;
    ctx.nochoicemark = '*';
    ctx.logref = OpenWorkFile("fuzz.journal");
    if (option)
        HoldOption(true);

    char line[256];
    bool accepted = ctx.logref != 0 && AnalyseJournal(&ctx);
    if (option)
        HoldOption(false);
    std::string analysed = TakeAlerts();
    if (!accepted) {
        if (ctx.opindex != 0)
            Broken("a refused journal kept its index");
        snprintf(line, sizeof line, "refused%s", analysed.c_str());
    } else {
        uint32_t eof = 0;
        GetEOF(ctx.logref, &eof);
        CheckIndex(&ctx, eof);
        int32_t last = ctx.selection;
        if ((spare & 16) && last > ctx.lastdone)
            last = ctx.lastdone + (last - ctx.lastdone + 1) / 2;
        int32_t done = ctx.lastdone;
        if (last > ctx.lastdone) {
            done = IntegrateJournal(&ctx, last);
            if (done < ctx.lastdone || done > last)
                Broken("the integration ended outside the entries asked for");
        }
        std::string integrated = TakeAlerts();
        snprintf(line, sizeof line, "accepted%s entries %d lastdone %d; integrated to %d, %d actions%s",
                 analysed.c_str(), (int)ctx.entrycount, (int)ctx.lastdone, (int)done, (int)gEngine.actions,
                 integrated.c_str());
    }

    ReleaseOperationIndex(&ctx);
    DisposeHandle(ctx.shownfields);
    DisposeHandle(ctx.tablenames);
    if (ctx.logref != 0)
        FSClose(ctx.logref);
    DisposeHandle(gEngine.loginfo);
    gEngine.loginfo = 0;
    EngineEntry = nullptr;
    CheckBaseline(before, "the analysis");
    return Outcome(line);
}

}  // namespace zyfuzz
