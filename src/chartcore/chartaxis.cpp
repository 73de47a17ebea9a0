/*
 * Turns epoch milliseconds into local clock labels and UTC offsets, picks a tick step that keeps
 * labels apart, and lays ticks on whole local multiples of that step.
 */
#include "chartcore/chartaxis.h"

#include <array>
#include <ctime>

namespace chart {

namespace {

std::tm LocalTime(std::int64_t timeMs) {
    // Floor division keeps times before 1970 on the earlier second: -1500 ms becomes -2 s, not -1.
    const auto seconds = static_cast<std::time_t>(FloorDiv(timeMs, 1000));
    std::tm local{};
    localtime_r(&seconds, &local);
    return local;
}

}  // namespace

std::string TimeLabel(std::int64_t timeMs) {
    const std::tm local = LocalTime(timeMs);
    std::array<char, 32> text{};
    const std::size_t length = std::strftime(text.data(), text.size(), "%H %M %S", &local);
    return std::string(text.data(), length);
}

std::int64_t UtcOffsetMs(std::int64_t timeMs) {
    return static_cast<std::int64_t>(LocalTime(timeMs).tm_gmtoff) * 1000;
}

std::int64_t TimeTickStepMs(std::int64_t spanMs, int widthPx, int minSpacingPx) {
    static constexpr std::array<std::int64_t, 17> Steps = {
        1000,   2000,   5000,    10000,   15000,   30000,    60000,    120000,  300000,
        600000, 900000, 1800000, 3600000, 7200000, 10800000, 21600000, 43200000};
    constexpr std::int64_t Day = 86400000;
    if (spanMs <= 0 || widthPx <= 0) return Steps.front();
    auto fits = [&](std::int64_t step) {
        // The spacing test without division: 120000 ms across 600 px at 50 px needs step * 600 >=
        // 6000000, which 10000 ms meets first.
        return step * widthPx >= static_cast<std::int64_t>(minSpacingPx) * spanMs;
    };
    for (const std::int64_t step : Steps) {
        if (fits(step)) return step;
    }
    // Past 12 h the step grows by whole days until it fits.
    std::int64_t step = Day;
    while (!fits(step)) step += Day;
    return step;
}

std::vector<std::int64_t> TimeTicks(std::int64_t startMs, std::int64_t endMs, std::int64_t stepMs,
                                    std::int64_t utcOffsetMs) {
    std::vector<std::int64_t> ticks;
    if (stepMs <= 0 || endMs <= startMs) return ticks;
    // First multiple of the step (in local time) at or after the start.
    std::int64_t tick = -FloorDiv(-(startMs + utcOffsetMs), stepMs) * stepMs - utcOffsetMs;
    for (; tick < endMs; tick += stepMs) ticks.push_back(tick);
    return ticks;
}

}  // namespace chart
