#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <array>

// Reading a log file back the way a spreadsheet user relies on it: CR LF lines, header blocks,
// data lines of four comma-terminated fields.

struct LogSection {
    bool hasHeader = false;  // false for data lines ahead of any header (a re-created file)
    QList<double> times;     // the time column, seconds
    QList<std::array<float, 3>> values;  // temperature, THYST, TOS
};

struct LogFile {
    QString error;  // the first problem found, with its line number; empty when it parses
    QList<LogSection> sections;
    qsizetype lineCount = 0;  // every line, header lines included
    qsizetype DataLines() const;
};

LogFile ParseLogFile(const QByteArray& bytes);

// Empty when the section's time column reads first, first + step, first + 2 step, ...
// without gap or repeat; otherwise what is wrong.
QString CheckTimeColumn(const LogSection& section, double first, double step);

// The file's bytes; empty when it cannot be read.
QByteArray ReadFileBytes(const QString& path);
// Replaces the file's contents with `bytes`; false unless all of them were written.
bool WriteFileBytes(const QString& path, const QByteArray& bytes);
