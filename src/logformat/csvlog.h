#pragma once

#include <cstdint>
#include <string>

// The data CSV: UTF-8 without byte-order mark, CR LF line ends, one header row, then one row per
// reading: local time as ISO 8601 with milliseconds, temperature, THYST and TOS in degrees Celsius
// with '.' as the decimal point whatever the locale.
namespace logformat {

struct LogRow {
    std::int64_t timeMs;  // ms since the epoch (data CSV) or since the start of the run (classic)
    float temperature;
    float thyst;
    float tos;
};

// The header row, CR LF included.
std::string CsvHeader();

// One row, CR LF included. Values are written in their shortest form that reads back to the
// same float.
std::string CsvRow(const LogRow& row);

// Local time of day and date of timeMs as "2026-03-14T09:26:53.589".
std::string LocalIsoTime(std::int64_t timeMs);

}  // namespace logformat
