#pragma once

#include <QByteArray>
#include <cstdint>

// The csv log: UTF-8, LF line ends, one header row, then one row per sensor per sample.
// Numbers always use "." whatever the locale; no trailing comma.

QByteArray CsvHeader();  // "time,elapsed_s,...,os_output\n"

struct CsvRowValues {
    int64_t unixMs = 0;     // wall-clock time of the sample, ms since 1970 (UTC)
    int64_t elapsedUs = 0;  // since the start of the run, on the monotonic clock
    int32_t address = 0;
    QByteArray device;  // "rq561" or "lm75"
    double temperature = 0;
    double thyst = 0;
    double tos = 0;
    bool osActive = false;
};
QByteArray CsvRow(const CsvRowValues& values);

// Local time with milliseconds and the UTC offset: "2026-12-13T06:00:00.000+01:00".
QByteArray LocalIsoTime(int64_t unixMs);

// The shortest plain decimal that reads back as exactly `value`: 25.0625, 75, -0.5. Register
// values are multiples of 1/256, so this is their exact value.
QByteArray ExactDecimal(double value);
