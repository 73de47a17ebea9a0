/*
 * Parses a log file's bytes into sections of data lines and checks their time column. ParseLogFile
 * first checks that every line ends in CR LF with no other CR. It then walks the lines: an empty
 * line must open the full header block and starts a new section, and any other line must match the
 * data-line pattern and joins the last section. The first problem stops parsing and is reported in
 * error with its line number.
 */
#include "logcheck.h"

#include <QFile>
#include <QRegularExpression>
#include <cmath>

namespace {

const QList<QByteArray> kHeaderLines = {QByteArray(), QByteArrayLiteral("RQ561 Log File,"),
                                        QByteArray(),
                                        QByteArrayLiteral("Time,Temp \xB0"
                                                          "C,THYST \xB0"
                                                          "C,TOS \xB0"
                                                          "C")};

// A number as the log writes it: no exponent, no zero before the point, no trailing zeros.
const QString kNumber = QStringLiteral("(?:0|[1-9][0-9]*(?:\\.[0-9]*[1-9])?|\\.[0-9]*[1-9])");

}  // namespace

qsizetype LogFile::DataLines() const {
    qsizetype n = 0;
    for (const LogSection& s : sections) n += s.times.size();
    return n;
}

LogFile ParseLogFile(const QByteArray& bytes) {
    // The line has four fields, each followed by a comma, and the last three start with a space or
    // a minus sign, as in "12.5, 21.25, 20,-3,".
    static const QRegularExpression dataLine(
        QStringLiteral("^(%1),([ -]%1),([ -]%1),([ -]%1),$").arg(kNumber));
    LogFile log;
    // An empty file parses as zero lines. Any other file must end with CR LF, so a last line cut
    // short is caught before splitting.
    if (!bytes.isEmpty() && !bytes.endsWith("\r\n")) {
        log.error = QStringLiteral("the file ends inside a line");
        return log;
    }
    QList<QByteArray> lines = bytes.split('\n');
    // Splitting on LF leaves one empty piece after the final line end. Removing it makes
    // "a\r\nb\r\n" two lines, and an empty file zero.
    lines.removeLast();  // after the final line end
    log.lineCount = lines.size();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString where = QStringLiteral("line %1: ").arg(i + 1);
        QByteArray& line = lines[i];
        if (!line.endsWith('\r')) {
            log.error = where + QStringLiteral("ends without CR LF");
            return log;
        }
        // With the final CR chopped, any CR left stood inside the line.
        line.chop(1);
        if (line.contains('\r')) {
            log.error = where + QStringLiteral("holds a stray CR");
            return log;
        }
    }
    for (qsizetype i = 0; i < lines.size();) {
        const QString where = QStringLiteral("line %1: ").arg(i + 1);
        if (lines[i].isEmpty()) {
            // Only a header block starts with an empty line.
            for (qsizetype k = 0; k < kHeaderLines.size(); ++k) {
                if (i + k >= lines.size() || lines[i + k] != kHeaderLines[k]) {
                    log.error = where + QStringLiteral("broken header block");
                    return log;
                }
            }
            // Each header block opens a new section, even when the previous section holds no data
            // lines.
            log.sections.append(LogSection{true, {}, {}});
            i += kHeaderLines.size();
            continue;
        }
        const QRegularExpressionMatch m = dataLine.match(QString::fromLatin1(lines[i]));
        if (!m.hasMatch()) {
            log.error = where + QStringLiteral("not a data line: ") + QString::fromLatin1(lines[i]);
            return log;
        }
        // Data lines ahead of any header go into a headerless section, which is only ever created
        // here.
        if (log.sections.isEmpty()) log.sections.append(LogSection{false, {}, {}});
        LogSection& section = log.sections.last();
        section.times.append(m.captured(1).toDouble());
        section.values.append(
            {m.captured(2).toFloat(), m.captured(3).toFloat(), m.captured(4).toFloat()});
        ++i;
    }
    return log;
}

QString CheckTimeColumn(const LogSection& section, double first, double step) {
    for (qsizetype i = 0; i < section.times.size(); ++i) {
        const double want = first + static_cast<double>(i) * step;
        // The tolerance is relative, 1e-6 of the expected time, but an expected time below 1
        // counts as 1. For example, with first 0 and step 0.5, the third data line must read 1.0
        // within 1e-6.
        if (std::fabs(section.times[i] - want) > 1e-6 * std::max(1.0, want)) {
            return QStringLiteral("data line %1 has the time %2, expected %3")
                .arg(i + 1)
                .arg(section.times[i], 0, 'f', 3)
                .arg(want, 0, 'f', 3);
        }
    }
    return {};
}

QByteArray ReadFileBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

bool WriteFileBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // For a QFile, WriteOnly truncates first, so a short write leaves the old contents gone and
    // only part of the new ones written.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}
