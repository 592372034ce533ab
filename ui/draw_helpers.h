// Text settings and small drawing helpers shared by every window of the module.
#pragma once
#include "zp_types.h"

// Sets the current port's text size; 9 is drawn as 11 and 12 as 15, every other size
// as it is. Every size the module's windows, dialogs and strip use goes through here,
// also a saved size put back.
void SetMappedTextSize(int16_t size);
// The family the layer uses for body text; dialogs draw explanations in it.
int16_t DefaultFontFamily(void);
// Cuts s, in the port's current text settings, to what fits in room pixels: a text
// wider than that keeps its start and ends with an ellipsis ("..." as one character),
// so the operator sees that something is missing. A text that fits stays as it is.
void FitString(Str255 s, int16_t room);
// Erases r and draws text at size 9 from (left + 2, bottom - 3), fitted (FitString)
// so that it ends inside r; the face is plain afterwards.
void DrawClippedString(const Rect *r, ConstStringPtr text);
// Draws string index of kWindowStrings at the pen.
void DrawListString(int16_t index);
