// Background colours from the system's colour scheme, and the module's bit copy that
// lets pictures blend into the button face.
#pragma once
#include "zp_types.h"
#include "zp_quickdraw.h"

enum {
    kBackWhite = 0,
    kBackButtonFace = 1,
    kBackWindow = 2,
    kBackMenu = 3,
};
// The 32-bit pixel of our pictures that stands for "background here".
enum : uint32_t { kTransparentKey = 0x00FF00FFu };

// Makes colour number (the enum above; any other number is black) the current port's
// background colour.
void SetBackColour(int16_t number);
// A platform colour value 0x00BBGGRR as 16-bit channels: each byte v becomes v * 257.
void ColourFromPlatform(uint32_t value, RGBColor *c);
// The bit-copy procedure of the module's windows: before the standard copy, a 32-bit
// source has its key pixels replaced by the button face, and an indexed source has
// its last entry of red and blue 0xFFFF (green not 0) set to the button face. A 16-bit
// pixel map and a 1-bit bitmap are copied as they are. The changes are made in the
// source itself, so they last for later drawings of the same picture.
void ModuleBitsProc(BitMap *src, const Rect *srcRect, const Rect *dstRect, int16_t mode, RgnHandle mask);
