// Events: mouse, keys, updates, activation, the close request (33); mouse and key
// state, the tick count.
//
// Waiting is cheap: WaitNextEvent sleeps (at most the ticks asked for) only when the
// caller is idle, that is when nothing went through the drawing or window layer since
// its previous call; a busy loop that draws between polls never sleeps, and a poll
// with nothing to report costs well under a microsecond. A wait that asks for no sleep
// (0 ticks) is a working caller's poll and counts as activity itself: the caller is
// not taken for idle at its next wait, and neither an operator script's `wait` passes
// nor the close request at the script's end comes while it polls so, however little
// else goes through the layer between its polls. An event loop that waits for input
// asks for at least a tick.
#pragma once
#include "zp_types.h"
#include "zp_uitypes.h"
#include "zp_quickdraw.h"

enum {
    nullEvent = 0, mouseDown = 1, mouseUp = 2, keyDown = 3, keyUp = 4, autoKey = 5,
    updateEvt = 6, diskEvt = 7, activateEvt = 8, osEvt = 15,
    kCloseRequestEvt = 33
};
enum { everyEvent = -1 };
// Event masks: 1 << what.
enum { mDownMask = 1 << 1, mUpMask = 1 << 2, keyDownMask = 1 << 3, autoKeyMask = 1 << 5,
       updateMask = 1 << 6, activMask = 1 << 8 };
// Modifiers.
enum { activeFlag = 0x0001, btnState = 0x0080, cmdKey = 0x0100, shiftKey = 0x0200,
       alphaLock = 0x0400, optionKey = 0x0800, controlKey = 0x1000 };
// message of a key event: key code in bits 8-15, character in bits 0-7.
enum { charCodeMask = 0xFF, keyCodeMask = 0xFF00 };
// Key codes the layer gives.
enum {
    kKeyReturn = 0x24, kKeyTab = 0x30, kKeyDelete = 0x33, kKeyEscape = 0x35,
    kKeyOption = 58, kKeyEnter = 0x4C, kKeyF1 = 0x7A, kKeyLeft = 0x7B, kKeyRight = 0x7C,
    kKeyDown = 0x7D, kKeyUp = 0x7E
};
// Character codes of special keys.
enum { kEnterChar = 3, kBackspaceChar = 8, kTabChar = 9, kReturnChar = 13,
       kEscapeChar = 27, kLeftArrowChar = 28, kRightArrowChar = 29, kUpArrowChar = 30,
       kDownArrowChar = 31, kFunctionKeyChar = 16 };

struct EventRecord {
    int16_t what;
    int32_t message;     // key: code and character; update, activate, 33: the window (a token)
    uint32_t when;       // ticks
    Point where;         // screen coordinates
    uint16_t modifiers;
};

bool WaitNextEvent(int16_t mask, EventRecord *ev, uint32_t sleepTicks, RgnHandle mouseRgn);
bool GetNextEvent(int16_t mask, EventRecord *ev);
bool EventAvail(int16_t mask, EventRecord *ev);   // looks without taking
void FlushEvents(int16_t mask, int16_t stopMask);
void SystemTask(void);
bool SystemClick(const EventRecord *ev, WindowPtr w);   // nothing to do here: false

// The window an update, activate or close-request event is about.
WindowPtr EventWindow(const EventRecord *ev);

// Mouse state, advanced as input is taken in.
void GetMouse(Point *local);   // in the current port's local coordinates
void GetGlobalMouse(Point *global);
bool Button(void);
bool StillDown(void);          // the button is down and no release waits
bool WaitMouseUp(void);        // as StillDown, and takes the release when there is one

// Key map: 128 bits, bit (code) set while the key with that code is down; bytes in
// order, bit (code & 7) of byte (code >> 3).
typedef uint8_t KeyMap[16];
void GetKeys(KeyMap keys);
bool IsKeyDown(int16_t keyCode);

uint32_t TickCount(void);      // sixtieths of a second
void Delay(uint32_t ticks, uint32_t *finalTicks);
void SysBeep(int16_t duration);
