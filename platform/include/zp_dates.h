// Moments as unsigned 32-bit seconds since 1 January 1904, local time; short date and
// time texts in the C library's locale conventions, and their parsers.
//
// A moment is the local wall-clock reading (1904-01-01 00:00:00 is 0, the last one is
// 2040-02-06 06:28:15), so SecondsToDate and DateToSeconds are calendar arithmetic and
// the same in every time zone. Only the system clock goes through the zone.
#pragma once
#include "zp_types.h"

struct DateTimeRec {
    int16_t year, month, day, hour, minute, second, dayOfWeek;
};

uint32_t GetDateTime(void);                  // now
// The proleptic Gregorian calendar as days from 1 January 1904 (negative before it),
// for calendar values beyond the moments' range as well (the engine's date fields);
// the days of month 1 to 12 of a year.
int64_t DaysFrom1904(int64_t year, int month, int day);
void DateOfDayFrom1904(int64_t days, int64_t *year, int *month, int *day);
int DaysInMonthOf(int64_t year, int month);
// The system clock's seconds since 1970 (UTC) as a moment, and back; moments outside
// 1904..2040 stick to the nearest end. For writers of stamps (the engine).
uint32_t SecondsFromUnixTime(int64_t t);
int64_t UnixTimeFromSeconds(uint32_t secs);
void SecondsToDate(uint32_t secs, DateTimeRec *d);
void DateToSeconds(const DateTimeRec *d, uint32_t *secs);   // fields carry over (month 13...); dayOfWeek unused
// Short date text (like 20/12/26 or 12/20/26, as the locale writes it), a counted
// string. Two-digit years stand for 1941..2040; other years are written in full.
void DateString(uint32_t secs, unsigned char *out);
// Time text, with or without seconds, a counted string. It depends on the time of day
// alone: moments a whole number of days apart have the same time text.
void TimeString(uint32_t secs, bool withSeconds, unsigned char *out);

enum { kDateCacheSize = 512 };
OSErr InitDateCache(void *cache);            // cache of kDateCacheSize bytes
// Parse what DateString and TimeString produce; fill the date or the time part of d.
// Return 0, or paramErr when nothing could be read (d then keeps what it held).
// Separators are read loosely; a four-digit year is always accepted, and a date led by
// one is read as ISO 8601 year-month-day (2026-01-05); a time without seconds has
// second 0. text is in the module's character set, not zero-terminated.
OSErr StringToDate(const char *text, int32_t length, const void *cache, DateTimeRec *d);
OSErr StringToTime(const char *text, int32_t length, const void *cache, DateTimeRec *d);

// Tests: use these strftime-style formats (numbers, %p and separators only) instead of
// the locale's; both nullptr goes back to the locale. False, and nothing changes, for a
// format the parsers could not read back. Caches made before keep their formats.
bool SetDateTimeFormats(const char *dateFormat, const char *timeFormat);
