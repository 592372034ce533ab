// Small helpers of the window-layer tests: a headless screen with a test window, pixel
// reads, gestures turned into injected input, and environment variables set for one test.
#pragma once
#include "zp_backend.h"
#include "zp_controls.h"
#include "zp_events.h"
#include "zp_quickdraw.h"
#include "zp_windows.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

inline uint32_t ScreenPixel(int x, int y) {
    int16_t w, h;
    const uint32_t *px = ScreenPixels(&w, &h);
    return px[(size_t)y * w + x] & 0x00FFFFFF;
}

// The pixel at a local point of the current port.
inline uint32_t LocalPixel(int h, int v) {
    Point p{(int16_t)v, (int16_t)h};
    LocalToGlobal(&p);
    return ScreenPixel(p.h, p.v);
}

inline Point Global(WindowPtr w, int h, int v) {
    Rect b;
    GetWindowBounds(w, &b);
    return Point{(int16_t)(b.top + v), (int16_t)(b.left + h)};
}

// A press at a, moves through the points, release at the last.
inline void Gesture(std::initializer_list<Point> pts) {
    auto it = pts.begin();
    InjectMouseMove(*it);
    InjectMouseDown(*it, 0);
    Point last = *it;
    for (++it; it != pts.end(); ++it) {
        InjectMouseMove(*it);
        last = *it;
    }
    InjectMouseUp(last);
}

// Takes events until a mouse press; false when none comes.
inline bool NextPress(EventRecord *ev) {
    for (int i = 0; i < 50; i++) {
        if (GetNextEvent(everyEvent, ev) && ev->what == mouseDown) return true;
    }
    return false;
}

class UiFixture : public ::testing::Test {
protected:
    WindowPtr win = nullptr;
    void SetUp() override {
        SetHeadlessRealSleep(false);
        StartHeadlessBackend(800, 600, nullptr, nullptr);
        ClearInjectedInput();
        Rect r{100, 100, 300, 400};
        const unsigned char title[] = "\x04Test";
        win = NewWindow(nullptr, &r, title, true, documentProc, kFrontMost, true, 0);
        SetPortWindowPort(win);
        EventRecord ev;
        while (GetNextEvent(everyEvent, &ev)) {
            if (ev.what == updateEvt) { BeginUpdate(EventWindow(&ev)); EndUpdate(EventWindow(&ev)); }
        }
    }
    void TearDown() override {
        if (win) DisposeWindow(win);
        ClearInjectedInput();
    }
};

inline std::string TestOutputDir() {
    std::string d = std::string(ZY_BIN_DIR) + "/test-output";
    return d;
}

// Sets environment variables for one test and puts them back after.
class Env {
public:
    void Set(const char *name, const char *value) {
        const char *old = getenv(name);
        saved_.push_back(Saved{name, old ? old : "", old != nullptr});
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    ~Env() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->had) setenv(it->name.c_str(), it->value.c_str(), 1);
            else unsetenv(it->name.c_str());
        }
    }

private:
    struct Saved {
        std::string name, value;
        bool had;
    };
    std::vector<Saved> saved_;
};
