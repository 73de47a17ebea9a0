#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#include "logformat/decimalscan.h"

// Calendar arithmetic for the times of the csv logs.
namespace logformat {

// The two digits at p as a number, or -1.
inline int TwoDigits(const char* p) {
    if (!IsDigit(p[0]) || !IsDigit(p[1])) return -1;
    return (p[0] - '0') * 10 + (p[1] - '0');
}

// The start of the hour that a local time's text "2026-03-14T09" names, in epoch milliseconds.
// mktime is slow, so its answer for the last hour's text is kept: lines of one hour share it, and
// a whole day of readings calls mktime two dozen times.
class HourStarts {
public:
    static constexpr std::size_t TextSize = 13;

    bool Find(const char* text, std::int64_t& out) {
        if ((!known_ || std::memcmp(text, text_.data(), TextSize) != 0) && !Compute(text)) {
            return false;
        }
        out = hourStartMs_;
        return true;
    }

private:
    bool Compute(const char* p);

    bool known_ = false;
    std::array<char, TextSize> text_{};
    std::int64_t hourStartMs_ = 0;
};

// Days since 1970-01-01 of a date of the Gregorian calendar.
std::int64_t DaysFromCivil(int year, int month, int day);

int DaysInMonth(int year, int month);

}  // namespace logformat
