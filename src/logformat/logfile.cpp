/*
 * Appends log bytes to a file through LogWriter, which accepts only regular files, can take an
 * exclusive non-blocking flock, and tracks the file's size so a failed append can be cut back to
 * it. Open or Adopt must come before Append, Sync and Close. Adopt takes a descriptor it never
 * closes. AppendToLogFile and SyncLogFile each do one open, act and close cycle.
 */
#include "logformat/logfile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

namespace {

const QString kNotRegular = QStringLiteral("it is not a regular file");

}  // namespace

QString LogErrnoText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Returns 0 or the errno of the failing write; retries on EINTR.
int WriteAllBytes(int fd, const QByteArray& bytes, qsizetype& written) {
    written = 0;
    while (written < bytes.size()) {
        const ssize_t n =
            ::write(fd, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        // A write of zero bytes ends the loop without an error, leaving written below the size for
        // the caller to see.
        if (n == 0) return 0;
        written += n;
    }
    return 0;
}

LogWriter::OpenResult LogWriter::Open(const QString& path, const OpenOptions& options,
                                      QString& reason) {
    Close();
    path_ = path;
    notRegular_ = false;
    created_ = false;
    const QByteArray name = QFile::encodeName(path);
    // Marks the path as not regular in both cases; a folder is described by the errno text,
    // anything else by kNotRegular.
    auto refuse = [&](bool folder, int error) {
        notRegular_ = true;
        reason = folder ? LogErrnoText(error) : kNotRegular;
        return OpenResult::Failed;
    };
    // What is there and not a regular file is refused before it is opened: a FIFO with a reader
    // would otherwise see a writer come and go.
    struct stat before {};
    // If stat fails, for instance because nothing is there yet, the open below decides.
    if (::stat(name.constData(), &before) == 0 && !S_ISREG(before.st_mode)) {
        return refuse(S_ISDIR(before.st_mode), EISDIR);
    }
    // O_NONBLOCK: something swapped in since the check must not hang the logger in open().
    constexpr int flags = O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC;
    int fd = ::open(name.constData(), flags);
    if (fd < 0 && errno == ENOENT && options.create) {
        // O_EXCL makes created_ true only when this call made the file.
        fd = ::open(name.constData(), flags | O_CREAT | O_EXCL, options.mode);
        if (fd >= 0) created_ = true;
        // Someone else made it in between: open it as it is.
        if (fd < 0 && errno == EEXIST) fd = ::open(name.constData(), flags);
    }
    if (fd < 0) {
        const int error = errno;
        struct stat st {};
        // A FIFO without a reader answers ENXIO; say what it is instead.
        if (::stat(name.constData(), &st) == 0 && !S_ISREG(st.st_mode)) {
            return refuse(S_ISDIR(st.st_mode), error);
        }
        // ENXIO without a non-regular file found by stat is still treated as not regular.
        if (error == ENXIO) return refuse(false, error);
        reason = LogErrnoText(error);
        return OpenResult::Failed;
    }
    struct stat st {};
    // Checked again on the opened descriptor, since the path may have changed after the first
    // stat.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return refuse(false, 0);
    }
    // Blocking writes again for a regular file (they never wait anyway).
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // LOCK_NB: a file locked by another writer gives Busy at once instead of waiting.
    if (options.lock && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK) return OpenResult::Busy;
        reason = LogErrnoText(error);
        return OpenResult::Failed;
    }
    fd_ = fd;
    ownsFd_ = true;
    // size_ is the length Append cuts back to after a failed write; both start at the file's
    // length at open.
    size_ = sizeAtOpen_ = st.st_size;
    return OpenResult::Opened;
}

bool LogWriter::Adopt(int fd) {
    Close();
    struct stat st {};
    // A refused descriptor is left open and belongs to the caller.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    fd_ = fd;
    ownsFd_ = false;
    size_ = sizeAtOpen_ = st.st_size;
    return true;
}

bool LogWriter::Append(const QByteArray& bytes, bool sync, QString& reason) {
    lastError_ = 0;
    cutBackFailed_ = false;
    qsizetype done = 0;
    int error = WriteAllBytes(fd_, bytes, done);
    // fdatasync runs only after every byte was written.
    if (error == 0 && done == bytes.size() && sync && ::fdatasync(fd_) != 0) error = errno;
    if (error == 0 && done == bytes.size()) {
        size_ += done;
        return true;
    }
    lastError_ = error;
    reason = error != 0 ? LogErrnoText(error) : QStringLiteral("only part of it was written");
    // Bytes of a partial append are truncated away so the file ends at the last whole append;
    // cutBackFailed_ records when that truncation failed.
    if (done > 0) {
        int result = 0;
        while ((result = ::ftruncate(fd_, size_)) != 0 && errno == EINTR) {
        }
        cutBackFailed_ = result != 0;
    }
    return false;
}

bool LogWriter::Sync(QString& reason) {
    if (::fdatasync(fd_) == 0) return true;
    reason = LogErrnoText(errno);
    return false;
}

bool LogWriter::SyncFolder(QString& reason) {
    const QByteArray folder = QFile::encodeName(QFileInfo(path_).absolutePath());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int error = fd < 0 ? errno : 0;
    if (fd >= 0 && ::fsync(fd) != 0) error = errno;
    if (fd >= 0) ::close(fd);
    // EINVAL and EROFS from opening or syncing the folder are taken as success.
    if (error == 0 || error == EINVAL || error == EROFS) return true;
    reason = LogErrnoText(error);
    return false;
}

bool LogWriter::Close(QString& reason) {
    if (fd_ < 0) return true;
    // An adopted descriptor is only forgotten, never closed.
    const int result = ownsFd_ ? ::close(fd_) : 0;
    // Cleared even when close fails, so the same descriptor is never closed twice.
    fd_ = -1;
    if (result == 0) return true;
    reason = LogErrnoText(errno);
    return false;
}

void LogWriter::Close() {
    QString ignored;
    Close(ignored);
}

bool AppendToLogFile(const QString& path, const QByteArray& bytes, LogSync sync, QString& reason) {
    LogWriter file;
    if (file.Open(path, {}, reason) != LogWriter::OpenResult::Opened) return false;
    // A newly made file also gets its folder synced, so its directory entry is made durable along
    // with its bytes.
    if (file.Created()) sync = LogSync::FileAndFolder;
    if (!file.Append(bytes, sync != LogSync::None, reason) || !file.Close(reason)) return false;
    QString ignored;
    // A failed folder sync here does not fail the append.
    if (sync == LogSync::FileAndFolder) file.SyncFolder(ignored);
    return true;
}

bool SyncLogFile(const QString& path, QString& reason) {
    LogWriter file;
    // Never creates the file: a missing path fails.
    if (file.Open(path, {.create = false}, reason) != LogWriter::OpenResult::Opened) return false;
    return file.Sync(reason);
}
