// Stamps, date fields and time fields as texts (see moments.h); the calendar itself is
// the layer's (zp_dates.h), so the engine and the module count days alike.
#include "moments.h"

#include <cstdio>

#include "zp_dates.h"

namespace zy {

namespace {

// Reads exactly `width` digits at text[*pos].
bool Digits(const std::string &text, size_t *pos, int width, int *value) {
    // The length is checked before any character is read, so the loop stays inside the text. *pos
    // and *value change only once the whole width has proved to be digits.
    if (*pos + width > text.size()) return false;
    int v = 0;
    for (int i = 0; i < width; ++i) {
        const char c = text[*pos + i];
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    *pos += width;
    *value = v;
    return true;
}

bool Expect(const std::string &text, size_t *pos, char c) {
    if (*pos >= text.size() || text[*pos] != c) return false;
    ++*pos;
    return true;
}

bool ParseDateAt(const std::string &text, size_t *pos, CivilTime *t) {
    if (!Digits(text, pos, 4, &t->year) || !Expect(text, pos, '-') ||
        !Digits(text, pos, 2, &t->month) || !Expect(text, pos, '-') ||
        !Digits(text, pos, 2, &t->day))
        return false;
    // The month test must come before DaysInMonthOf, which then gets only 1 to 12. The fields of
    // *t are filled as they are read, so a refused date leaves them partly set.
    return t->month >= 1 && t->month <= 12 && t->day >= 1 &&
           t->day <= DaysInMonthOf(t->year, t->month);
}

bool ParseTimeAt(const std::string &text, size_t *pos, CivilTime *t) {
    if (!Digits(text, pos, 2, &t->hour) || !Expect(text, pos, ':') ||
        !Digits(text, pos, 2, &t->minute) || !Expect(text, pos, ':') ||
        !Digits(text, pos, 2, &t->second))
        return false;
    return t->hour < 24 && t->minute < 60 && t->second < 60;
}

}  // namespace

int64_t DaysFromCivil(int year, int month, int day) { return DaysFrom1904(year, month, day); }

void CivilFromDays(int64_t days, int *year, int *month, int *day) {
    int64_t y = 0;
    DateOfDayFrom1904(days, &y, month, day);
    *year = static_cast<int>(y);
}

bool ParseDate(const std::string &text, int32_t *days) {
    CivilTime t;
    size_t pos = 0;
    // Text left over after the date is a refusal too: "2026-01-05x" stops with pos at 10 of 11.
    if (!ParseDateAt(text, &pos, &t) || pos != text.size()) return false;
    *days = static_cast<int32_t>(DaysFromCivil(t.year, t.month, t.day));
    return true;
}

std::string FormatDate(int32_t days) {
    int y, m, d;
    CivilFromDays(days, &y, &m, &d);
    // %04d is a minimum width: a large 32-bit day count gives a year of up to seven digits, which
    // this buffer still holds.
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
    return buf;
}

bool ParseTimeOfDay(const std::string &text, int32_t *seconds) {
    CivilTime t;
    size_t pos = 0;
    if (!ParseTimeAt(text, &pos, &t) || pos != text.size()) return false;
    *seconds = t.hour * 3600 + t.minute * 60 + t.second;
    return true;
}

std::string FormatTimeOfDay(int32_t seconds) {
    // A value that is no time of day is shown as its plain number: 86400 gives "86400", not
    // "24:00:00".
    if (seconds < 0 || seconds >= 86400) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%d", seconds);
        return buf;
    }
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60,
                  seconds % 60);
    return buf;
}

bool ParseStamp(const std::string &text, uint32_t *stamp) {
    CivilTime t;
    size_t pos = 0;
    if (!ParseDateAt(text, &pos, &t)) return false;
    if (pos >= text.size() || (text[pos] != ' ' && text[pos] != 'T')) return false;
    ++pos;
    if (!ParseTimeAt(text, &pos, &t) || pos != text.size()) return false;
    // DaysFromCivil returns 64 bits, so the product cannot overflow for a four-digit year, and the
    // range test below sees the true sum.
    const int64_t secs = DaysFromCivil(t.year, t.month, t.day) * 86400 + t.hour * 3600 +
                         t.minute * 60 + t.second;
    // The second before 1904 began comes out as -1 and is refused here; the cast alone would turn
    // it into the largest stamp.
    if (secs < 0 || secs > 0xFFFFFFFFll) return false;
    *stamp = static_cast<uint32_t>(secs);
    return true;
}

std::string FormatStamp(uint32_t stamp) {
    // The largest stamp, 4294967295, splits into day 49710 and second 23295, which is 06:28:15.
    // Both parts fit a signed 32-bit value.
    return FormatDate(static_cast<int32_t>(stamp / 86400)) + " " +
           FormatTimeOfDay(static_cast<int32_t>(stamp % 86400));
}

uint32_t DefaultClockStart() {
    // Day 44565 * 86400 + 32400 = 3850448400, which fits an unsigned 32-bit stamp but not a signed
    // one.
    return static_cast<uint32_t>(DaysFromCivil(2026, 1, 5) * 86400 + 9 * 3600);
}

}  // namespace zy
