#include "cli/logoutput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

#include "logformat/csvrows.h"

QString SystemReason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

QString WriteProblem(const QString& name, const QString& reason) {
    return QStringLiteral("cannot write %1: %2").arg(name, reason);
}

LogOutput::~LogOutput() {
    if (ownsFd_ && fd_ >= 0) ::close(fd_);
}

bool LogOutput::Open(const QString& path, QString& reason) {
    if (path == QLatin1String("-")) {
        fd_ = STDOUT_FILENO;
        name_ = QStringLiteral("standard output");
    } else {
        name_ = path;
        // O_NONBLOCK: a FIFO without a reader must not hang the logger in open().
        fd_ = ::open(QFile::encodeName(path).constData(),
                     O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK, 0644);
        if (fd_ < 0) {
            reason = SystemReason(errno);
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
    } else if (ownsFd_) {
        reason = QStringLiteral("not a regular file");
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
    qsizetype done = 0;
    const int error = WriteFully(fd_, bytes, &done);
    if (error == 0) {
        size_ += done;
        return true;
    }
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

QString OutputProblem(const QString& path, bool append, bool csv) {
    if (path == QLatin1String("-")) return {};
    const QFileInfo info(path);
    // Anything but a regular file is refused when it is opened, with its own reason.
    if (!info.isFile() || info.size() == 0) return {};
    if (!append) {
        return QStringLiteral("%1 already exists: give --append to add to it").arg(path);
    }
    if (!csv) return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};  // the open for writing will say why
    const QByteArray header = CsvHeader();
    if (file.read(header.size()) != header) {
        return QStringLiteral(
                   "%1 is not a csv log of this program (its first line differs); "
                   "not adding to it")
            .arg(path);
    }
    return {};
}
