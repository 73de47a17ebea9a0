/*
 * Parses one row of the logger's csv log into a LogRow. The timestamp with its offset becomes UTC
 * milliseconds, the temperature and limits become floats, and the row's address and device are
 * handed back as the sensor's key. A field out of form rejects the whole row.
 */
#include "logformat/sensorcsvread.h"

#include <array>
#include <limits>

#include "logformat/calendar.h"
#include "logformat/decimalscan.h"

namespace logformat {

bool ParseOffsetTime(std::string_view text, std::int64_t& out) {
    const char* p = text.data();
    const char* const end = p + text.size();
    // The text needs at least 20 characters, with the date and time separators at their fixed
    // places.
    if (text.size() < 20 || p[4] != '-' || p[7] != '-' || p[10] != 'T' || p[13] != ':' ||
        p[16] != ':') {
        return false;
    }
    const int century = TwoDigits(p);
    const int year = century * 100 + TwoDigits(p + 2);
    const int month = TwoDigits(p + 5);
    const int day = TwoDigits(p + 8);
    const int hour = TwoDigits(p + 11);
    const int minute = TwoDigits(p + 14);
    const int second = TwoDigits(p + 17);
    // A year below century*100 means the second pair gave a negative value; a second of 60 admits
    // a leap second.
    if (century < 0 || year < century * 100 || month < 1 || month > 12 || day < 1 ||
        day > DaysInMonth(year, month) || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
        second < 0 || second > 60) {
        return false;
    }
    int ms = 0;
    p = ReadMilliseconds(p + 19, end, ms);
    if (p == nullptr) return false;
    int offsetMinutes = 0;
    // Only "Z", "+hh:mm" or "-hh:mm" may close the text; anything else after the time fails.
    if (end - p == 1 && *p == 'Z') {
        offsetMinutes = 0;
    } else if (end - p == 6 && (*p == '+' || *p == '-') && p[3] == ':') {
        const int hours = TwoDigits(p + 1);
        const int minutes = TwoDigits(p + 4);
        if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59) return false;
        offsetMinutes = (*p == '-' ? -1 : 1) * (hours * 60 + minutes);
    } else {
        return false;
    }
    // The offset is subtracted to reach UTC: 06:00 at +01:00 becomes 05:00.
    const std::int64_t seconds = DaysFromCivil(year, month, day) * 86400 + hour * 3600 +
                                 minute * 60 + second - offsetMinutes * 60;
    out = seconds * 1000 + ms;
    return true;
}

bool ParseSensorCsvRow(std::string_view line, LogRow& row, std::string_view& sensor) {
    std::array<std::string_view, 8> fields;
    std::size_t start = 0;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const std::size_t comma = line.find(',', start);
        // There must be exactly eight fields: a comma missing before the last field, or one more
        // after it, fails.
        if ((comma == std::string_view::npos) != (i + 1 == fields.size())) return false;
        fields[i] = line.substr(start, comma == std::string_view::npos ? comma : comma - start);
        start = comma + 1;
    }
    const std::string_view address = fields[2];
    const std::string_view device = fields[3];
    double elapsed = 0;
    std::array<double, 3> values{};
    // The address must be "0x" with one or two hex digits.
    const bool hex = address.size() >= 3 && address.size() <= 4 && address.substr(0, 2) == "0x" &&
                     address.find_first_not_of("0123456789abcdefABCDEF", 2) == address.npos;
    // The window reads only the temperature of a sensor charted beside the selected one.
    const bool temperatureOnly = fields[5].empty() && fields[6].empty() && fields[7].empty();
    // A row whose three limit fields are all empty keeps its temperature and gets NaN limits.
    if (!ParseOffsetTime(fields[0], row.timeMs) || !WholeNumber(fields[1], elapsed) || !hex ||
        (device != "rq561" && device != "lm75") || !WholeNumber(fields[4], values[0]) ||
        (!temperatureOnly &&
         (!WholeNumber(fields[5], values[1]) || !WholeNumber(fields[6], values[2]) ||
          (fields[7] != "0" && fields[7] != "1")))) {
        return false;
    }
    row.temperature = static_cast<float>(values[0]);
    row.thyst =
        temperatureOnly ? std::numeric_limits<float>::quiet_NaN() : static_cast<float>(values[1]);
    row.tos =
        temperatureOnly ? std::numeric_limits<float>::quiet_NaN() : static_cast<float>(values[2]);
    // The key spans the address, the comma and the device inside line, so it is only valid while
    // line's bytes are.
    sensor = std::string_view(address.data(), address.size() + 1 + device.size());
    return true;
}

}  // namespace logformat
