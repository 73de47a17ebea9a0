/*
 * Turns the date and hour at the start of a log time into epoch milliseconds through mktime,
 * keeping the last hour's text and result so that lines of the same hour skip mktime.
 * DaysFromCivil and DaysInMonth do the date arithmetic without the C library.
 */
#include "logformat/calendar.h"

#include <ctime>

namespace logformat {

bool HourStarts::Compute(const char* p) {
    for (int i = 0; i < 4; ++i) {
        if (!IsDigit(p[i])) return false;
    }
    const int year = (p[0] - '0') * 1000 + (p[1] - '0') * 100 + (p[2] - '0') * 10 + (p[3] - '0');
    // Reads "YYYY-MM-DDTHH", with a space also accepted for the T; a non-digit pair yields −1,
    // which the range check rejects.
    if (p[4] != '-' || p[7] != '-' || (p[10] != 'T' && p[10] != ' ')) return false;
    const int month = TwoDigits(p + 5);
    const int day = TwoDigits(p + 8);
    const int hour = TwoDigits(p + 11);
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23) return false;
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    // −1 lets mktime decide whether daylight saving time is in effect for that hour.
    local.tm_isdst = -1;
    const std::time_t time = mktime(&local);
    // mktime normalises impossible dates, for example turning 2026-02-30 into March 2; a changed
    // day or month marks such text as invalid. Only a valid text replaces the kept one.
    if (time == static_cast<std::time_t>(-1) || local.tm_mday != day || local.tm_mon != month - 1) {
        return false;
    }
    hourStartMs_ = static_cast<std::int64_t>(time) * 1000;
    std::memcpy(text_.data(), p, TextSize);
    known_ = true;
    return true;
}

// Example for 1970-01-01: the year becomes 1969, era 4, yearOfEra 369, dayOfYear 306 and dayOfEra
// 135080; 4 · 146097 + 135080 − 719468 = 0.
std::int64_t DaysFromCivil(int year, int month, int day) {
    year -= month <= 2 ? 1 : 0;
    const int era = (year >= 0 ? year : year - 399) / 400;
    const int yearOfEra = year - era * 400;
    const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return static_cast<std::int64_t>(era) * 146097 + dayOfEra - 719468;
}

int DaysInMonth(int year, int month) {
    static constexpr std::array<int, 12> Days = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // Example: 2000 is a leap year (divisible by 400) and gets 29 days in February, while 1900
    // gets 28. month must be 1–12 for the index.
    return month == 2 && leap ? 29 : Days[static_cast<std::size_t>(month - 1)];
}

}  // namespace logformat
