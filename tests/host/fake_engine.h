// A stand-in for the engine's entry routine: it records every call with a copy of the
// parameter block and answers at the block's raw byte offsets, so a wrong field layout
// on the module's side shows up as a wrong answer.
#pragma once
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "zp_memory.h"
#include "zp_plugin.h"

struct EngineCall {
    int32_t selector;
    std::vector<unsigned char> block;   // as the module sent it

    int32_t I32(int offset) const
    {
        int32_t v;
        memcpy(&v, block.data() + offset, 4);
        return v;
    }
    int16_t I16(int offset) const
    {
        int16_t v;
        memcpy(&v, block.data() + offset, 2);
        return v;
    }
    std::string Counted(int offset) const
    {
        return std::string(reinterpret_cast<const char *>(block.data() + offset + 1), block[offset]);
    }
};

struct FakeEngine {
    std::vector<EngineCall> calls;
    int16_t infosResult = 0;
    uint32_t flags = 0;
    uint32_t version = 0xF0020602u;
    int16_t actionResult = 0;    // 106 and 142
    int32_t task = 0;
    int32_t answer266 = 0;       // 112, 113
    int32_t answer272 = 0;       // 112
    int32_t answer276 = 0;       // 112
    std::string fieldText;       // 128
    std::vector<unsigned char> structureRecord;

    std::vector<int32_t> Selectors() const
    {
        std::vector<int32_t> s;
        for (const EngineCall &c : calls)
            s.push_back(c.selector);
        return s;
    }
    const EngineCall *Last(int32_t selector) const
    {
        for (size_t i = calls.size(); i-- > 0;)
            if (calls[i].selector == selector)
                return &calls[i];
        return nullptr;
    }
};

// The engine the next calls of FakeEngineEntry go to.
extern FakeEngine *gFakeEngine;
extern "C" void FakeEngineEntry(int32_t selector, void *block);
extern "C" void OtherEngineEntry(int32_t selector, void *block);   // records as selector + 10000

// A 16-byte initialisation record holding the token of entry at offset 12.
struct InitRecord {
    unsigned char bytes[16];
};
InitRecord MakeInitRecord(EngineEntryProc entry);
