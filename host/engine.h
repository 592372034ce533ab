// Calls into the engine. Every call goes through EngineEntry with a selector and the
// address of an EngineParamBlock that the caller keeps on its stack; the engine reads
// and writes fixed offsets of it. The caller does not clear the block between calls:
// EX_StartRun, for one, sends back the block that EX_Get_infos just filled.
//
// EngineParamBlock (1,484 bytes, native order):
//   offset  size  field    use
//   4       4     record   out: handle of the engine record (int16 @296: structure file)
//   10      256   name     in/out: counted string
//   266     4     data     in/out: a routine, handle or address (as a 32-bit token)
//   270     2     result   out: 0 = success
//   272     4     arg1     in/out
//   276     4     arg2     in/out
//   280     4     arg3     in
//   310     256   text     in/out: counted string
#pragma once
#include "zp_types.h"
#include "zp_plugin.h"
#include "base/journal_format.h"

#pragma pack(push, 1)
struct EngineParamBlock {
    uint8_t spare0[4];
    Handle record;
    uint8_t spare1[2];
    Str255 name;
    int32_t data;
    int16_t result;
    int32_t arg1;
    int32_t arg2;
    int32_t arg3;
    uint8_t spare2[26];
    Str255 text;
    uint8_t spare3[918];
};
#pragma pack(pop)

static_assert(sizeof(EngineParamBlock) == kEngineParamBlockSize, "EngineParamBlock is 1,484 bytes");
static_assert(offsetof(EngineParamBlock, record) == 4, "record at 4");
static_assert(offsetof(EngineParamBlock, name) == 10, "name at 10");
static_assert(offsetof(EngineParamBlock, data) == 266, "data at 266");
static_assert(offsetof(EngineParamBlock, result) == 270, "result at 270");
static_assert(offsetof(EngineParamBlock, arg1) == 272, "arg1 at 272");
static_assert(offsetof(EngineParamBlock, arg2) == 276, "arg2 at 276");
static_assert(offsetof(EngineParamBlock, arg3) == 280, "arg3 at 280");
static_assert(offsetof(EngineParamBlock, text) == 310, "text at 310");

enum EngineSelector : int32_t {
    kSelGetInfos = 56,
    kSelStartRun = 158,
    kSelYield = 122,
    kSelEndRun = 86,
    kSelNewWindow = 134,
    kSelGetUsers = 112,
    kSelGetTask = 91,
    kSelPause = 89,
    kSelGetLoginfo = 113,
    kSelSaveLoginfo = 114,
    kSelOpenLog = 142,
    kSelPerformAction = 106,
    kSelFieldText = 128,
};

// Flags word of EX_Get_infos (arg1).
enum : uint32_t {
    InfoLaunchedByEngine = 0x02000000u,
    InfoRunRefused = 0x04000000u,
};

enum { kStartRunTaskParam = -16000, kPauseTicks = 30, kEngineRecordStructRef = 296 };

// The engine's entry routine, kept from the last initialisation; nullptr before it.
extern EngineEntryProc EngineEntry;

// Resolves the entry token of an initialisation record (u32 at offset 12) and keeps
// it as EngineEntry; an unknown token leaves no entry at all.
void SetEngineEntryFromRecord(const void *initRecord);

// Sends one selector with the block. Without an engine entry nothing is called and
// the block's result reads paramErr, so a caller never acts on stale answers.
void CallEngine(int32_t selector, EngineParamBlock *pb);

// Out: record, name (second name), text (structure name), arg1 flags, arg2 version.
// A non-zero result is written to the debug output as "Error in EX_Get_infos".
OSErr EX_Get_infos(EngineParamBlock *pb);
// The engine later calls routine once, in a task of its own named taskName.
void EX_StartRun(EngineParamBlock *pb, RunRoutineProc routine, ConstStringPtr taskName);
void EX_Yield(EngineParamBlock *pb);
void EX_EndRun(EngineParamBlock *pb);          // last engine call of a run
void EX_NewWindow(EngineParamBlock *pb);       // just before the module makes a window
// Out: data = handle of 32-byte name slots (the module owns it), arg1 user count,
// arg2 count of the further names.
void EX_Get_users(EngineParamBlock *pb);
int32_t EX_Get_task(EngineParamBlock *pb);     // value for EX_Pause
void EX_Pause(EngineParamBlock *pb, int32_t task);
Handle EX_Get_loginfo(EngineParamBlock *pb);   // the engine's JournalInfoRecord, changed in place
void EX_Save_loginfo(EngineParamBlock *pb);
// Hands a journal to the engine; a failure is written as "EX_OpenLog:<code>".
OSErr EX_OpenLog(EngineParamBlock *pb, ConstStringPtr journalName, int16_t vref);
// One action: the record data handle (or 0) and the record header. A failure is
// written as "EX_PerformAction : :<code>". The module keeps ownership of data.
OSErr EX_PerformAction(EngineParamBlock *pb, Handle data, const headerrec *header);
// One run's actions through one parameter block and one header record whose address
// token is taken once, for a caller that sends many: the block is cleared when the
// channel is opened, not for every action. The channel must stay where it is from
// OpenActionChannel to its last action (its header's token names its address).
struct ActionChannel {
    EngineParamBlock pb;
    headerrec header;        // the header of the action being sent
    int32_t headerToken;     // header's address token
};
void OpenActionChannel(ActionChannel *c);
// EX_PerformAction of data (or 0) and a copy of *header, with the block's result set to
// paramErr before the call, so that a result the engine never wrote never reads as done.
OSErr ChannelPerformAction(ActionChannel *c, Handle data, const headerrec *header);
// Field value of a record image as text, left in pb->text.
void EX_FieldText(EngineParamBlock *pb, Handle image, const headerrec *header, int32_t field);
