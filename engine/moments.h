// Moments and calendar values as the engine stores them: stamps are seconds since
// 1 January 1904 00:00 (local wall-clock time, no zone arithmetic), date fields are
// days since that same day, time fields are seconds since midnight. Pure arithmetic,
// so a workload's stamps never depend on the machine's zone or clock.
#pragma once
#include <cstdint>
#include <string>

namespace zy {

struct CivilTime {
    int year = 1904, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

// Days since 1904-01-01 of a proleptic Gregorian date (negative before it).
int64_t DaysFromCivil(int year, int month, int day);
void CivilFromDays(int64_t days, int *year, int *month, int *day);

// "YYYY-MM-DD" <-> days. Parsing checks the calendar (no 31 April, no 29 February
// outside leap years) and keeps the result within a signed 32-bit day count.
bool ParseDate(const std::string &text, int32_t *days);
std::string FormatDate(int32_t days);

// "HH:MM:SS" <-> seconds since midnight (0 to 86399).
bool ParseTimeOfDay(const std::string &text, int32_t *seconds);
std::string FormatTimeOfDay(int32_t seconds);

// "YYYY-MM-DD HH:MM:SS" (or with a 'T' between) <-> a stamp; stamps before 1904 or
// after 2040-02-06 06:28:15 do not fit 32 bits and are refused.
bool ParseStamp(const std::string &text, uint32_t *stamp);
std::string FormatStamp(uint32_t stamp);

// The moment simulated clocks start from: 2026-01-05 09:00:00.
uint32_t DefaultClockStart();

}  // namespace zy
