// Moments and their texts.
//
// A moment is the local wall-clock reading counted in seconds from 1904-01-01 00:00
// (unsigned 32 bits, up to 2040-02-06 06:28:15). Converting between a moment and its
// date record is therefore plain calendar arithmetic, the same in every time zone and
// unaffected by daylight-saving changes; only the link to the system clock
// (GetDateTime, SecondsFromUnixTime, UnixTimeFromSeconds) goes through the zone.
//
// Texts follow the locale's short date and time formats (LC_TIME of the environment,
// read with nl_langinfo_l, so the process locale is left alone). A format is kept as
// a small strftime-like pattern whose literals are already in the module's character
// set. A locale whose formats use anything beyond numbers, separators and am/pm gets
// the C formats instead, so that the parsers can always read back what is written.
// Two-digit years stand for 1941..2040; any other year is written with four digits,
// so every moment survives a trip through its texts.
#include "layer_state.h"
#include "zp_dates.h"
#include "zp_text.h"

#include <clocale>
#include <cstring>
#include <ctime>
#include <langinfo.h>
#include <locale.h>
#include <string>

namespace {

constexpr uint32_t kCacheMagic = 0x5A594454u;   // "ZYDT"
constexpr int kPivot = 1941;                    // two-digit years: kPivot .. kPivot + 99

// The formats are kept in the record (DateFormats) and copied whole into a cache.
static_assert(sizeof(DateFormats) <= kDateCacheSize, "the formats fit the cache");

// ---- calendar arithmetic (proleptic Gregorian, in eras of 400 years) ----

// Days from 0000-03-01, the start of an era, of a date; and back.
constexpr int64_t DaysFromEra(int64_t y, int m, int d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe;
}

void DateFromEra(int64_t z, int64_t *y, int *m, int *d) {
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    *d = (int)(doy - (153 * mp + 2) / 5 + 1);
    *m = (int)(mp < 10 ? mp + 3 : mp - 9);
    *y = yoe + era * 400 + (*m <= 2);
}

// 1904-01-01, as DaysFromEra counts it.
constexpr int64_t kEpochFromEra = DaysFromEra(1904, 1, 1);
static_assert(kEpochFromEra - DaysFromEra(1970, 1, 1) == -24107, "1904 lies 24,107 days before 1970");

uint32_t Clamp(int64_t secs) {
    if (secs < 0) return 0;
    if (secs > 0xFFFFFFFFll) return 0xFFFFFFFFu;
    return (uint32_t)secs;
}

int64_t SecondsOfCivil(int64_t y, int m, int d, int64_t hh, int64_t mm, int64_t ss) {
    return DaysFrom1904(y, m, d) * 86400 + hh * 3600 + mm * 60 + ss;
}

// ---- formats ----

// What a pattern may hold; anything else makes the locale's format unusable.
bool Allowed(char conv, bool date) {
    return date ? strchr("dmyY%", conv) != nullptr : strchr("HIMSp%", conv) != nullptr;
}

// Expands the composite conversions of a locale format and checks what remains;
// literals are converted to the module's character set. False when unusable.
bool Normalise(const char *in, bool date, const char *ampm, char *out, size_t room) {
    std::string result;
    std::string literal;
    auto flush = [&]() {
        if (literal.empty()) return;
        unsigned char buf[300];
        int32_t n = ConvertText((const unsigned char *)literal.data(), (int32_t)literal.size(), buf,
                                (int32_t)sizeof buf, kTextFromFile);
        if (n < 0) n = 0;
        for (int32_t i = 0; i < n; i++) {
            if (buf[i] == '%') result += '%';
            result += (char)buf[i];
        }
        literal.clear();
    };
    std::string src = in;
    for (size_t i = 0; i < src.size(); i++) {
        if (src[i] != '%') {
            literal += src[i];
            continue;
        }
        if (++i >= src.size()) return false;
        char flag = 0;
        if (strchr("-_0", src[i]) != nullptr) {
            flag = src[i];
            if (++i >= src.size()) return false;
        }
        if (src[i] == 'E' || src[i] == 'O') {   // alternative forms: the plain one will do
            if (++i >= src.size()) return false;
        }
        char conv = src[i];
        const char *expansion = nullptr;
        switch (conv) {
            case 'D': expansion = "%m/%d/%y"; break;
            case 'F': expansion = "%Y-%m-%d"; break;
            case 'T': expansion = "%H:%M:%S"; break;
            case 'R': expansion = "%H:%M"; break;
            case 'r': expansion = ampm; break;
            case 'e': conv = 'd', flag = flag ? flag : '_'; break;
            case 'k': conv = 'H', flag = flag ? flag : '_'; break;
            case 'l': conv = 'I', flag = flag ? flag : '_'; break;
            case 'P': conv = 'p'; break;
            case 't': literal += '\t'; continue;
            case 'n': literal += '\n'; continue;
            default: break;
        }
        if (expansion != nullptr) {
            if (conv == 'r' && (ampm == nullptr || strstr(ampm, "%r") != nullptr)) return false;
            src.insert(i + 1, expansion);
            continue;
        }
        if (!Allowed(conv, date)) return false;
        if (conv == '%') {
            literal += '%';
            continue;
        }
        flush();
        result += '%';
        if (flag != 0 && flag != '0') result += flag;
        result += conv;
    }
    flush();
    if (result.size() + 1 > room) return false;
    memcpy(out, result.c_str(), result.size() + 1);
    return true;
}

// Counts the conversions of a pattern.
int Count(const char *pattern, const char *convs) {
    int n = 0;
    for (const char *p = pattern; *p; p++) {
        if (*p != '%') continue;
        p++;
        if (*p == '-' || *p == '_') p++;
        if (*p != '\0' && strchr(convs, *p) != nullptr) n++;
        if (*p == '\0') break;
    }
    return n;
}

bool UsableDate(const char *p) { return Count(p, "d") == 1 && Count(p, "m") == 1 && Count(p, "yY") == 1; }

bool UsableTime(const char *p) {
    if (Count(p, "HI") != 1 || Count(p, "M") != 1 || Count(p, "S") > 1) return false;
    return Count(p, "I") == 0 || Count(p, "p") == 1;   // a 12-hour clock needs its marker
}

void CopyMarker(const char *text, char *out) {
    unsigned char buf[64];
    int32_t n = text ? ConvertText((const unsigned char *)text, (int32_t)strlen(text), buf, 31, kTextFromFile) : -1;
    if (n < 0) n = 0;
    memcpy(out, buf, (size_t)n);
    out[n] = '\0';
}

bool Install(const char *dateFmt, const char *timeFmt, const char *ampmFmt, const char *am, const char *pm) {
    DateFormats f;
    memset(&f, 0, sizeof f);
    f.magic = kCacheMagic;
    CopyMarker(am != nullptr && am[0] ? am : "AM", f.am);
    CopyMarker(pm != nullptr && pm[0] ? pm : "PM", f.pm);
    if (!Normalise(dateFmt, true, ampmFmt, f.date, sizeof f.date) || !UsableDate(f.date)) return false;
    if (!Normalise(timeFmt, false, ampmFmt, f.time, sizeof f.time) || !UsableTime(f.time)) return false;
    if (strcmp(f.am, f.pm) == 0 && Count(f.time, "p") == 1) return false;
    if (Count(f.time, "S") == 0) {
        // Seconds must be writable: put them right after the minutes.
        std::string t = f.time;
        size_t at = t.find("%M");
        if (at == std::string::npos || t.size() + 4 > sizeof f.time) return false;
        t.insert(at + 2, ":%S");
        memcpy(f.time, t.c_str(), t.size() + 1);
    }
    Layer().dates.formats = f;
    Layer().dates.ready = true;
    return true;
}

void InstallFromLocale(const char *name) {
    locale_t loc = newlocale(LC_TIME_MASK, name != nullptr ? name : "", (locale_t)0);
    if (loc == (locale_t)0) loc = newlocale(LC_TIME_MASK, "C", (locale_t)0);
    bool ok = false;
    if (loc != (locale_t)0) {
        ok = Install(nl_langinfo_l(D_FMT, loc), nl_langinfo_l(T_FMT, loc), nl_langinfo_l(T_FMT_AMPM, loc),
                     nl_langinfo_l(AM_STR, loc), nl_langinfo_l(PM_STR, loc));
        freelocale(loc);
    }
    if (!ok) Install("%m/%d/%y", "%H:%M:%S", "%I:%M:%S %p", "AM", "PM");
}

const DateFormats &Formats() {
    if (!Layer().dates.ready) InstallFromLocale(nullptr);
    return Layer().dates.formats;
}

const DateFormats &FormatsOf(const void *cache) {
    if (cache != nullptr) {
        const DateFormats *f = (const DateFormats *)cache;
        if (f->magic == kCacheMagic) return *f;
    }
    return Formats();
}

// A text being rendered, cut at 255 bytes like the counted string it becomes.
struct Rendered {
    unsigned char bytes[256];
    int len = 0;
    void Add(char c) {
        if (len < 255) bytes[1 + len++] = (unsigned char)c;
    }
    void Add(const char *text) {
        while (*text) Add(*text++);
    }
};

// The decimal digits of v (a sign first when negative), padded to width with zeros,
// or blanks for flag '_', or not at all for '-'. By hand: texts of the export are made
// by the million.
void AppendNumber(Rendered *out, int64_t v, int width, char flag) {
    char digits[24];
    int len = 0;
    uint64_t magnitude = v < 0 ? 0 - (uint64_t)v : (uint64_t)v;
    do {
        digits[len++] = (char)('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (v < 0) digits[len++] = '-';
    if (flag != '-')
        for (int i = len; i < width; i++) out->Add(flag == '_' ? ' ' : '0');
    while (len > 0) out->Add(digits[--len]);
}

// Writes a pattern as a counted string into out; the time pattern without seconds
// drops %S and the separator that belongs to it (the one before it, or the unit after
// it when nothing precedes).
void Render(const char *pattern, const DateTimeRec &d, const DateFormats &f, bool withSeconds, unsigned char *out) {
    // The pattern's bytes, less the part that is left out: [skipFrom, skipTo).
    size_t size = strnlen(pattern, sizeof f.date);
    size_t skipFrom = size, skipTo = size;
    if (!withSeconds) {
        const char *found = strstr(pattern, "%S");
        if (found != nullptr) {
            size_t at = (size_t)(found - pattern);
            size_t start = at;
            const char *p = pattern;
            while (start > 0 && p[start - 1] != 'M' && p[start - 1] != 'H' && p[start - 1] != 'I') start--;
            bool afterConversion = (start >= 2 && p[start - 2] == '%') ||
                                   (start >= 3 && p[start - 3] == '%' && (p[start - 2] == '-' || p[start - 2] == '_'));
            skipFrom = afterConversion ? start : at;   // the separator between minutes and seconds, or %S alone
            skipTo = at + 2;
        }
    }
    static_assert(sizeof f.date == sizeof f.time, "both patterns have the same room");
    char p[sizeof f.date + 2];
    size_t n = 0;
    for (size_t i = 0; i < size; i++)
        if (i < skipFrom || i >= skipTo) p[n++] = pattern[i];
    p[n] = p[n + 1] = 0;   // a conversion cut at the end reads no further

    Rendered r;
    for (size_t i = 0; i < n; i++) {
        if (p[i] != '%') {
            r.Add(p[i]);
            continue;
        }
        char flag = 0;
        char c = p[++i];
        if (c == '-' || c == '_') {
            flag = c;
            c = p[++i];
        }
        int hour12 = d.hour % 12 == 0 ? 12 : d.hour % 12;
        switch (c) {
            case '%': r.Add('%'); break;
            case 'd': AppendNumber(&r, d.day, 2, flag); break;
            case 'm': AppendNumber(&r, d.month, 2, flag); break;
            case 'Y': AppendNumber(&r, d.year, 4, flag); break;
            case 'y':
                if (d.year >= kPivot && d.year < kPivot + 100) AppendNumber(&r, d.year % 100, 2, flag);
                else AppendNumber(&r, d.year, 4, flag);
                break;
            case 'H': AppendNumber(&r, d.hour, 2, flag); break;
            case 'I': AppendNumber(&r, hour12, 2, flag); break;
            case 'M': AppendNumber(&r, d.minute, 2, flag); break;
            case 'S': AppendNumber(&r, d.second, 2, flag); break;
            case 'p': r.Add(d.hour < 12 ? f.am : f.pm); break;
        }
    }
    r.bytes[0] = (unsigned char)r.len;
    memcpy(out, r.bytes, (size_t)r.len + 1);
}

// The numbers of a text in order, and whatever letters it holds. Separators are read
// loosely (any run of other bytes), so a text typed with another separator still reads.
struct Scan {
    int64_t numbers[4];
    int digits[4];
    int count = 0;
    std::string letters;
    bool tooMany = false;
};

void ScanText(const char *text, int32_t length, Scan *s) {
    int32_t i = 0;
    while (i < length) {
        unsigned char c = (unsigned char)text[i];
        if (c >= '0' && c <= '9') {
            int64_t v = 0;
            int n = 0;
            while (i < length && text[i] >= '0' && text[i] <= '9') {
                if (n < 9) v = v * 10 + (text[i] - '0');
                n++, i++;
            }
            if (s->count == 4) {
                s->tooMany = true;
                return;
            }
            s->numbers[s->count] = n > 9 ? -1 : v;
            s->digits[s->count++] = n;
            continue;
        }
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 0x80) s->letters += (char)c;
        else if (!s->letters.empty() && s->letters.back() != ' ') s->letters += ' ';
        i++;
    }
    while (!s->letters.empty() && s->letters.back() == ' ') s->letters.pop_back();
}

// Order of the conversions of a pattern among convs.
std::string Order(const char *pattern, const char *convs) {
    std::string order;
    for (const char *p = pattern; *p; p++) {
        if (*p != '%') continue;
        p++;
        if (*p == '-' || *p == '_') p++;
        if (*p == '\0') break;
        if (strchr(convs, *p) != nullptr) order += *p;
    }
    return order;
}

bool SameLetters(const std::string &a, const char *b) {
    std::string x = a, y;
    for (const char *p = b; *p; p++) {
        unsigned char c = (unsigned char)*p;
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 0x80) y += (char)c;
        else if (!y.empty() && y.back() != ' ') y += ' ';
    }
    while (!y.empty() && y.back() == ' ') y.pop_back();
    if (x.size() != y.size()) return false;
    for (size_t i = 0; i < x.size(); i++) {
        char cx = x[i], cy = y[i];
        if (cx >= 'a' && cx <= 'z') cx = (char)(cx - 32);
        if (cy >= 'a' && cy <= 'z') cy = (char)(cy - 32);
        if (cx != cy) return false;
    }
    return true;
}

}  // namespace

