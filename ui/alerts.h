// Alerts and modal messages shown to the operator. Placeholders until the window
// layer exists (alerts.cpp); they are replaced when it is built.
#pragma once
#include "zp_types.h"

// Alert string index of list (10831), shown with the number index + 200; text (or
// nullptr) goes in as the alert's second parameter text.
void ShowAlert(int16_t list, int16_t index, ConstStringPtr text);
// Modal dialog id; returns when its first item is hit.
void ShowModalMessage(int16_t id);

// For tests: every alert asked for is also handed to the observer, before it is shown
// (nullptr removes it). Whatever replaces the placeholders keeps this hook.
typedef void (*AlertObserverProc)(int16_t list, int16_t index, ConstStringPtr text, void *user);
void SetAlertObserver(AlertObserverProc proc, void *user);
