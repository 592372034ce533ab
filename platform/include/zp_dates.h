// Moments as unsigned 32-bit seconds since 1 January 1904, local time; short date and
// time texts in the C library's locale conventions, and their parsers.
#pragma once
#include "zp_types.h"

struct DateTimeRec {
    int16_t year, month, day, hour, minute, second, dayOfWeek;
};

uint32_t GetDateTime(void);                  // now
void SecondsToDate(uint32_t secs, DateTimeRec *d);
void DateToSeconds(const DateTimeRec *d, uint32_t *secs);
// Short date text (like 20/12/26 or 12/20/26, as the locale writes it).
void DateString(uint32_t secs, unsigned char *out);
// Time text, with or without seconds.
void TimeString(uint32_t secs, bool withSeconds, unsigned char *out);

enum { kDateCacheSize = 512 };
OSErr InitDateCache(void *cache);            // cache of kDateCacheSize bytes
// Parse what DateString and TimeString produce; fill the date or the time part of d.
// Return 0, or paramErr when nothing could be read (d then keeps what it held).
OSErr StringToDate(const char *text, int32_t length, const void *cache, DateTimeRec *d);
OSErr StringToTime(const char *text, int32_t length, const void *cache, DateTimeRec *d);