uint32_t SecondsFromUnixTime(int64_t t) {
    time_t tt = (time_t)t;
    struct tm tm;
    if (localtime_r(&tt, &tm) == nullptr) return 0;
    return Clamp(SecondsOfCivil((int64_t)tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                                tm.tm_sec));
}

int64_t UnixTimeFromSeconds(uint32_t secs) {
    DateTimeRec d;
    SecondsToDate(secs, &d);
    struct tm tm;
    memset(&tm, 0, sizeof tm);
    tm.tm_year = d.year - 1900;
    tm.tm_mon = d.month - 1;
    tm.tm_mday = d.day;
    tm.tm_hour = d.hour;
    tm.tm_min = d.minute;
    tm.tm_sec = d.second;
    tm.tm_isdst = -1;   // let the zone decide whether summer time applies
    return (int64_t)mktime(&tm);
}

uint32_t GetDateTime(void) { return SecondsFromUnixTime((int64_t)time(nullptr)); }

int64_t DaysFrom1904(int64_t year, int month, int day) { return DaysFromEra(year, month, day) - kEpochFromEra; }

void DateOfDayFrom1904(int64_t days, int64_t *year, int *month, int *day) {
    DateFromEra(days + kEpochFromEra, year, month, day);
}

int DaysInMonthOf(int64_t year, int month) {
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

void SecondsToDate(uint32_t secs, DateTimeRec *d) {
    if (d == nullptr) return;
    int64_t days = secs / 86400;
    int64_t rest = secs % 86400;
    int64_t y;
    int m, day;
    DateOfDayFrom1904(days, &y, &m, &day);
    d->year = (int16_t)y;
    d->month = (int16_t)m;
    d->day = (int16_t)day;
    d->hour = (int16_t)(rest / 3600);
    d->minute = (int16_t)(rest / 60 % 60);
    d->second = (int16_t)(rest % 60);
    d->dayOfWeek = (int16_t)((days + 5) % 7 + 1);   // 1904-01-01 was a Friday; 1 = Sunday
}

void DateToSeconds(const DateTimeRec *d, uint32_t *secs) {
    if (d == nullptr || secs == nullptr) return;
    // Out-of-range fields carry over (month 13 is January of the next year), and what
    // falls outside 1904..2040 sticks to the nearest end.
    int64_t month0 = (int64_t)d->month - 1;
    int64_t year = d->year + (month0 >= 0 ? month0 / 12 : (month0 - 11) / 12);
    month0 -= (year - d->year) * 12;
    int64_t total = (DaysFrom1904(year, (int)month0 + 1, 1) + d->day - 1) * 86400 +
                    (int64_t)d->hour * 3600 + (int64_t)d->minute * 60 + d->second;
    *secs = Clamp(total);
}

void DateString(uint32_t secs, unsigned char *out) {
    if (out == nullptr) return;
    const DateFormats &f = Formats();
    DateTimeRec d;
    SecondsToDate(secs, &d);
    Render(f.date, d, f, true, out);
}

void TimeString(uint32_t secs, bool withSeconds, unsigned char *out) {
    if (out == nullptr) return;
    const DateFormats &f = Formats();
    DateTimeRec d;
    SecondsToDate(secs, &d);
    Render(f.time, d, f, withSeconds, out);
}

OSErr InitDateCache(void *cache) {
    if (cache == nullptr) return paramErr;
    memset(cache, 0, kDateCacheSize);
    memcpy(cache, &Formats(), sizeof(DateFormats));
    return noErr;
}

OSErr StringToDate(const char *text, int32_t length, const void *cache, DateTimeRec *d) {
    if (text == nullptr || d == nullptr || length <= 0) return paramErr;
    const DateFormats &f = FormatsOf(cache);
    Scan s;
    ScanText(text, length, &s);
    if (s.tooMany || s.count != 3 || !s.letters.empty()) return paramErr;
    std::string order = Order(f.date, "dmyY");
    // A text led by a four-digit number is an ISO 8601 date (2026-01-05) whatever the
    // locale's order: no day or month has four digits.
    if (s.digits[0] == 4 && order.size() == 3 && order[0] != 'y' && order[0] != 'Y') order = "Ymd";
    int64_t year = 0;
    int month = 0, day = 0;
    for (int i = 0; i < 3; i++) {
        int64_t v = s.numbers[i];
        if (v < 0) return paramErr;
        switch (order[(size_t)i]) {
            case 'd': day = (int)v; break;
            case 'm': month = (int)v; break;
            default:
                if (s.digits[i] == 4) year = v;
                else if (s.digits[i] <= 2) year = kPivot + ((v - kPivot % 100) % 100 + 100) % 100;
                else return paramErr;
        }
    }
    if (year < 1904 || year > 2040 || month < 1 || month > 12 || day < 1 || day > DaysInMonthOf(year, month))
        return paramErr;
    if (SecondsOfCivil(year, month, day, 0, 0, 0) > 0xFFFFFFFFll) return paramErr;
    d->year = (int16_t)year;
    d->month = (int16_t)month;
    d->day = (int16_t)day;
    d->dayOfWeek = (int16_t)((DaysFrom1904(year, month, day) + 5) % 7 + 1);
    return noErr;
}

OSErr StringToTime(const char *text, int32_t length, const void *cache, DateTimeRec *d) {
    if (text == nullptr || d == nullptr || length <= 0) return paramErr;
    const DateFormats &f = FormatsOf(cache);
    Scan s;
    ScanText(text, length, &s);
    if (s.tooMany || s.count < 2 || s.count > 3) return paramErr;
    for (int i = 0; i < s.count; i++)
        if (s.numbers[i] < 0 || s.digits[i] > 2) return paramErr;
    int64_t hour = s.numbers[0], minute = s.numbers[1], second = s.count == 3 ? s.numbers[2] : 0;
    if (!s.letters.empty()) {
        bool pm;
        if (SameLetters(s.letters, f.am) || SameLetters(s.letters, "AM")) pm = false;
        else if (SameLetters(s.letters, f.pm) || SameLetters(s.letters, "PM")) pm = true;
        else return paramErr;
        if (hour < 1 || hour > 12) return paramErr;
        hour = hour % 12 + (pm ? 12 : 0);
    }
    if (hour > 23 || minute > 59 || second > 59) return paramErr;
    d->hour = (int16_t)hour;
    d->minute = (int16_t)minute;
    d->second = (int16_t)second;
    return noErr;
}

bool SetDateTimeFormats(const char *dateFormat, const char *timeFormat) {
    if (dateFormat == nullptr && timeFormat == nullptr) {
        InstallFromLocale(nullptr);
        return true;
    }
    if (dateFormat == nullptr || timeFormat == nullptr) return false;
    DateFormats saved = Layer().dates.formats;
    bool wasReady = Layer().dates.ready;
    const DateFormats &now = Formats();
    std::string am = now.am, pm = now.pm;
    if (Install(dateFormat, timeFormat, "%I:%M:%S %p", am.c_str(), pm.c_str())) return true;
    Layer().dates.formats = saved;
    Layer().dates.ready = wasReady;
    return false;
}
