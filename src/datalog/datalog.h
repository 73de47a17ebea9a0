#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

// The CSV logger: the logging button and one line per logging period.

void cmdLogData_Click();
void LogSample();  // returns at once while logging is off

// The file format, Windows-1252 with CR LF line ends.
QByteArray LogHeaderBlock();
QByteArray LogDataLine(const QString& sampleCount, int16_t intervalMs, float temperature,
                       float thyst, float tos);
