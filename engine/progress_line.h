// The progress line of a long command on a terminal, and the summary it ends with:
// how much is done, how fast, and how long the rest should take.
#pragma once
#include <cstdint>
#include <string>

namespace zy {

// "120,000 of 2,000,000 operations (6%), 35,000 a second, about 54 s left". Before any
// time has passed no rate or estimate is given; a total of 0 gives no percentage.
std::string ProgressLine(uint64_t done, uint64_t total, double seconds, const char *unit = "operations");

// "2,000,000 operations in 57.1 s (35,026 a second)".
std::string DoneLine(uint64_t done, double seconds);

// A count with thousands separated by commas.
std::string Thousands(uint64_t n);

// Seconds as "54 s", "3 min 05 s" or "2 h 07 min".
std::string Duration(double seconds);

}  // namespace zy
