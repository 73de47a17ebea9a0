#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

// The CSV logger: the logging button and one line per logging period. Handlers work on
// App() and on the controls of frmMain::Instance().

// Starts logging when it is off (interval, file dialog, header block), stops it when it is on.
// A bad interval or a header that cannot be written is reported in one message box and leaves
// logging off.
void cmdLogData_Click();

// Appends one data line; returns at once while logging is off. A line that cannot be written
// stops logging and is reported once; the lines written before stay in the file.
void LogSample();

// The file format, Windows-1252 (the degree sign is the byte 0xB0) with CR LF line ends.
QByteArray LogHeaderBlock();
// Time field = sampleCount * intervalMs / 1000 s, without leading blank; the three
// temperatures rounded to three decimals, each with its leading blank; every field is
// followed by a comma.
QByteArray LogDataLine(const QString& sampleCount, int16_t intervalMs, float temperature,
                       float thyst, float tos);

// The logging period read leniently from the interval text box: whole milliseconds from 10 (the
// timer's tick) to 32767, ties rounded to even; nullopt for anything outside (including text
// without a number).
std::optional<int16_t> LogIntervalFromText(const QString& text);

// Where the file dialog opens: the program's folder when it is writable, else the home folder.
QString LogInitialFolder();
