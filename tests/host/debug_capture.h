// Collects the texts written to the debug sink while a test runs.
#pragma once
#include <algorithm>
#include <string>
#include <vector>

#include "zp_debug.h"

// Registers itself as the receiver of debug texts for as long as it lives and keeps each text as
// one line. The destructor removes the receiver, so one capture should end before the next begins.
struct DebugCapture {
    std::vector<std::string> lines;

    DebugCapture() { SetDebugCapture(&DebugCapture::Receive, this); }
    ~DebugCapture() { SetDebugCapture(nullptr, nullptr); }
    // Not copyable: the sink holds this object's address, and a copy's destructor would switch off
    // the capture of the original.
    DebugCapture(const DebugCapture &) = delete;
    DebugCapture &operator=(const DebugCapture &) = delete;

    static void Receive(const char *text, void *user)
    {
        static_cast<DebugCapture *>(user)->lines.push_back(text);
    }
    int Count(const std::string &text) const
    {
        return static_cast<int>(std::count(lines.begin(), lines.end(), text));
    }
    bool Has(const std::string &text) const { return Count(text) > 0; }
};
