#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

// The window's log, as it always was: a header block at every start, one line per step.
// The file format, Windows-1252 (the degree sign is the byte 0xB0) with CR LF line ends.
QByteArray LogHeaderBlock();
// Time field = sampleCount * intervalMs / 1000 s, without leading blank; the three
// temperatures rounded to three decimals, each with its leading blank; every field is
// followed by a comma.
QByteArray LogDataLine(const QString& sampleCount, int16_t intervalMs, float temperature,
                       float thyst, float tos);
