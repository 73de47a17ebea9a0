/*
 * Writes the data CSV. The header is DataCsvColumns plus CR LF. Each row is the local ISO time of
 * timeMs followed by the three floats in their shortest round-trip form.
 */
#include "logformat/datacsv.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <ctime>

namespace logformat {

namespace {

void AppendNumber(std::string& out, float value) {
    std::array<char, 32> text{};
    // to_chars with no format gives the shortest text that reads back to the same float, with '.'
    // whatever the locale; 32 bytes hold any float.
    const auto result = std::to_chars(text.data(), text.data() + text.size(), value);
    out.append(text.data(), result.ptr);
}

}  // namespace

std::string DataCsvHeader() {
    std::string header(DataCsvColumns);
    header += "\r\n";
    return header;
}

std::string DataCsvTime(std::int64_t timeMs) {
    // Splits into whole seconds and milliseconds rounding down, so -1 ms becomes second -1 plus
    // 999 ms rather than a negative millisecond field.
    std::int64_t seconds = timeMs / 1000;
    std::int64_t ms = timeMs % 1000;
    if (ms < 0) {
        ms += 1000;
        --seconds;
    }
    const auto time = static_cast<std::time_t>(seconds);
    std::tm local{};
    // Converted in the process's local time zone, so the same timeMs prints differently under
    // another zone.
    localtime_r(&time, &local);
    std::array<char, 48> text{};
    const int length =
        std::snprintf(text.data(), text.size(), "%04d-%02d-%02dT%02d:%02d:%02d.%03d",
                      local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                      local.tm_min, local.tm_sec, static_cast<int>(ms));
    return std::string(text.data(), static_cast<std::size_t>(length));
}

std::string DataCsvRow(const LogRow& row) {
    std::string out = DataCsvTime(row.timeMs);
    out += ',';
    AppendNumber(out, row.temperature);
    out += ',';
    AppendNumber(out, row.thyst);
    out += ',';
    AppendNumber(out, row.tos);
    out += "\r\n";
    return out;
}

}  // namespace logformat
