#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <string_view>

// The classic log's bytes: Windows-1252 (the degree sign is the byte 0xB0) with CR LF line ends.
// A header block at every start of logging, then one data line per logging period.

// The block's title line and column names, without their line ends.
constexpr std::string_view ClassicTitle = "RQ561 Log File,";
constexpr std::string_view ClassicColumns =
    "Time,Temp \xb0"
    "C,THYST \xb0"
    "C,TOS \xb0"
    "C";

// The block written at every start of logging: an empty line, the title, an empty line and the
// column names.
QByteArray ClassicHeaderBlock();

// Time field = sampleCount * intervalMs / 1000 s, without leading blank; the three
// temperatures rounded to three decimals, each with its leading blank; every field is
// followed by a comma.
QByteArray ClassicDataLine(const QString& sampleCount, int16_t intervalMs, float temperature,
                           float thyst, float tos);
