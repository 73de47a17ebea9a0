#pragma once

#include <QString>
#include <cstdint>
#include <optional>

// The timer ticks every 10 ms: a shorter period would still log one line per tick while the
// Time column claimed the shorter spacing.
constexpr int16_t ShortestLogIntervalMs = 10;

// The logging period read leniently from text: whole milliseconds from 10 to 32767, ties
// rounded to even; nullopt for anything outside (including text without a number).
std::optional<int16_t> LogIntervalFromText(const QString& text);
