#pragma once

#include <array>
#include <cstring>
#include <string_view>

#include "logformat/calendar.h"
#include "logformat/datacsv.h"
#include "logformat/decimalscan.h"
#include "logformat/repeatedlimits.h"

// Reading the data CSV's rows back (the writer is datacsv.h).
namespace logformat {

// What a row should have been, for a message.
constexpr std::string_view DataCsvRowExpected =
    "expected a local time such as 2026-03-14T09:26:53.589 and three numbers, separated by commas";

// The three values after the time, from `values` on, every form of number, the general way.
bool ParseDataCsvValuesGenerally(const char* values, const char* end, LogRow& row);

// "2026-03-14T09:26:53.589,temp,thyst,tos" (milliseconds optional, one to three digits).
// ScanPadding bytes after the line must be readable.
inline bool ParseDataCsvRow(std::string_view line, HourStarts& hours, LogRow& row) {
    const char* p = line.data();
    const char* const end = p + line.size();
    std::int64_t hourStartMs = 0;
    if (line.size() < 19 || !hours.Find(p, hourStartMs) || p[13] != ':' || p[16] != ':') {
        return false;
    }
    const int minute = TwoDigits(p + 14);
    const int second = TwoDigits(p + 17);
    if (minute < 0 || minute > 59 || second < 0 || second > 60) return false;
    int ms = 0;
    p = ReadMilliseconds(p + 19, end, ms);
    if (p == nullptr) return false;
    row.timeMs = hourStartMs + (minute * 60 + second) * 1000LL + ms;
    // The values as this program writes them, else the general way.
    const char* const values = p;
    std::array<Decimal, 3> decimals;
    for (Decimal& decimal : decimals) {
        p = p != end && *p == ',' ? ReadDecimal(p + 1, end, decimal) : nullptr;
        if (p == nullptr) break;
    }
    if (p != nullptr) {
        while (p < end && *p == ' ') ++p;
        if (p == end && DecimalToFloat(decimals[0], row.temperature) &&
            DecimalToFloat(decimals[1], row.thyst) && DecimalToFloat(decimals[2], row.tos)) {
            return true;
        }
    }
    return ParseDataCsvValuesGenerally(values, end, row);
}

// The same for rows as this program writes them, read without looking for their end first.
class DataCsvRows {
public:
    // The line at p: the next line's start, or nullptr when the line is not of that form
    // (ParseDataCsvRow then decides). p is inside a piece with ScanPadding readable bytes after
    // `end`.
    [[gnu::always_inline]] const char* ReadAt(const char* p, const char* end, HourStarts& hours,
                                              LogRow& row) {
        std::int64_t hourStartMs = 0;
        if (end - p < 24 || p[13] != ':' || p[16] != ':' || !hours.Find(p, hourStartMs)) {
            return nullptr;
        }
        const int minute = TwoDigits(p + 14);
        const int second = TwoDigits(p + 17);
        if (minute < 0 || minute > 59 || second < 0 || second > 60) return nullptr;
        int ms = 0;
        p = ReadMilliseconds(p + 19, end, ms);
        if (p == nullptr || *p != ',') return nullptr;
        Decimal temperature;
        p = ReadDecimal(p + 1, end, temperature);
        if (p == nullptr || p == end || !DecimalToFloat(temperature, row.temperature)) {
            return nullptr;
        }
        row.timeMs = hourStartMs + (minute * 60 + second) * 1000LL + ms;
        if (const char* next = limits_.Reuse(p, end, row)) return next;
        const char* const rest = p;
        std::array<Decimal, 2> limits;
        for (Decimal& limit : limits) {
            p = *p == ',' ? ReadDecimal(p + 1, end, limit) : nullptr;
            if (p == nullptr || p == end) return nullptr;
        }
        p = LineEnd(p, end);
        if (p == nullptr || !DecimalToFloat(limits[0], row.thyst) ||
            !DecimalToFloat(limits[1], row.tos)) {
            return nullptr;
        }
        limits_.Remember(rest, p, row);
        return p;
    }

private:
    RepeatedLimits limits_;
};

}  // namespace logformat
