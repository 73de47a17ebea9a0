#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Time-axis arithmetic of the strip chart, kept apart from painting so it can be checked alone.
namespace chart {

// Label of a time-axis tick: the local time of day as "%H %M %S" (e.g. "14 03 27").
std::string TimeLabel(std::int64_t timeMs);

// Local time's offset from UTC at timeMs, in ms (east positive).
std::int64_t UtcOffsetMs(std::int64_t timeMs);

// Smallest of the usual clock steps (1 s ... 12 h, then whole days) that keeps ticks at least
// minSpacingPx apart when spanMs is shown across widthPx.
std::int64_t TimeTickStepMs(std::int64_t spanMs, int widthPx, int minSpacingPx);

// Tick times in [startMs, endMs) that fall on whole multiples of stepMs in local time.
std::vector<std::int64_t> TimeTicks(std::int64_t startMs, std::int64_t endMs, std::int64_t stepMs,
                                    std::int64_t utcOffsetMs);

}  // namespace chart
