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

QString ErrnoReason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Opens `path` for appending without blocking, with `create` creating it when missing; refuses
// what is not a regular file. Returns the descriptor, or -1 with `reason`. `created`: this call
// made the file.
int OpenForAppend(const QString& path, bool create, bool& created, QString& reason) {
    const QByteArray name = QFile::encodeName(path);
    constexpr int flags = O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC;
    created = false;
    int fd = open(name.constData(), flags);
    if (fd < 0 && errno == ENOENT && create) {
        fd = open(name.constData(), flags | O_CREAT | O_EXCL, 0666);
        if (fd >= 0) created = true;
        // Someone else made it in between: open it as it is.
        if (fd < 0 && errno == EEXIST) fd = open(name.constData(), flags);
    }
    if (fd < 0) {
        const int error = errno;
        struct stat st {};
        // A FIFO without a reader answers ENXIO; say what it is instead.
        reason = stat(name.constData(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)
                     ? QStringLiteral("it is not a regular file")
                     : ErrnoReason(error);
        return -1;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        reason = QStringLiteral("it is not a regular file");
        close(fd);
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// The folder's entry of a new file reaches the disk only with the folder itself.
void SyncFolderOf(const QString& path) {
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const int fd = open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

}  // namespace

bool AppendToLogFile(const QString& path, const QByteArray& bytes, LogSync sync, QString& reason) {
    bool created = false;
    const int fd = OpenForAppend(path, true, created, reason);
    if (fd < 0) return false;
    if (created) sync = LogSync::FileAndFolder;
    struct stat st {};
    const off_t sizeBefore = fstat(fd, &st) == 0 ? st.st_size : -1;

    // A short write sets no error; the retry for the rest makes the cause (disk full, file too
    // large) show up.
    qsizetype done = 0;
    int error = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = n < 0 ? errno : 0;
            break;
        }
        done += n;
    }
    if (done == bytes.size() && sync != LogSync::None && fdatasync(fd) != 0) error = errno;
    if (done == bytes.size() && error == 0) {
        if (close(fd) != 0) {
            reason = ErrnoReason(errno);
            return false;
        }
        if (sync == LogSync::FileAndFolder) SyncFolderOf(path);
        return true;
    }
    reason = error != 0 ? ErrnoReason(error) : QStringLiteral("only part of it was written");
    if (sizeBefore >= 0 && done > 0) {
        while (ftruncate(fd, sizeBefore) != 0 && errno == EINTR) {
        }
    }
    close(fd);
    return false;
}

bool SyncLogFile(const QString& path, QString& reason) {
    bool created = false;
    const int fd = OpenForAppend(path, false, created, reason);
    if (fd < 0) return false;
    const bool ok = fdatasync(fd) == 0;
    if (!ok) reason = ErrnoReason(errno);
    close(fd);
    return ok;
}

LogFileLock::Result LogFileLock::TryLock(const QString& path, QString& reason) {
    Release();
    const int fd = OpenForAppend(path, true, created_, reason);
    if (fd < 0) return Result::Failed;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        close(fd);
        if (error == EWOULDBLOCK) return Result::Busy;
        reason = ErrnoReason(error);
        return Result::Failed;
    }
    fd_ = fd;
    return Result::Locked;
}

void LogFileLock::Release() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}
