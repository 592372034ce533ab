// Small helpers of the window tests, the layer's and the module's: a headless screen
// with a test window, pixel reads, gestures turned into injected input, and environment
// variables set for one test (env.h).
#pragma once
#include "zp_backend.h"
#include "zp_controls.h"
#include "zp_events.h"
#include "zp_quickdraw.h"
#include "zp_windows.h"

#include "env.h"
#include "test_output.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

// Takes every waiting event (a hundred at most); updates are answered so that they stop
// coming.
inline void DrainEvents() {
    EventRecord ev;
    for (int i = 0; i < 100 && GetNextEvent(everyEvent, &ev); i++) {
        if (ev.what == updateEvt) {
            BeginUpdate(EventWindow(&ev));
            EndUpdate(EventWindow(&ev));
        }
    }
}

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

using zytest::Env;
using zytest::TestOutputDir;
