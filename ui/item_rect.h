// Where an item of a window's item list lies in the module window: its rectangle,
// moved below the 15-pixel menu strip that the module draws across the window's top.
#pragma once
#include "zp_types.h"
#include "ui/window_items.h"

// The rectangle of item `item` (from 1) of item list `list` (list + 100 on screens of
// 640 pixels and more, falling back to list). itemTable is the window's
// ItemOffsetTable: per item an int32 rectangle offset and an int32 text offset into
// the item list's data, of which the low 16 bits count. An item without a recorded
// rectangle keeps what the caller put in *r; without any item list *r becomes
// (0, 0, 0, 0). Either way the result is moved down by the strip's 15 pixels. An item
// beyond the table, or an offset whose 8 bytes do not lie inside the item list, is
// taken as an item without a rectangle: nothing is read outside either block.
void GetItemRect(int16_t list, Rect *r, Handle itemTable, int16_t item);
