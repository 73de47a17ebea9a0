#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Time-axis arithmetic of the strip chart, kept apart from painting so it can be checked alone.
namespace chart {

// Division rounding towards minus infinity (b > 0): pixel columns and tick alignment must also
// hold before 1970 and for negative offsets.
constexpr std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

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
