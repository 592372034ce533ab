// Runs of the module in a headless screen: the module's own resource file, a small
// stand-in engine that records every call (with hooks a test uses to act as the
// engine would, between two polls), an operator script and its transcript.
#pragma once
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "zp_backend.h"
#include "zp_controls.h"
#include "zp_debug.h"
#include "zp_dialogs.h"
#include "zp_events.h"
#include "zp_files.h"
#include "zp_memory.h"
#include "zp_plugin.h"
#include "zp_resources.h"
#include "zp_windows.h"
#include "host/context.h"
#include "host/engine.h"
#include "host/module.h"

#include "support/temp_dir.h"
#include "support/test_output.h"

// What the engine saw, in order: selectors as numbers (also written to the
// transcript as `engine N`), and marks a test adds.
struct ModuleEngine {
    std::vector<std::string> log;
    uint32_t flags = 0;
    uint32_t version = 0xF0020602u;
    int yields = 0;
    // Called on every EX_Yield (the module's poll) with the count so far.
    std::function<void(int)> onYield;

    int Count(const std::string &entry) const
    {
        int n = 0;
        for (const std::string &e : log)
            n += e == entry;
        return n;
    }
};

inline ModuleEngine *gModuleEngine = nullptr;

inline void PutName(void *block, int offset, const char *text)
{
    unsigned char *p = static_cast<unsigned char *>(block) + offset;
    p[0] = (unsigned char)strlen(text);
    memcpy(p + 1, text, p[0]);
}

extern "C" inline void ModuleEngineEntry(int32_t selector, void *block)
{
    ModuleEngine *e = gModuleEngine;
    if (e == nullptr)
        return;
    e->log.push_back(std::to_string(selector));
    // In the transcript too, so the engine's calls and what the operator saw read in order.
    TranscriptLine(("engine " + std::to_string(selector)).c_str());
    EngineParamBlock *pb = static_cast<EngineParamBlock *>(block);
    pb->result = 0;
    switch (selector) {
    case kSelGetInfos:
        pb->arg1 = (int32_t)e->flags;
        pb->arg2 = (int32_t)e->version;
        pb->record = 0;
        PutName(block, 10, "Orders data");
        PutName(block, 310, "Orders");
        break;
    case kSelGetUsers:
        pb->data = 0;
        pb->arg1 = 0;
        pb->arg2 = 0;
        break;
    case kSelGetTask:
        pb->arg1 = 77;
        break;
    case kSelYield:
        e->yields++;
        if (e->yields > 100000) {
            // A loop that no close request ends would hang the test program.
            fprintf(stderr, "the module's loop did not end\n");
            abort();
        }
        if (e->onYield)
            e->onYield(e->yields);
        break;
    default:
        break;
    }
}

// The module's window as the engine sees it between two polls.
inline WindowPtr ModuleWindow()
{
    for (WindowPtr w = GetWindowList(); w != nullptr; w = GetNextWindow(w))
        if (!IsDialogWindow(w) && GetControlOwner(GetFirstControl(w)) == w)
            return w;
    return nullptr;
}

// The run's context, reached as any code with the window can: the scroll bar carries it.
inline RestoreContext *RunContext()
{
    WindowPtr w = ModuleWindow();
    for (ControlRef c = w ? GetFirstControl(w) : nullptr; c != nullptr; c = GetNextControl(c))
        if (GetControlKind(c) == scrollBarProc)
            return static_cast<RestoreContext *>(TokenToAddress((uint32_t)GetControlReference(c)));
    return nullptr;
}

inline Point WindowPoint(WindowPtr w, int h, int v)
{
    Rect b;
    GetWindowBounds(w, &b);
    return Point{(int16_t)(b.top + v), (int16_t)(b.left + h)};
}

inline uint32_t ScreenPixelAt(Point global)
{
    int16_t w = 0;
    int16_t h = 0;
    const uint32_t *px = ScreenPixels(&w, &h);
    return px[(size_t)global.v * w + global.h] & 0x00FFFFFFu;
}

class ModuleRun : public ::testing::Test {
protected:
    ModuleEngine engine;
    zytest::TempDir temp{"zy_module_ui"};   // removed after TearDown
    const std::string folder = temp.path;
    std::string transcriptPath;
    int16_t resRef = -1;
    int16_t previousRes = 0;

    void SetUp() override
    {
        transcriptPath = folder + "/transcript.txt";
        gModuleEngine = &engine;
        SetHeadlessRealSleep(false);
    }
    void TearDown() override
    {
        StopBackend();
        if (resRef > 0)
            CloseResFile(resRef);
        UseResFile(previousRes);
        EngineEntry = nullptr;
        gModuleEngine = nullptr;
        ClearInjectedInput();
    }

    // A headless screen with the script (steps one per line, none: no script), the
    // module's resource file, and the module initialised by the engine.
    void Start(int16_t width, int16_t height, const std::vector<std::string> &steps, bool withScript = true)
    {
        std::string scriptPath = folder + "/script.txt";
        {
            std::ofstream s(scriptPath);
            for (const std::string &step : steps)
                s << step << "\n";
        }
        ASSERT_TRUE(StartHeadlessBackend(width, height, withScript ? scriptPath.c_str() : nullptr, transcriptPath.c_str()));
        ClearInjectedInput();
        previousRes = CurResFile();
        resRef = OpenResFilePath(ZY_BIN_DIR "/Restore.rsrc", fsRdPerm);
        ASSERT_GT(resRef, 0) << "the module's resource file is built beside the tests";
        unsigned char init[16];
        memset(init, 0, sizeof init);
        uint32_t token = AddressToToken(reinterpret_cast<const void *>(&ModuleEngineEntry));
        memcpy(init + 12, &token, 4);
        ZyPack(-1, init, nullptr, nullptr);
        engine.log.clear();
        engine.yields = 0;
    }

    // The transcript as lines, once the backend is stopped.
    std::vector<std::string> Transcript()
    {
        StopBackend();
        std::vector<std::string> lines;
        std::ifstream t(transcriptPath);
        for (std::string line; std::getline(t, line);)
            lines.push_back(line);
        return lines;
    }
    static bool HasLine(const std::vector<std::string> &lines, const std::string &line)
    {
        for (const std::string &l : lines)
            if (l == line)
                return true;
        return false;
    }
    static bool HasPrefix(const std::vector<std::string> &lines, const std::string &prefix)
    {
        for (const std::string &l : lines)
            if (l.compare(0, prefix.size(), prefix) == 0)
                return true;
        return false;
    }
};
