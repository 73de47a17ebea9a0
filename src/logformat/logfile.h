#pragma once

#include <QByteArray>
#include <QString>

// The log file on disk. Nothing here may hold the window up: a FIFO, a device or anything else
// that is not a regular file is refused at once instead of being waited on.

// How far a write is brought to the disk before its close.
enum class LogSync {
    None,
    File,           // the file's data (fdatasync)
    FileAndFolder,  // also the folder, which holds a new file's name
};

// Appends `bytes` to `path` (created when missing): open, write, close. On failure the file is
// cut back to its size before, so no half line stays behind, and `reason` says why. A file this
// call creates is synced with its folder whatever `sync` says, so a brand-new log survives a
// crash.
bool AppendToLogFile(const QString& path, const QByteArray& bytes, LogSync sync, QString& reason);

// Brings what was written to an existing `path` to the disk; false and `reason` on failure.
bool SyncLogFile(const QString& path, QString& reason);

// An advisory lock (flock) on the log file, so that a second program cannot log into the same
// file; held until Release(). Other programs that ignore advisory locks are not kept out.
class LogFileLock {
public:
    enum class Result { Locked, Busy, Failed };
    LogFileLock() = default;
    ~LogFileLock() { Release(); }
    LogFileLock(const LogFileLock&) = delete;
    LogFileLock& operator=(const LogFileLock&) = delete;

    // Creates the file when missing. Busy: another program holds the lock.
    Result TryLock(const QString& path, QString& reason);
    void Release();
    // Whether the last TryLock made the file.
    bool CreatedFile() const { return created_; }

private:
    int fd_ = -1;
    bool created_ = false;
};
