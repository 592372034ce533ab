// What the module and the layer said while a test ran: the alerts the module raised
// (its alert observer stands in for the operator) and the diagnostics written to the
// debug sink. One recorder for every test folder.
#pragma once
#include <gtest/gtest.h>
#include <stdint.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "zp_debug.h"
#include "zp_types.h"
#include "host/resource_ids.h"

namespace zytest {

// One alert: its index in its list, the text it was given, and the list.
struct SeenAlert {
    int16_t index;
    std::string text;
    int16_t list = kAlertStrings;   // alert numbers are its indexes + 200
    bool operator==(const SeenAlert &o) const { return index == o.index && text == o.text && list == o.list; }
};

inline std::ostream &operator<<(std::ostream &os, const SeenAlert &a)
{
    return os << a.list << "/" << a.index << " \"" << a.text << "\"";
}

struct Recorder {
    std::vector<SeenAlert> shown;     // every alert, in order
    std::vector<std::string> debug;   // every diagnostic, in order

    // The alert observer (SetAlertObserver) and the debug capture (SetDebugCapture);
    // user is the Recorder.
    static void ObserveAlert(int16_t list, int16_t index, ConstStringPtr text, void *user)
    {
        std::string t = text != nullptr ? std::string(reinterpret_cast<const char *>(text) + 1, text[0]) : "";
        static_cast<Recorder *>(user)->shown.push_back(SeenAlert{index, t, list});
    }
    static void ObserveDebug(const char *text, void *user) { static_cast<Recorder *>(user)->debug.push_back(text); }

    // The alert numbers in order; every alert must come from the module's list.
    std::vector<int> Alerts() const
    {
        std::vector<int> numbers;
        for (const SeenAlert &a : shown) {
            EXPECT_EQ(a.list, kAlertStrings) << a;
            numbers.push_back(a.index + 200);
        }
        return numbers;
    }
    // The text given with each alert, in order.
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> texts;
        for (const SeenAlert &a : shown)
            texts.push_back(a.text);
        return texts;
    }

    // How often a diagnostic was exactly `text`; whether it was at all.
    int Count(const std::string &text) const { return static_cast<int>(std::count(debug.begin(), debug.end(), text)); }
    bool Has(const std::string &text) const { return Count(text) > 0; }
    // Every diagnostic run together, and whether `part` stands anywhere in that.
    std::string DebugText() const
    {
        std::string all;
        for (const std::string &d : debug)
            all += d;
        return all;
    }
    bool Saw(const std::string &part) const { return DebugText().find(part) != std::string::npos; }
};

// A recorder that is the debug capture for as long as it lives.
struct DebugCapture : Recorder {
    DebugCapture() { SetDebugCapture(&Recorder::ObserveDebug, this); }
    ~DebugCapture() { SetDebugCapture(nullptr, nullptr); }
    DebugCapture(const DebugCapture &) = delete;
    DebugCapture &operator=(const DebugCapture &) = delete;
};

}  // namespace zytest
