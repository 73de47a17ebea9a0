#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

#include "logformat/logfile.h"

// The log's destination: a file opened for appending, standard output ("-"), or nowhere (an
// empty path: a logger that keeps only the metrics file). Each Write is one write call, so a
// row never reaches the file in pieces; a write that fails is cut back off a regular file, so
// every earlier row stays intact and no part of a row is left. A file is locked while it is
// open, as the window's logger locks it: two loggers never write into one file.
class LogOutput {
public:
    LogOutput() = default;
    LogOutput(const LogOutput&) = delete;
    LogOutput& operator=(const LogOutput&) = delete;
    ~LogOutput();

    // Creates the file when missing; never truncates it. Anything but a regular file is refused
    // before it is opened, so a FIFO without a reader neither blocks nor gets another message.
    // A file another logger holds is refused: "it is in use by another logger".
    bool Open(const QString& path, QString& reason);
    bool WasEmpty() const { return sizeAtOpen_ == 0; }
    // The file's last line had no line end when it was opened (a run cut off mid-row).
    bool EndsMidLine() const { return endsMidLine_; }
    bool EndsWithCarriageReturn() const { return endsWithCr_; }
    // The file as messages name it, or "standard output".
    QString Name() const { return name_; }

    bool Write(const QByteArray& bytes, QString& reason);
    // Flushes the file's data to the disk; a pipe or terminal has nothing to sync.
    bool Sync(QString& reason);
    // Sync, and for a file this run made, also its folder, which holds its name.
    bool SyncWithFolder(QString& reason);
    // The last failed Write found the reader of a pipe gone.
    bool ReaderGone() const { return readerGone_; }

private:
    LogWriter file_;  // a file, or standard output sent to one
    bool ownsFile_ = false;
    bool enabled_ = true;
    bool endsMidLine_ = false;
    bool endsWithCr_ = false;
    bool readerGone_ = false;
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
// text: an existing log is only added to with `append`, and only when it is a log of the same
// format, csv or classic.
QString OutputProblem(const QString& path, bool append, bool csv);
