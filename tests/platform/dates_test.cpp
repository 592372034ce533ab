// Moments: calendar conversion over the whole range, the texts and their parsers in
// several formats, garbage, and the link to the system clock across summer-time
// changes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "zp_dates.h"

namespace {

std::string Text(const unsigned char *counted) { return std::string((const char *)counted + 1, counted[0]); }

std::string Date(uint32_t secs) {
    unsigned char out[256];
    DateString(secs, out);
    return Text(out);
}

std::string Time(uint32_t secs, bool withSeconds = true) {
    unsigned char out[256];
    TimeString(secs, withSeconds, out);
    return Text(out);
}

// Formats the moment, parses both texts back through a cache and converts to seconds.
::testing::AssertionResult RoundTrips(uint32_t secs, const void *cache) {
    std::string date = Date(secs), time = Time(secs);
    DateTimeRec d;
    memset(&d, 0, sizeof d);
    if (StringToDate(date.data(), (int32_t)date.size(), cache, &d) != noErr)
        return ::testing::AssertionFailure() << "date text " << date << " of " << secs;
    if (StringToTime(time.data(), (int32_t)time.size(), cache, &d) != noErr)
        return ::testing::AssertionFailure() << "time text " << time << " of " << secs;
    uint32_t back = 0;
    DateToSeconds(&d, &back);
    if (back != secs) return ::testing::AssertionFailure() << secs << " -> " << date << " " << time << " -> " << back;
    return ::testing::AssertionSuccess();
}

struct FormatGuard {
    ~FormatGuard() { SetDateTimeFormats(nullptr, nullptr); }
};

struct Moment {
    uint32_t secs;
    int16_t year, month, day, hour, minute, second, dayOfWeek;
};
// Seconds worked out independently: days from 1904 times 86400 plus the time of day.
const Moment kMoments[] = {
    {0u, 1904, 1, 1, 0, 0, 0, 6},                        // the first moment, a Friday
    {59u * 86400, 1904, 2, 29, 0, 0, 0, 2},              // the first leap day
    {2082844799u, 1969, 12, 31, 23, 59, 59, 4},          // the second before 1970
    {2082844800u, 1970, 1, 1, 0, 0, 0, 5},
    {3029529600u, 2000, 1, 1, 0, 0, 0, 7},
    {3034627200u, 2000, 2, 29, 0, 0, 0, 3},              // leap day of a year divisible by 400
    {3029529599u, 1999, 12, 31, 23, 59, 59, 6},
    {4230328448u, 2038, 1, 19, 3, 14, 8, 3},             // beyond 32-bit Unix time
    {0xFFFFFFFFu, 2040, 2, 6, 6, 28, 15, 2},             // the last moment
};

TEST(Calendar, KnownMomentsBothWays) {
    for (const Moment &m : kMoments) {
        DateTimeRec d;
        SecondsToDate(m.secs, &d);
        EXPECT_EQ(d.year, m.year) << m.secs;
        EXPECT_EQ(d.month, m.month) << m.secs;
        EXPECT_EQ(d.day, m.day) << m.secs;
        EXPECT_EQ(d.hour, m.hour) << m.secs;
        EXPECT_EQ(d.minute, m.minute) << m.secs;
        EXPECT_EQ(d.second, m.second) << m.secs;
        EXPECT_EQ(d.dayOfWeek, m.dayOfWeek) << m.secs;
        uint32_t back = 1;
        DateToSeconds(&d, &back);
        EXPECT_EQ(back, m.secs);
    }
}

// The day counts the engine's date fields use, which reach far outside the moments.
TEST(Calendar, DaysFrom1904ReachEveryCentury) {
    const struct {
        int64_t year;
        int month, day;
        int64_t days;
    } cases[] = {
        {1904, 1, 1, 0},         {1903, 12, 31, -1},  {1904, 2, 29, 59},      {1904, 3, 1, 60},
        {1970, 1, 1, 24107},     {2000, 2, 29, 35123}, {2040, 2, 6, 49710},   {1600, 3, 1, -110973},
        {9999, 12, 31, 2957003},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(DaysFrom1904(c.year, c.month, c.day), c.days) << c.year << "-" << c.month << "-" << c.day;
        int64_t y = 0;
        int m = 0, d = 0;
        DateOfDayFrom1904(c.days, &y, &m, &d);
        EXPECT_EQ(y, c.year);
        EXPECT_EQ(m, c.month);
        EXPECT_EQ(d, c.day);
    }
    // February: the century years leap only every fourth time.
    EXPECT_EQ(DaysInMonthOf(1900, 2), 28);
    EXPECT_EQ(DaysInMonthOf(2000, 2), 29);
    EXPECT_EQ(DaysInMonthOf(2024, 2), 29);
    EXPECT_EQ(DaysInMonthOf(2100, 2), 28);
    EXPECT_EQ(DaysInMonthOf(2026, 4), 30);
}

TEST(Calendar, FieldsCarryOverAndTheEndsHold) {
    struct Case {
        DateTimeRec d;
        uint32_t secs;
    };
    const Case cases[] = {
        {{1999, 13, 1, 0, 0, 0, 0}, 3029529600u},          // month 13: January next year
        {{2000, 0, 31, 0, 0, 0, 0}, 3029443200u},          // month 0: December before
        {{2000, 1, 0, 24, 0, 0, 0}, 3029529600u},          // day 0 plus 24 hours
        {{1903, 12, 31, 23, 59, 59, 0}, 0u},               // before the first moment
        {{2041, 1, 1, 0, 0, 0, 0}, 0xFFFFFFFFu},           // after the last
        {{0, 0, 0, 0, 0, 0, 0}, 0u},                       // an empty record
    };
    for (const Case &c : cases) {
        uint32_t secs = 7;
        DateToSeconds(&c.d, &secs);
        EXPECT_EQ(secs, c.secs) << c.d.year << "-" << c.d.month << "-" << c.d.day;
    }
}

TEST(Texts, DefaultFormatsOfThisLocale) {
    // The test runs in the C or C.UTF-8 locale: month/day/two-digit year, 24-hour clock.
    const char *lc = getenv("LC_ALL");
    const char *lang = getenv("LANG");
    std::string loc = lc && *lc ? lc : (lang ? lang : "C");
    if (loc != "C" && loc != "C.UTF-8" && loc != "C.utf8" && loc != "POSIX") GTEST_SKIP() << loc;
    SetDateTimeFormats(nullptr, nullptr);
    EXPECT_EQ(Date(3029529600u + 86400 * 31 + 3661), "02/01/00");
    EXPECT_EQ(Time(3029529600u + 86400 * 31 + 3661), "01:01:01");
    EXPECT_EQ(Time(3029529600u + 86400 * 31 + 3661, false), "01:01");
    EXPECT_EQ(Date(0), "01/01/1904") << "years outside the two-digit window are written in full";
    EXPECT_EQ(Date(0xFFFFFFFFu), "02/06/40");
}

TEST(Texts, EveryDayAndEverySecondOfADayRoundTrip) {
    unsigned char cache[kDateCacheSize];
    ASSERT_EQ(InitDateCache(cache), noErr);
    for (const Moment &m : kMoments) EXPECT_TRUE(RoundTrips(m.secs, cache));
    // Every day of the range at a second that wanders through the day, then every
    // second of one day: the date and the time of day are independent.
    for (uint32_t day = 0; day <= 0xFFFFFFFFu / 86400; day++) {
        uint32_t secs = day * 86400 + (day * 7919u) % 86400;
        if (secs < day * 86400) break;   // past the last moment
        ASSERT_TRUE(RoundTrips(secs, cache));
    }
    for (uint32_t s = 0; s < 86400; s++) ASSERT_TRUE(RoundTrips(3029529600u + s, cache));
}

TEST(Texts, OtherLocaleFormatsRoundTrip) {
    FormatGuard guard;
    struct Case {
        const char *date;
        const char *time;
        uint32_t secs;
        const char *dateText;
        const char *timeText;
        const char *timeShort;
    };
    // 2026-12-20 13:45:56 and the first moment, in formats of several countries.
    const uint32_t t = 3880619156u;
    const Case cases[] = {
        {"%d/%m/%y", "%H:%M:%S", t, "20/12/26", "13:45:56", "13:45"},
        {"%d.%m.%Y", "%H.%M.%S", t, "20.12.2026", "13.45.56", "13.45"},
        {"%Y-%m-%d", "%T", t, "2026-12-20", "13:45:56", "13:45"},
        {"%m/%d/%Y", "%r", t, "12/20/2026", "01:45:56 PM", "01:45 PM"},
        {"%e/%m/%y", "%l:%M:%S %p", t, "20/12/26", " 1:45:56 PM", " 1:45 PM"},
        {"%D", "%I:%M:%S %p", 0, "01/01/1904", "12:00:00 AM", "12:00 AM"},
        {"%Y%%%m%%%d", "%H:%M", t, "2026%12%20", "13:45:56", "13:45"},   // a locale without seconds
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(SetDateTimeFormats(c.date, c.time)) << c.date << " " << c.time;
        EXPECT_EQ(Date(c.secs), c.dateText) << c.date;
        EXPECT_EQ(Time(c.secs), c.timeText) << c.time;
        EXPECT_EQ(Time(c.secs, false), c.timeShort) << c.time;
        // The time text is the time of day's alone: callers may keep it per second of
        // the day, whatever the date.
        for (uint32_t s : {0u, 1u, 12 * 3600u - 1, 12 * 3600u, 86399u, 3880619156u % 86400})
            for (uint32_t day : {0u, 1u, 44929u, 0xFFFFFFFFu / 86400 - 1})
                ASSERT_EQ(Time(day * 86400 + s), Time(s)) << c.time << " at " << s << " of day " << day;
        unsigned char cache[kDateCacheSize];
        InitDateCache(cache);
        const uint32_t samples[] = {0, 12 * 3600, 12 * 3600 - 1, 3029529600u, 3034627200u + 86399, 0xFFFFFFFFu, c.secs};
        for (uint32_t s : samples) EXPECT_TRUE(RoundTrips(s, cache)) << c.date << " " << c.time;
    }
}

TEST(Texts, UnreadableFormatsAreRefused) {
    FormatGuard guard;
    ASSERT_TRUE(SetDateTimeFormats("%d/%m/%y", "%H:%M:%S"));
    const char *bad[][2] = {
        {"%A %d %B %Y", "%H:%M:%S"},   // names of days and months
        {"%d/%m", "%H:%M:%S"},         // no year
        {"%d/%m/%y", "%I:%M:%S"},      // 12-hour clock without its marker
        {"%d/%d/%y", "%H:%M:%S"},
        {"%d/%m/%y", "%H %Z"},
    };
    for (auto &b : bad) EXPECT_FALSE(SetDateTimeFormats(b[0], b[1])) << b[0] << " " << b[1];
    EXPECT_EQ(Date(3880619156u), "20/12/26") << "a refused format changes nothing";
}

TEST(Texts, CacheKeepsItsFormat) {
    FormatGuard guard;
    ASSERT_TRUE(SetDateTimeFormats("%d/%m/%y", "%H:%M:%S"));
    unsigned char dayFirst[kDateCacheSize];
    InitDateCache(dayFirst);
    ASSERT_TRUE(SetDateTimeFormats("%m/%d/%y", "%H:%M:%S"));
    DateTimeRec d;
    memset(&d, 0, sizeof d);
    ASSERT_EQ(StringToDate("03/04/05", 8, dayFirst, &d), noErr);
    EXPECT_EQ(d.day, 3);
    EXPECT_EQ(d.month, 4);
    EXPECT_EQ(d.year, 2005);
    ASSERT_EQ(StringToDate("03/04/05", 8, nullptr, &d), noErr) << "no cache: the formats in use";
    EXPECT_EQ(d.month, 3);
    EXPECT_EQ(InitDateCache(nullptr), paramErr);
}

TEST(Parsers, WhatTheyAccept) {
    FormatGuard guard;
    ASSERT_TRUE(SetDateTimeFormats("%m/%d/%y", "%H:%M:%S"));
    struct Case {
        const char *text;
        int16_t year, month, day;
    };
    const Case dates[] = {
        {"12/20/26", 2026, 12, 20},
        {"12/20/2026", 2026, 12, 20},     // four-digit year
        {" 1/2/41 ", 1941, 1, 2},         // the window's first year, loose spaces
        {"1/2/40", 2040, 1, 2},           // and its last
        {"02/29/1904", 1904, 2, 29},
        {"12-20-26", 2026, 12, 20},       // another separator
        {"2026-01-05", 2026, 1, 5},       // ISO 8601, whatever the locale's order
        {"1904-2-29", 1904, 2, 29},
    };
    for (const Case &c : dates) {
        DateTimeRec d;
        memset(&d, 0, sizeof d);
        ASSERT_EQ(StringToDate(c.text, (int32_t)strlen(c.text), nullptr, &d), noErr) << c.text;
        EXPECT_EQ(d.year, c.year) << c.text;
        EXPECT_EQ(d.month, c.month) << c.text;
        EXPECT_EQ(d.day, c.day) << c.text;
    }
    struct TimeCase {
        const char *text;
        int16_t hour, minute, second;
    };
    const TimeCase times[] = {
        {"13:45:56", 13, 45, 56}, {"13:45", 13, 45, 0}, {"0:00:00", 0, 0, 0},
        {"1:45 pm", 13, 45, 0},   {"12:00:01 AM", 0, 0, 1}, {"12:30 PM", 12, 30, 0},
    };
    for (const TimeCase &c : times) {
        DateTimeRec d;
        memset(&d, 0, sizeof d);
        ASSERT_EQ(StringToTime(c.text, (int32_t)strlen(c.text), nullptr, &d), noErr) << c.text;
        EXPECT_EQ(d.hour, c.hour) << c.text;
        EXPECT_EQ(d.minute, c.minute) << c.text;
        EXPECT_EQ(d.second, c.second) << c.text;
    }
}

TEST(Parsers, GarbageLeavesTheRecordAlone) {
    FormatGuard guard;
    ASSERT_TRUE(SetDateTimeFormats("%m/%d/%y", "%H:%M:%S"));
    const char *badDates[] = {
        "", "   ", "hello", "12/20", "12/20/26/1", "13/01/26", "00/10/26", "02/30/26", "02/29/1900",
        "12/20/26 x", "12/20/1903", "12/31/2040", "12/20/026", "99999999999/1/1", "1/1/1e3",
        "2026-13-01", "2026-02-30", "2026-01-05 09:02:00",
    };
    const char *badTimes[] = {
        "", "12", "25:00:00", "12:60", "12:00:60", "1:2:3:4", "13:00 PM", "0:30 AM", "12:00 XM", "123:00",
    };
    const DateTimeRec before = {1999, 9, 9, 9, 9, 9, 9};
    for (const char *text : badDates) {
        DateTimeRec d = before;
        EXPECT_EQ(StringToDate(text, (int32_t)strlen(text), nullptr, &d), paramErr) << '"' << text << '"';
        EXPECT_EQ(memcmp(&d, &before, sizeof d), 0) << text;
    }
    for (const char *text : badTimes) {
        DateTimeRec d = before;
        EXPECT_EQ(StringToTime(text, (int32_t)strlen(text), nullptr, &d), paramErr) << '"' << text << '"';
        EXPECT_EQ(memcmp(&d, &before, sizeof d), 0) << text;
    }
    DateTimeRec d = before;
    EXPECT_EQ(StringToDate("12/20/26", 5, nullptr, &d), paramErr) << "only length bytes are read";
    EXPECT_EQ(StringToDate(nullptr, 3, nullptr, &d), paramErr);
}

// The system clock is read through the zone; the moments themselves are not.
struct ZoneGuard {
    std::string saved;
    bool had;
    explicit ZoneGuard(const char *tz) {
        const char *old = getenv("TZ");
        had = old != nullptr;
        if (had) saved = old;
        setenv("TZ", tz, 1);
        tzset();
    }
    ~ZoneGuard() {
        if (had) setenv("TZ", saved.c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }
};

TEST(Clock, SummerTimeChanges) {
    ZoneGuard zone("CET-1CEST,M3.5.0,M10.5.0/3");
    const int64_t springUtc = 1616893200;   // 2021-03-28 01:00:00 UTC: 02:00 CET becomes 03:00 CEST
    const int64_t autumnUtc = 1635642000;   // 2021-10-31 01:00:00 UTC: 03:00 CEST becomes 02:00 CET
    struct Case {
        int64_t clock;
        int16_t hour, minute, second;
    };
    const Case cases[] = {
        {springUtc - 1, 1, 59, 59}, {springUtc, 3, 0, 0},
        {autumnUtc - 1, 2, 59, 59}, {autumnUtc, 2, 0, 0},
        {-1, 0, 59, 59},            // 1969-12-31 23:59:59 UTC is 00:59:59 in Paris
    };
    for (const Case &c : cases) {
        DateTimeRec d;
        SecondsToDate(SecondsFromUnixTime(c.clock), &d);
        EXPECT_EQ(d.hour, c.hour) << c.clock;
        EXPECT_EQ(d.minute, c.minute) << c.clock;
        EXPECT_EQ(d.second, c.second) << c.clock;
    }
    // Back to the clock, for readings that happen once.
    const int64_t once[] = {springUtc - 1, springUtc, autumnUtc + 3600, -86400 * 365LL * 30, 0, 2000000000};
    for (int64_t u : once) EXPECT_EQ(UnixTimeFromSeconds(SecondsFromUnixTime(u)), u) << u;
    // The moment texts do not care about the zone.
    unsigned char cache[kDateCacheSize];
    InitDateCache(cache);
    EXPECT_TRUE(RoundTrips(SecondsFromUnixTime(springUtc), cache));
    EXPECT_TRUE(RoundTrips(SecondsFromUnixTime(autumnUtc - 1), cache));
}

TEST(Clock, ZonesShiftTheReadingAndTheEndsHold) {
    {
        ZoneGuard zone("UTC0");
        EXPECT_EQ(SecondsFromUnixTime(0), 2082844800u);
        EXPECT_EQ(SecondsFromUnixTime(-2082844800LL), 0u);
        EXPECT_EQ(SecondsFromUnixTime(-2082844801LL), 0u) << "before 1904 sticks to the start";
        EXPECT_EQ(SecondsFromUnixTime(4294967295LL - 2082844800LL + 1), 0xFFFFFFFFu);
        uint32_t now = GetDateTime();
        EXPECT_GT(now, SecondsFromUnixTime(1600000000));   // the clock is past September 2020
    }
    ZoneGuard zone("JST-9");
    EXPECT_EQ(SecondsFromUnixTime(0), 2082844800u + 9 * 3600);
}

}  // namespace
