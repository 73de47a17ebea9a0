#pragma once

#include <sys/types.h>

#include <QByteArray>
#include <QString>
#include <cstdint>

// The log file on disk, written by the window's logger and by the command line's alike. Nothing
// here may hold a logger up: a FIFO, a device or anything else that is not a regular file is
// refused at once instead of being waited on.

// The system's text for an errno value.
QString LogErrnoText(int error);

// Writes all of `bytes` to `fd`, retrying after a signal and after a short write (the retry makes
// the cause of a short write, such as a full disk, show up). Returns 0 or the errno that stopped
// it; `written` says how much got out, less than all with 0 when the system took no more.
int WriteAllBytes(int fd, const QByteArray& bytes, qsizetype& written);

// The one log writer: a log file held open for appending, optionally locked, so that two loggers
// never write into the same file: the lock is an advisory flock, which every logger of this program
// takes. Programs that ignore advisory locks are not kept out.
class LogWriter {
public:
    enum class OpenResult { Opened, Busy, Failed };
    struct OpenOptions {
        bool create = true;  // make the file when it is missing
        bool lock = false;   // take the lock; Busy when another logger holds it
        mode_t mode = 0666;  // of a file this call makes, before the umask
    };

    LogWriter() = default;
    ~LogWriter() { Close(); }
    LogWriter(const LogWriter&) = delete;
    LogWriter& operator=(const LogWriter&) = delete;

    // Opens `path` (never truncating it). Failed: `reason` is the system's text, or "it is not a
    // regular file" for what is neither a regular file nor a folder.
    OpenResult Open(const QString& path, const OpenOptions& options, QString& reason);
    // Writes to `fd` from now on when it is a regular file (false otherwise): a descriptor that
    // was open already, such as standard output sent to a file. It is neither locked nor closed.
    bool Adopt(int fd);
    bool IsOpen() const { return fd_ >= 0; }
    // The last Open failed because the path is not a regular file (a folder included).
    bool NotRegular() const { return notRegular_; }
    // The last Open made the file.
    bool Created() const { return created_; }
    int64_t SizeAtOpen() const { return sizeAtOpen_; }

    // One write of all of `bytes`, then with `sync` their data brought to the disk. On failure
    // the file is cut back to its size before, so no half line stays behind; `reason` says why
    // and LastError() gives the errno (0 when the system only took part of it).
    bool Append(const QByteArray& bytes, bool sync, QString& reason);
    int LastError() const { return lastError_; }
    // The last failed Append could not remove the part it had written.
    bool CutBackFailed() const { return cutBackFailed_; }

    // Brings what was written to the disk (fdatasync).
    bool Sync(QString& reason);
    // Brings the file's folder to the disk, which holds the name of a new file. A folder that
    // cannot be synced (some file systems) is no failure: the file's own data is on the disk.
    bool SyncFolder(QString& reason);

    // Closes, which also lets go of the lock. False with `reason` when the close reported an
    // error (the data may not have reached the file).
    bool Close(QString& reason);
    void Close();

private:
    int fd_ = -1;
    bool ownsFd_ = false;
    QString path_;
    bool notRegular_ = false;
    bool created_ = false;
    bool cutBackFailed_ = false;
    int lastError_ = 0;
    int64_t size_ = 0;
    int64_t sizeAtOpen_ = 0;
};

// How far a write is brought to the disk before its close.
enum class LogSync {
    None,
    File,           // the file's data (fdatasync)
    FileAndFolder,  // also the folder, which holds a new file's name
};

// The window's log step: appends `bytes` to `path` (created when missing): open, write, close,
// so a log file deleted or moved away is made again by the next line. On failure the file is cut
// back to its size before, and `reason` says why. A file this call creates is synced with its
// folder whatever `sync` says, so a brand-new log survives a crash.
bool AppendToLogFile(const QString& path, const QByteArray& bytes, LogSync sync, QString& reason);

// Brings what was written to an existing `path` to the disk; false and `reason` on failure.
bool SyncLogFile(const QString& path, QString& reason);
