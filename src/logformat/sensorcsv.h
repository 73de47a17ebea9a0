#pragma once

#include <QByteArray>
#include <cstdint>
#include <optional>
#include <string_view>

// The logger's csv log: UTF-8, LF line ends, one header row, then one row per sensor per sample.
// Numbers always use "." whatever the locale; no trailing comma.

// The header row without its line end, as the reader compares it.
constexpr std::string_view SensorCsvColumns =
    "time,elapsed_s,address,device,temperature_c,thyst_c,tos_c,os_output";

QByteArray SensorCsvHeader();  // SensorCsvColumns and "\n"

struct SensorCsvValues {
    int64_t unixMs = 0;     // wall-clock time of the sample, ms since 1970 (UTC)
    int64_t elapsedUs = 0;  // since the start of the run, on the monotonic clock
    int32_t address = 0;
    QByteArray device;  // "rq561" or "lm75"
    double temperature = 0;
    // Empty for a sensor whose setpoints were not read (the window reads only the temperature
    // of a sensor charted beside the selected one): an empty field.
    std::optional<double> thyst = 0.0;
    std::optional<double> tos = 0.0;
    std::optional<bool> osActive = false;
};
QByteArray SensorCsvRow(const SensorCsvValues& values);

// Local time with milliseconds and the UTC offset: "2026-12-13T06:00:00.000+01:00".
QByteArray SensorCsvTime(int64_t unixMs);
