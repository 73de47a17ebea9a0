#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

// The log file's bytes: Windows-1252 (the degree sign is the byte 0xB0) with CR LF line ends.

// The block written at every start of logging.
QByteArray LogHeaderBlock();

// Time field = sampleCount * intervalMs / 1000 s, without leading blank; the three
// temperatures rounded to three decimals, each with its leading blank; every field is
// followed by a comma.
QByteArray LogDataLine(const QString& sampleCount, int16_t intervalMs, float temperature,
                       float thyst, float tos);

// The timer ticks every 10 ms: a shorter period would still log one line per tick while the
// Time column claimed the shorter spacing.
constexpr int16_t ShortestLogIntervalMs = 10;

// The logging period read leniently from text: whole milliseconds from 10 to 32767, ties
// rounded to even; nullopt for anything outside (including text without a number).
std::optional<int16_t> LogIntervalFromText(const QString& text);
