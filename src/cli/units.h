#pragma once

#include <QString>
#include <cstdint>
#include <optional>

// A length of time as the command line takes it: a decimal number and a unit, "ms", "s", "min"
// or "h"; a bare number is milliseconds, as in the window's Log Interval. Returns microseconds,
// rounded to the nearest; nullopt for anything else (no number, unknown unit, negative, not
// finite, or beyond MaxDurationUs, when `tooLong` is set).
std::optional<int64_t> ParseDurationUs(const QString& text, bool* tooLong = nullptr);

constexpr int64_t MaxDurationUs = 366LL * 24 * 3'600'000'000LL;
