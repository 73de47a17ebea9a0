#pragma once

#include <QString>
#include <QStringList>

// The transfer trace that the board library writes to the file named by RQ561_TRACE, one line
// per call: "LoadFirmWare <path> -> <result>" and
// "VendorIORequest <request> <value> <index> <direction> <length> -> <result>[ xx..]".
class TraceFile {
public:
    explicit TraceFile(QString path = {}) : path_(std::move(path)) {}

    const QString& Path() const { return path_; }
    bool Exists() const;
    // Every line of the file.
    QStringList Lines() const;
    // The VendorIORequest lines of the file.
    QStringList Requests() const;
    // The VendorIORequest lines written since the previous call.
    QStringList Fresh();
    // Forgets what was written so far: Fresh() then starts from here.
    void Skip() { Fresh(); }

private:
    QString path_;
    qsizetype read_ = 0;
};

// A trace line's parts: the request ("VendorIORequest 222 72 0 1 1"), its result, and whether
// it is a register transfer (one-byte or two-byte) rather than a bus enable.
QString RequestOf(const QString& line);
int ResultOf(const QString& line);
bool IsRegisterTransfer(const QString& line);

// The trace lines of the board link's register operations when they succeed.
QString ByteReadLine(int address, int reg, int byte);
QString WordReadLine(int address, int reg, int msb, int lsb);
QString ByteWriteLine(int address, int reg, int data);
QString WordWriteLine(int address, int reg, int word);
