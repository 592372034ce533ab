// The recording stand-in for the engine's entry routine.
#include "host/fake_engine.h"

// Records each engine call and answers it by writing into the caller's block. gFakeEngine selects
// the object that both keeps the calls and supplies the answers; while it is null, FakeEngineEntry
// returns at once. OtherEngineEntry shares that path under shifted selectors, and MakeInitRecord
// packs a routine's token for the module's initialisation.
FakeEngine *gFakeEngine = nullptr;

// Copied bytewise because offsets such as 266 are not multiples of four.
static void Put32(void *block, int offset, int32_t v) { memcpy(static_cast<unsigned char *>(block) + offset, &v, 4); }
static void Put16(void *block, int offset, int16_t v) { memcpy(static_cast<unsigned char *>(block) + offset, &v, 2); }

extern "C" void FakeEngineEntry(int32_t selector, void *block)
{
    FakeEngine *e = gFakeEngine;
    if (e == nullptr)
        return;
    const unsigned char *bytes = static_cast<const unsigned char *>(block);
    // Copied before the switch writes any answer, so the record shows what the caller sent. The
    // block must hold at least kEngineParamBlockSize bytes.
    e->calls.push_back({selector, std::vector<unsigned char>(bytes, bytes + kEngineParamBlockSize)});
    switch (selector) {
    case 56:
        Put16(block, 270, e->infosResult);
        Put32(block, 272, static_cast<int32_t>(e->flags));
        Put32(block, 276, static_cast<int32_t>(e->version));
        break;
    case 91:
        Put32(block, 272, e->task);
        break;
    case 106:
    case 142:
        Put16(block, 270, e->actionResult);
        break;
    case 112:
        Put32(block, 266, e->answer266);
        Put32(block, 272, e->answer272);
        Put32(block, 276, e->answer276);
        break;
    case 113:
        Put32(block, 266, e->answer266);
        break;
    case 128: {
        unsigned char *text = static_cast<unsigned char *>(block) + 310;
        // The length has one byte, so fieldText may hold at most 255 characters.
        text[0] = static_cast<unsigned char>(e->fieldText.size());
        memcpy(text + 1, e->fieldText.data(), e->fieldText.size());
        break;
    }
    default:
        break;
    }
}

extern "C" void OtherEngineEntry(int32_t selector, void *block)
{
    // A shifted selector matches no case, so the block comes back unanswered: 56 is recorded as
    // 10056.
    FakeEngineEntry(selector + 10000, block);
}

InitRecord MakeInitRecord(EngineEntryProc entry)
{
    InitRecord r;
    memset(r.bytes, 0xEE, sizeof r.bytes);   // only offset 12 may be read
    uint32_t token = AddressToToken(reinterpret_cast<const void *>(entry));
    memcpy(r.bytes + 12, &token, 4);
    return r;
}
