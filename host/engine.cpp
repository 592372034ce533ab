// The EX_ calls: one thin wrapper per engine selector, over EngineEntry.
#include "host/engine.h"

#include <string.h>

#include "zp_memory.h"
#include "base/diagnostics.h"
#include "base/strings.h"

// Turns the module's requests into calls of one engine routine: a wrapper stores its inputs in the
// caller's parameter block, CallEngine sends the selector, and the answer is read from the same
// block. SetEngineEntryFromRecord has to come first, since CallEngine reaches the engine only
// through the pointer it keeps. Fields a wrapper does not set go out as the previous call left
// them.
EngineEntryProc EngineEntry = nullptr;

void SetEngineEntryFromRecord(const void *initRecord)
{
    uint32_t token = 0;
    // Copied as bytes, so the record needs no particular alignment; its first 16 bytes (12 + 4)
    // must be readable.
    memcpy(&token, static_cast<const unsigned char *>(initRecord) + 12, sizeof token);
    EngineEntry = reinterpret_cast<EngineEntryProc>(TokenToAddress(token));
}

void CallEngine(int32_t selector, EngineParamBlock *pb)
{
    if (EngineEntry == nullptr) {
        pb->result = paramErr;
        DebugText("no engine entry");
        return;
    }
    EngineEntry(selector, pb);
}

// Addresses travel as tokens. A token is never released here: the engine may still
// hold the routine's, and the same address always maps to the same token, so the
// headers sent from one local record do not make the table grow.
static int32_t TokenOf(const void *address)
{
    return static_cast<int32_t>(AddressToToken(address));
}

OSErr EX_Get_infos(EngineParamBlock *pb)
{
    CallEngine(kSelGetInfos, pb);
    if (pb->result != noErr)
        DebugText("Error in EX_Get_infos");
    return pb->result;
}

void EX_StartRun(EngineParamBlock *pb, RunRoutineProc routine, ConstStringPtr taskName)
{
    pb->data = TokenOf(reinterpret_cast<const void *>(routine));
    pb->arg3 = kStartRunTaskParam;
    // Overwrites the structure name that EX_Get_infos left in text, so a caller that needs it
    // takes it before this call.
    CopyCountedString(taskName, pb->text);
    CallEngine(kSelStartRun, pb);
}

void EX_Yield(EngineParamBlock *pb) { CallEngine(kSelYield, pb); }

void EX_EndRun(EngineParamBlock *pb) { CallEngine(kSelEndRun, pb); }

void EX_NewWindow(EngineParamBlock *pb) { CallEngine(kSelNewWindow, pb); }

void EX_Get_users(EngineParamBlock *pb) { CallEngine(kSelGetUsers, pb); }

int32_t EX_Get_task(EngineParamBlock *pb)
{
    CallEngine(kSelGetTask, pb);
    return pb->arg1;
}

void EX_Pause(EngineParamBlock *pb, int32_t task)
{
    pb->arg1 = task;
    pb->arg2 = kPauseTicks;
    CallEngine(kSelPause, pb);
}

Handle EX_Get_loginfo(EngineParamBlock *pb)
{
    CallEngine(kSelGetLoginfo, pb);
    return static_cast<Handle>(pb->data);
}

void EX_Save_loginfo(EngineParamBlock *pb) { CallEngine(kSelSaveLoginfo, pb); }

OSErr EX_OpenLog(EngineParamBlock *pb, ConstStringPtr journalName, int16_t vref)
{
    CopyCountedString(journalName, pb->name);
    pb->arg1 = vref;
    // Replaces the result of an earlier call in this block; if the engine writes none, the opening
    // counts as successful.
    pb->result = noErr;
    CallEngine(kSelOpenLog, pb);
    CheckOSErr(pb->result, "EX_OpenLog");
    return pb->result;
}

OSErr EX_PerformAction(EngineParamBlock *pb, Handle data, const headerrec *header)
{
    pb->data = static_cast<int32_t>(data);
    pb->arg1 = TokenOf(header);
    CallEngine(kSelPerformAction, pb);
    CheckOSErr(pb->result, "EX_PerformAction : ");
    return pb->result;
}

void OpenActionChannel(ActionChannel *c)
{
    memset(c, 0, sizeof *c);
    c->headerToken = TokenOf(&c->header);
}

OSErr ChannelPerformAction(ActionChannel *c, Handle data, const headerrec *header)
{
    // The token names the channel's own header, so the caller's is copied there and need not
    // outlive the call.
    c->header = *header;
    EngineParamBlock *pb = &c->pb;
    // The engine may write to data and arg1, so both are set again for every action.
    pb->data = static_cast<int32_t>(data);
    pb->arg1 = c->headerToken;
    pb->result = paramErr;
    CallEngine(kSelPerformAction, pb);
    CheckOSErr(pb->result, "EX_PerformAction : ");
    return pb->result;
}

void EX_FieldText(EngineParamBlock *pb, Handle image, const headerrec *header, int32_t field)
{
    pb->data = static_cast<int32_t>(image);
    pb->arg1 = TokenOf(header);
    pb->arg2 = field;
    // Without an engine entry only the result changes, and text keeps its earlier content.
    CallEngine(kSelFieldText, pb);
}
