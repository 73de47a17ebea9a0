/*
 * Reads the trace file that the board library writes, and builds the lines a test expects to find
 * in it. Every reader rereads the whole file. Fresh also keeps a byte offset, so that successive
 * calls return only the VendorIORequest lines added since the previous call.
 */
#include "trace.h"

#include <QFile>

#include "logcheck.h"

namespace {

// Keeps only lines that start with "VendorIORequest ", trimmed, so LoadFirmWare lines and blank
// lines drop out.
QStringList RequestsIn(const QByteArray& bytes) {
    QStringList lines;
    for (const QByteArray& line : bytes.split('\n')) {
        if (line.startsWith("VendorIORequest ")) lines.append(QString::fromLatin1(line.trimmed()));
    }
    return lines;
}

QString Hex(int byte) { return QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')); }

}  // namespace

bool TraceFile::Exists() const { return !path_.isEmpty() && QFile::exists(path_); }

QStringList TraceFile::Lines() const {
    return QString::fromLatin1(ReadFileBytes(path_)).split(u'\n', Qt::SkipEmptyParts);
}

QStringList TraceFile::Requests() const { return RequestsIn(ReadFileBytes(path_)); }

QStringList TraceFile::Fresh() {
    const QByteArray all = ReadFileBytes(path_);
    const QByteArray fresh = all.mid(read_);
    // Remembers how many bytes were read, so the next call starts right after them.
    read_ = all.size();
    return RequestsIn(fresh);
}

QString RequestOf(const QString& line) { return line.section(QStringLiteral(" -> "), 0, 0); }

int ResultOf(const QString& line) {
    // Takes the first word after " -> ", e.g. 0 from "... -> 0 1f"; a line without " -> " gives
    // toInt of an empty string, 0.
    return line.section(QStringLiteral(" -> "), 1).section(u' ', 0, 0).toInt();
}

bool IsRegisterTransfer(const QString& line) {
    return line.startsWith(QLatin1String("VendorIORequest 222 ")) ||
           line.startsWith(QLatin1String("VendorIORequest 223 "));
}

QString ByteReadLine(int address, int reg, int byte) {
    return QStringLiteral("VendorIORequest 222 %1 %2 1 1 -> 0 %3")
        .arg(address)
        .arg(reg)
        .arg(Hex(byte));
}

QString WordReadLine(int address, int reg, int msb, int lsb) {
    return QStringLiteral("VendorIORequest 223 %1 %2 1 2 -> 0 %3 %4")
        .arg(address)
        .arg(reg)
        .arg(Hex(msb), Hex(lsb));
}

QString ByteWriteLine(int address, int reg, int data) {
    // The value is the device address; the index carries the data in its high byte and the
    // register in its low byte: ByteWriteLine(72, 1, 96) gives index 96*256+1 = 24577.
    return QStringLiteral("VendorIORequest 222 %1 %2 0 0 -> 0").arg(address).arg(data * 256 + reg);
}

QString WordWriteLine(int address, int reg, int word) {
    // Here the value packs the register over the address and the index is the word itself:
    // WordWriteLine(72, 2, 100) gives value 2*256+72 = 584 and index 100.
    return QStringLiteral("VendorIORequest 223 %1 %2 0 0 -> 0").arg(reg * 256 + address).arg(word);
}
