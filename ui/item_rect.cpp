// GetItemRect: an item's rectangle from the window's item list and its offset table.
#include "ui/item_rect.h"

#include <string.h>

#include "zp_memory.h"
#include "zp_quickdraw.h"
#include "zp_resources.h"
#include "host/resource_ids.h"

static const OSType kItemListType = FOURCC('D', 'I', 'T', 'L');
enum { kItemTableEntrySize = 8 };

// The item list the window was built from: the wide variant on wide screens.
static Handle FetchItemList(int16_t list)
{
    GrafPtr screen = nullptr;
    GetWMgrPort(&screen);
    Rect bounds{0, 0, 0, 0};
    if (screen != nullptr)
        GetPortBounds(screen, &bounds);
    if (bounds.right - bounds.left >= kWideScreenWidth) {
        Handle wide = GetResource(kItemListType, (int16_t)(list + kWideTemplateOffset));
        if (wide != 0)
            return wide;
    }
    return GetResource(kItemListType, list);
}

// The low 16 bits of the item's rectangle offset, or 0 when the table has no entry.
static uint16_t RectOffsetOf(Handle itemTable, int16_t item)
{
    if (item < 1 || itemTable == 0)
        return 0;
    int32_t size = GetHandleSize(itemTable);
    int64_t at = (int64_t)(item - 1) * kItemTableEntrySize;
    if (at + 4 > size)
        return 0;
    const unsigned char *table = static_cast<const unsigned char *>(HDeref(itemTable));
    int32_t offset;
    memcpy(&offset, table + at, sizeof offset);
    return (uint16_t)(offset & 0xFFFF);
}

void GetItemRect(int16_t list, Rect *r, Handle itemTable, int16_t item)
{
    Handle items = FetchItemList(list);
    if (items == 0) {
        SetRect(r, 0, 0, 0, 0);
    } else {
        uint16_t offset = RectOffsetOf(itemTable, item);
        if (offset != 0 && (int32_t)offset + (int32_t)sizeof(Rect) <= GetHandleSize(items)) {
            const unsigned char *data = static_cast<const unsigned char *>(HDeref(items));
            memcpy(r, data + offset, sizeof(Rect));
        }
    }
    OffsetRect(r, 0, kStripHeight);
}
