/*
 * Writes the logger's csv log: a header row, then for each sample a row of local time, elapsed
 * seconds, hex address, device, temperature and the optional limits and output state.
 */
#include "logformat/sensorcsv.h"

#include <cstdio>
#include <ctime>

#include "logformat/exactdecimal.h"

QByteArray SensorCsvHeader() {
    QByteArray header(SensorCsvColumns.data(), qsizetype(SensorCsvColumns.size()));
    header += '\n';
    return header;
}

QByteArray SensorCsvTime(int64_t unixMs) {
    int64_t seconds = unixMs / 1000;
    int64_t ms = unixMs % 1000;
    // The split rounds down so that ms stays from 0 to 999: -1 ms becomes second -1 and 999 ms.
    if (ms < 0) {
        ms += 1000;
        --seconds;
    }
    const time_t t = static_cast<time_t>(seconds);
    tm local{};
    localtime_r(&t, &local);
    // The offset is written as a sign, hours and minutes: -12600 s gives "-03:30".
    const long offset = local.tm_gmtoff;
    const long magnitude = offset < 0 ? -offset : offset;
    char buffer[64];
    const int n =
        std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02ld:%02ld",
                      local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                      local.tm_min, local.tm_sec, static_cast<int>(ms), offset < 0 ? '-' : '+',
                      magnitude / 3600, magnitude / 60 % 60);
    return QByteArray(buffer, n);
}

QByteArray SensorCsvRow(const SensorCsvValues& v) {
    // Whole milliseconds, from integers: no binary fraction can creep into the text.
    const int64_t elapsedMs = (v.elapsedUs + 500) / 1000;
    char elapsed[32];
    std::snprintf(elapsed, sizeof elapsed, "%lld.%03lld", static_cast<long long>(elapsedMs / 1000),
                  static_cast<long long>(elapsedMs % 1000));
    char address[8];
    std::snprintf(address, sizeof address, "0x%02x", static_cast<unsigned>(v.address));

    QByteArray row;
    row.reserve(96);
    row += SensorCsvTime(v.unixMs);
    row += ',';
    row += elapsed;
    row += ',';
    row += address;
    row += ',';
    row += v.device;
    row += ',';
    row += ExactDecimal(v.temperature);
    row += ',';
    // An absent limit or output state leaves its field empty, so every row keeps eight fields.
    if (v.thyst) row += ExactDecimal(*v.thyst);
    row += ',';
    if (v.tos) row += ExactDecimal(*v.tos);
    row += ',';
    if (v.osActive) row += *v.osActive ? '1' : '0';
    row += '\n';
    return row;
}
