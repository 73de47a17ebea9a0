#include "cli/logoutput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

#include "logformat/csvrows.h"
#include "logformat/logformat.h"

QString SystemReason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

QString WriteProblem(const QString& name, const QString& reason) {
    return QStringLiteral("cannot write %1: %2").arg(name, reason);
}

LogOutput::~LogOutput() {
    if (ownsFd_ && fd_ >= 0) ::close(fd_);
}

namespace {

const QString kNotRegular = QStringLiteral("not a regular file");

// The last byte of a regular file, or -1.
int LastByte(const QByteArray& name, int64_t size) {
    if (size <= 0) return -1;
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return -1;
    unsigned char byte = 0;
    const ssize_t n = ::pread(fd, &byte, 1, size - 1);
    ::close(fd);
    return n == 1 ? byte : -1;
}

}  // namespace

bool LogOutput::Open(const QString& path, QString& reason) {
    if (path.isEmpty()) {
        enabled_ = false;
        name_ = QStringLiteral("no log");
        sizeAtOpen_ = -1;
        return true;
    }
    if (path == QLatin1String("-")) {
        fd_ = STDOUT_FILENO;
        name_ = QStringLiteral("standard output");
    } else {
        name_ = path;
        const QByteArray name = QFile::encodeName(path);
        struct stat before {};
        if (::stat(name.constData(), &before) == 0 && !S_ISREG(before.st_mode)) {
            reason = kNotRegular;
            return false;
        }
        // O_NONBLOCK: something swapped in since the check must not hang the logger in open().
        constexpr int flags = O_WRONLY | O_APPEND | O_CLOEXEC | O_NONBLOCK;
        fd_ = ::open(name.constData(), flags | O_CREAT | O_EXCL, 0644);
        if (fd_ >= 0) {
            created_ = true;
        } else if (errno == EEXIST) {
            fd_ = ::open(name.constData(), flags);
        }
        if (fd_ < 0) {
            reason = errno == ENXIO ? kNotRegular : SystemReason(errno);
            return false;
        }
        ownsFd_ = true;
    }
    struct stat st {};
    if (::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode)) {
        regular_ = true;
        size_ = sizeAtOpen_ = st.st_size;
        // Blocking writes again for a regular file (they never wait anyway).
        ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
        if (ownsFd_) {
            const int last = LastByte(QFile::encodeName(path), size_);
            endsMidLine_ = last >= 0 && last != '\n';
            endsWithCr_ = last == '\r';
        }
    } else if (ownsFd_) {
        reason = kNotRegular;
        return false;
    }
    return true;
}

int WriteFully(int fd, const QByteArray& bytes, qsizetype* written) {
    qsizetype done = 0;
    int error = 0;
    // One call writes it all; a short write is retried only to learn why it was short.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = n < 0 ? errno : ENOSPC;
            break;
        }
        done += n;
    }
    if (written != nullptr) *written = done;
    return error;
}

bool LogOutput::Write(const QByteArray& bytes, QString& reason) {
    if (!enabled_) return true;
    qsizetype done = 0;
    const int error = WriteFully(fd_, bytes, &done);
    if (error == 0) {
        size_ += done;
        return true;
    }
    readerGone_ = error == EPIPE && !regular_;
    reason = SystemReason(error);
    if (regular_ && done > 0 && ::ftruncate(fd_, size_) != 0) {
        reason += QStringLiteral("; the part written could not be removed");
    }
    return false;
}

bool LogOutput::Sync(QString& reason) {
    if (!regular_) return true;
    if (::fdatasync(fd_) == 0) return true;
    reason = SystemReason(errno);
    return false;
}

bool LogOutput::SyncWithFolder(QString& reason) {
    if (!Sync(reason)) return false;
    if (!created_) return true;
    const QByteArray folder = QFile::encodeName(QFileInfo(name_).absolutePath());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int error = fd < 0 ? errno : 0;
    if (fd >= 0 && ::fsync(fd) != 0) error = errno;
    if (fd >= 0) ::close(fd);
    // Some file systems cannot sync a folder; the file's own data is on the disk anyway.
    if (error == 0 || error == EINVAL || error == EROFS) return true;
    reason = SystemReason(error);
    return false;
}

QString OutputProblem(const QString& path, bool append, bool csv) {
    if (path.isEmpty() || path == QLatin1String("-")) return {};
    const QFileInfo info(path);
    // Anything but a regular file is refused when it is opened, with its own reason.
    if (!info.isFile() || info.size() == 0) return {};
    if (!append) {
        return QStringLiteral("%1 already exists: give --append to add to it").arg(path);
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};  // the open for writing will say why
    // The classic log starts each run with its header block; its first two lines say whose it is.
    const QByteArray header =
        csv ? CsvHeader() : LogHeaderBlock().left(LogHeaderBlock().indexOf("\r\n", 2) + 2);
    if (file.read(header.size()) != header) {
        return QStringLiteral(
                   "%1 is not a %2 log of this program (its first line differs); "
                   "not adding to it")
            .arg(path, csv ? QStringLiteral("csv") : QStringLiteral("classic"));
    }
    return {};
}
