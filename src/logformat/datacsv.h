#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The data CSV, the chart's saved data: UTF-8 without byte-order mark, CR LF line ends, one header
// row, then one row per reading: local time as ISO 8601 with milliseconds, temperature, THYST and
// TOS in degrees Celsius with '.' as the decimal point whatever the locale.
namespace logformat {

struct LogRow {
    std::int64_t timeMs;  // ms since the epoch (data CSV) or since the start of the run (classic)
    float temperature;
    float thyst;
    float tos;
};

// The header row without its line end, as the reader compares it.
constexpr std::string_view DataCsvColumns =
    "Time,Temperature (\u00b0C),THYST (\u00b0C),TOS (\u00b0C)";

// The header row, CR LF included.
std::string DataCsvHeader();

// One row, CR LF included. Values are written in their shortest form that reads back to the
// same float.
std::string DataCsvRow(const LogRow& row);

// Local time of day and date of timeMs as "2026-03-14T09:26:53.589".
std::string DataCsvTime(std::int64_t timeMs);

}  // namespace logformat
