// The engine's own view of the records it shares with a plug-in module: the
// parameter block of every engine call, the record header that EX_PerformAction
// and EX_FieldText receive, the engine record of EX_Get_infos and the journal state
// record of EX_Get_loginfo. All native byte order; addresses in 32-bit slots are
// address tokens (zp_memory.h).
//
// Parameter block (1,484 bytes, owned by the caller):
//   offset  size  use
//   4       4     handle out (EX_Get_infos: the engine record)
//   10      256   counted string in or out (a name)
//   266     4     routine, handle or address
//   270     2     result, 0 = success
//   272     4     value in or out
//   276     4     value in or out
//   280     4     value in
//   310     256   counted string in or out (a name or text)
#pragma once
#include <cstddef>
#include <cstdint>

#include "zp_plugin.h"

namespace zy {

#pragma pack(push, 1)
struct ParamBlock {
    uint8_t unused0[4];
    uint32_t handle;        // 4
    uint8_t unused8[2];
    uint8_t name[256];      // 10
    uint32_t routine;       // 266
    int16_t result;         // 270
    int32_t value272;       // 272
    int32_t value276;       // 276
    int32_t value280;       // 280
    uint8_t unused284[26];
    uint8_t text[256];      // 310
    uint8_t rest[kEngineParamBlockSize - 566];
};

// The 24-byte record header of a journal record, in native order.
struct ActionRecordHeader {
    uint32_t tag;
    uint32_t stamp;
    uint8_t kind;
    uint8_t spare;
    int16_t process;
    int16_t user;
    int32_t recnum;
    int16_t tablenum;
    uint32_t datalen;
};

// The toolbox event record of an area event.
struct AreaEvent {
    int16_t what;
    int32_t message;
    int32_t when;
    int16_t whereV, whereH;
    uint16_t modifiers;
};
#pragma pack(pop)

static_assert(sizeof(ParamBlock) == kEngineParamBlockSize, "parameter block is 1,484 bytes");
static_assert(offsetof(ParamBlock, handle) == 4 && offsetof(ParamBlock, name) == 10 &&
                  offsetof(ParamBlock, routine) == 266 && offsetof(ParamBlock, result) == 270 &&
                  offsetof(ParamBlock, value272) == 272 && offsetof(ParamBlock, value276) == 276 &&
                  offsetof(ParamBlock, value280) == 280 && offsetof(ParamBlock, text) == 310,
              "parameter block offsets");
static_assert(sizeof(ActionRecordHeader) == 24 && offsetof(ActionRecordHeader, kind) == 8 &&
                  offsetof(ActionRecordHeader, process) == 10 &&
                  offsetof(ActionRecordHeader, recnum) == 14 &&
                  offsetof(ActionRecordHeader, tablenum) == 18 &&
                  offsetof(ActionRecordHeader, datalen) == 20,
              "record header layout");
static_assert(sizeof(AreaEvent) == 16, "event record is 16 bytes");

// The engine record handed out by EX_Get_infos: 512 bytes, the open structure
// file's reference as an int16 at byte 296.
enum { kEngineRecordSize = 512, kEngineRecordStructRef = 296 };

// The journal state record of EX_Get_loginfo (32 bytes; unnamed bytes are zero):
//   8 u32 baseid, 14 i32 counter high half, 18 u32 counter low half, 22 u32 lognum,
//   26 u8 integrated, 27 u8 logflags
enum {
    kLogInfoSize = 32,
    kLogInfoBaseid = 8,
    kLogInfoCounterHi = 14,
    kLogInfoCounterLo = 18,
    kLogInfoLognum = 22,
    kLogInfoIntegrated = 26,
    kLogInfoFlags = 27,
};

// Engine selectors.
enum : int32_t {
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

// Information flags of EX_Get_infos.
enum : uint32_t {
    kInfoLaunchedByEngine = 0x02000000u,
    kInfoRunRefused = 0x04000000u,
};

// A version the module accepts (low half 0x0660 lies in its 0x0602..0x07FF range).
enum : uint32_t { kDefaultEngineVersion = 0x00000660u };

}  // namespace zy
