#pragma once

#include <array>
#include <cstring>
#include <string_view>

#include "logformat/calendar.h"
#include "logformat/datacsv.h"
#include "logformat/decimalscan.h"

// Reading the logger's csv log back (the writer is sensorcsv.h).
namespace logformat {

// What a row should have been, for a message.
constexpr std::string_view SensorCsvRowExpected =
    "expected a time such as 2026-12-13T06:00:00.000+01:00, the seconds since the start, an "
    "address such as 0x48, rq561 or lm75, three numbers and 0 or 1, separated by commas";

// "time,elapsed_s,address,device,temperature_c,thyst_c,tos_c,os_output" as the logger writes
// it; `sensor` is the "address,device" part of the line. The window's rows of a sensor charted
// beside the selected one leave thyst_c, tos_c and os_output empty: read as NaN setpoints.
bool ParseSensorCsvRow(std::string_view line, LogRow& row, std::string_view& sensor);

// "2026-12-13T06:00:00.000+01:00": a local time with its offset from UTC (or "Z"), to epoch
// milliseconds. The offset makes it exact: no time zone is looked up.
bool ParseOffsetTime(std::string_view text, std::int64_t& out);

// Rows as the logger writes them, read without floating-point parsing or calendar arithmetic on
// each line: the start of the hour that a time's date, hour and offset name is kept, since the
// rows of an hour share it. A row in any other form is read by ParseSensorCsvRow.
class SensorCsvRows {
public:
    // True when the line was read; false when it is not of that form (which says nothing about
    // whether ParseSensorCsvRow can read it). ScanPadding bytes after the line must be readable.
    bool Parse(std::string_view line, LogRow& row, std::string_view& sensor) {
        // "2026-12-13T06:00:00.000+01:00," is 30 bytes.
        constexpr std::size_t TimeSize = 29;
        const char* p = line.data();
        const char* const end = p + line.size();
        if (line.size() < TimeSize + 1 || p[TimeSize] != ',' || p[13] != ':' || p[16] != ':' ||
            p[19] != '.' || (p[23] != '+' && p[23] != '-') || p[26] != ':') {
            return false;
        }
        const int minute = TwoDigits(p + 14);
        const int second = TwoDigits(p + 17);
        const int ms10 = TwoDigits(p + 20);
        if (minute < 0 || minute > 59 || second < 0 || second > 60 || ms10 < 0 || !IsDigit(p[22])) {
            return false;
        }
        const std::int64_t withinHourMs =
            (minute * 60 + second) * 1000LL + ms10 * 10 + (p[22] - '0');
        if (!known_ || std::memcmp(key_.data(), p, 13) != 0 ||
            std::memcmp(key_.data() + 13, p + 23, 6) != 0) {
            std::int64_t timeMs = 0;
            if (!ParseOffsetTime(line.substr(0, TimeSize), timeMs)) return false;
            hourStartMs_ = timeMs - withinHourMs;
            std::memcpy(key_.data(), p, 13);
            std::memcpy(key_.data() + 13, p + 23, 6);
            known_ = true;
        }
        row.timeMs = hourStartMs_ + withinHourMs;
        p += TimeSize + 1;
        Decimal decimal;
        if (*p == ' ') return false;
        p = ReadDecimal(p, end, decimal);  // the seconds since the start: only checked
        if (p == nullptr || p == end || *p != ',') return false;
        ++p;
        // "0x48,rq561,": the sensor of the row before, else checked.
        const char* const sensorStart = p;
        if (sensorSize_ > 0 && static_cast<std::size_t>(end - p) > sensorSize_ &&
            SameBytes(p, sensor_.data(), sensorSize_) && p[sensorSize_] == ',') {
            p += sensorSize_;
        } else {
            const bool hex = end - p >= 5 && p[0] == '0' && p[1] == 'x' && IsHex(p[2]) &&
                             (p[3] == ',' || (IsHex(p[3]) && p[4] == ','));
            if (!hex) return false;
            p += p[3] == ',' ? 3 : 4;
            const std::string_view rest(p + 1, static_cast<std::size_t>(end - p - 1));
            std::size_t device = 0;
            if (rest.substr(0, 6) == "rq561,") {
                device = 5;
            } else if (rest.substr(0, 5) == "lm75,") {
                device = 4;
            } else {
                return false;
            }
            p += 1 + device;
            sensorSize_ = static_cast<std::size_t>(p - sensorStart);
            std::memcpy(sensor_.data(), sensorStart, sensorSize_);
        }
        const std::string_view thisSensor(sensorStart, static_cast<std::size_t>(p - sensorStart));
        Decimal temperature;
        if (*p != ',' || p[1] == ' ') return false;  // ReadDecimal would pass blanks over
        p = ReadDecimal(p + 1, end, temperature);
        if (p == nullptr || p == end || !DecimalToFloat(temperature, row.temperature)) return false;
        // The limits and the output seldom change: a row whose rest is the last one's, byte for
        // byte, has its limits.
        const auto restSize = static_cast<std::size_t>(end - p);
        if (restSize != restSize_ || !SameBytes(p, rest_.data(), restSize)) {
            const char* const rest = p;
            std::array<Decimal, 2> limits;
            for (Decimal& limit : limits) {
                if (*p != ',' || p[1] == ' ') return false;
                p = ReadDecimal(p + 1, end, limit);
                if (p == nullptr || p == end) return false;
            }
            if (end - p != 2 || p[0] != ',' || (p[1] != '0' && p[1] != '1') ||
                !DecimalToFloat(limits[0], thyst_) || !DecimalToFloat(limits[1], tos_)) {
                restSize_ = 0;
                return false;
            }
            restSize_ = restSize <= rest_.size() ? restSize : 0;
            std::memcpy(rest_.data(), rest, restSize_);
        }
        row.thyst = thyst_;
        row.tos = tos_;
        sensor = thisSensor;
        return true;
    }

private:
    static bool IsHex(char c) {
        return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    }

    bool known_ = false;
    std::array<char, 19> key_{};
    std::int64_t hourStartMs_ = 0;
    std::array<char, 10> sensor_{};  // the last row's "0x48,rq561", the longest there is
    std::size_t sensorSize_ = 0;
    std::array<char, 32> rest_{};  // ",75,80,0" of the last row read, or nothing
    std::size_t restSize_ = 0;
    float thyst_ = 0;
    float tos_ = 0;
};

}  // namespace logformat
