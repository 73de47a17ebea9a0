#pragma once

#include <string_view>

#include "logformat/datacsv.h"

// Reading the logger's csv log back (the writer is sensorcsv.h).
namespace logformat {

// What a row should have been, for a message.
constexpr std::string_view SensorCsvRowExpected =
    "expected a time such as 2026-12-13T06:00:00.000+01:00, the seconds since the start, an "
    "address such as 0x48, rq561 or lm75, three numbers and 0 or 1, separated by commas";

// "time,elapsed_s,address,device,temperature_c,thyst_c,tos_c,os_output" as the logger writes
// it; `sensor` is the "address,device" part of the line.
bool ParseSensorCsvRow(std::string_view line, LogRow& row, std::string_view& sensor);

// "2026-12-13T06:00:00.000+01:00": a local time with its offset from UTC (or "Z"), to epoch
// milliseconds. The offset makes it exact: no time zone is looked up.
bool ParseOffsetTime(std::string_view text, std::int64_t& out);

}  // namespace logformat
