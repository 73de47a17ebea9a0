#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

// The log's destination: a file opened for appending, or standard output ("-"). Each Write is
// one write call, so a row never reaches the file in pieces; a write that fails is cut back
// off a regular file, so every earlier row stays intact and no part of a row is left.
class LogOutput {
public:
    LogOutput() = default;
    LogOutput(const LogOutput&) = delete;
    LogOutput& operator=(const LogOutput&) = delete;
    ~LogOutput();

    // Creates the file when missing; never truncates it.
    bool Open(const QString& path, QString& reason);
    bool WasEmpty() const { return sizeAtOpen_ == 0; }
    // The file as messages name it, or "standard output".
    QString Name() const { return name_; }

    bool Write(const QByteArray& bytes, QString& reason);
    // Flushes the file's data to the disk; a pipe or terminal has nothing to sync.
    bool Sync(QString& reason);

private:
    int fd_ = -1;
    bool ownsFd_ = false;
    bool regular_ = false;
    int64_t size_ = 0;
    int64_t sizeAtOpen_ = 0;
    QString name_;
};

// The system's text for an errno value.
QString SystemReason(int error);

// What a failed write of the log or the metrics file prints: "cannot write NAME: REASON".
QString WriteProblem(const QString& name, const QString& reason);

// Writes all of `bytes` to `fd`; 0, or the errno that stopped it after `written` bytes.
int WriteFully(int fd, const QByteArray& bytes, qsizetype* written = nullptr);

// What stands in the way of starting a log at `path` before anything is done, or an empty
// text: an existing log is only added to with `append`, and a csv log only when it is one.
QString OutputProblem(const QString& path, bool append, bool csv);
