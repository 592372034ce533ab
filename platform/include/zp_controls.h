// Controls of a window: push buttons, check boxes, radio buttons and scroll bars.
//
// A scroll bar is vertical when it is taller than wide. Its parts: the arrows (16 pixels
// at each end), the page areas between an arrow and the thumb, and the 16-pixel thumb,
// placed by value within the range (16-bit). Highlight 255 makes a control inactive
// (drawn dimmed, never hit); 0 active; 1 to 253 the part shown pressed.
#pragma once
#include "zp_types.h"
#include "zp_uitypes.h"
#include "zp_quickdraw.h"

enum { pushButProc = 0, checkBoxProc = 1, radioButProc = 2, scrollBarProc = 16,
       kUseWindowFont = 8 };
enum { kControlNoPart = 0, kControlButtonPart = 10, kControlCheckBoxPart = 11,
       kControlUpArrow = 20, kControlDownArrow = 21, kControlPageUp = 22,
       kControlPageDown = 23, kControlIndicatorPart = 129, kControlInactive = 255 };

typedef void (*ControlActionProc)(ControlRef control, int16_t part);

ControlRef NewControl(WindowPtr w, const Rect *bounds, ConstStringPtr title, bool visible,
                      int16_t value, int16_t min, int16_t max, int16_t procID, int32_t refCon);
void DisposeControl(ControlRef c);
void KillControls(WindowPtr w);
void DrawControls(WindowPtr w);
void Draw1Control(ControlRef c);
void ShowControl(ControlRef c);
void HideControl(ControlRef c);
bool IsControlVisible(ControlRef c);
// Marks the control visible or hidden without drawing or invalidating.
void SetControlVisibility(ControlRef c, bool visible, bool draw);
void HiliteControl(ControlRef c, int16_t state);
int16_t GetControlHilite(ControlRef c);
void MoveControl(ControlRef c, int16_t h, int16_t v);
void SizeControl(ControlRef c, int16_t w, int16_t h);
void GetControlBounds(ControlRef c, Rect *r);
void SetControlTitle(ControlRef c, ConstStringPtr title);
void GetControlTitle(ControlRef c, unsigned char *title);
void SetControlValue(ControlRef c, int16_t v);   // kept within the range
int16_t GetControlValue(ControlRef c);
void SetControlMinimum(ControlRef c, int16_t v);
int16_t GetControlMinimum(ControlRef c);
void SetControlMaximum(ControlRef c, int16_t v);
int16_t GetControlMaximum(ControlRef c);
void SetControlReference(ControlRef c, int32_t data);
int32_t GetControlReference(ControlRef c);
int16_t GetControlKind(ControlRef c);
WindowPtr GetControlOwner(ControlRef c);
ControlRef GetFirstControl(WindowPtr w);
ControlRef GetNextControl(ControlRef c);

// The visible, active control under a local point and its part (0 when none).
int16_t FindControl(Point local, WindowPtr w, ControlRef *which);
int16_t TestControl(ControlRef c, Point local);
// Follows the held mouse; returns the part when released on the part pressed (the
// thumb: when its value changed), 0 otherwise. action (or, when action is nullptr,
// none) runs repeatedly while an arrow or a page area is held under the mouse. A
// push button, check box or radio button only shows itself pressed.
int16_t TrackControl(ControlRef c, Point local, ControlActionProc action);

// The default button of a window that is no dialog: a push button of w drawn with a
// thick rounded outline 4 pixels around it whenever it is drawn (nullptr removes the
// mark; anything but a push button of w is ignored). Keys that hit it are the
// caller's to handle. Disposing the button removes the mark.
void SetWindowDefaultButton(WindowPtr w, ControlRef c);
ControlRef GetWindowDefaultButton(WindowPtr w);
