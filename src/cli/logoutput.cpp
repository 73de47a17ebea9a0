#include "cli/logoutput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

#include "logformat/classiclog.h"
#include "logformat/logfile.h"
#include "logformat/sensorcsv.h"

QString SystemReason(int error) { return LogErrnoText(error); }

QString WriteProblem(const QString& name, const QString& reason) {
    return QStringLiteral("cannot write %1: %2").arg(name, reason);
}

LogOutput::~LogOutput() = default;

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
        name_ = QStringLiteral("standard output");
        // Sent to a file, it is written as one: a failed write is cut back off it.
        sizeAtOpen_ = file_.Adopt(STDOUT_FILENO) ? file_.SizeAtOpen() : 0;
        return true;
    }
    name_ = path;
    // The lock keeps the window's logger and other runs of this program out of the file.
    switch (file_.Open(path, {.lock = true, .mode = 0644}, reason)) {
        case LogWriter::OpenResult::Opened:
            break;
        case LogWriter::OpenResult::Busy:
            reason = QStringLiteral("it is in use by another logger");
            return false;
        case LogWriter::OpenResult::Failed:
            if (file_.NotRegular()) reason = kNotRegular;
            return false;
    }
    ownsFile_ = true;
    sizeAtOpen_ = file_.SizeAtOpen();
    const int last = LastByte(QFile::encodeName(path), sizeAtOpen_);
    endsMidLine_ = last >= 0 && last != '\n';
    endsWithCr_ = last == '\r';
    return true;
}

int WriteFully(int fd, const QByteArray& bytes, qsizetype* written) {
    qsizetype done = 0;
    int error = WriteAllBytes(fd, bytes, done);
    // The system took no more without saying why: most likely the disk is full.
    if (error == 0 && done < bytes.size()) error = ENOSPC;
    if (written != nullptr) *written = done;
    return error;
}

bool LogOutput::Write(const QByteArray& bytes, QString& reason) {
    if (!enabled_) return true;
    if (file_.IsOpen()) {
        if (file_.Append(bytes, false, reason)) return true;
        reason = SystemReason(file_.LastError() != 0 ? file_.LastError() : ENOSPC);
        if (file_.CutBackFailed())
            reason += QStringLiteral("; the part written could not be removed");
        return false;
    }
    const int error = WriteFully(STDOUT_FILENO, bytes);
    if (error == 0) return true;
    // Standard output that is a file went the other way above: this is a pipe or a terminal.
    readerGone_ = error == EPIPE;
    reason = SystemReason(error);
    return false;
}

bool LogOutput::Sync(QString& reason) {
    if (file_.IsOpen()) return file_.Sync(reason);
    return true;  // a pipe or terminal has nothing to sync
}

bool LogOutput::SyncWithFolder(QString& reason) {
    if (!Sync(reason)) return false;
    if (!ownsFile_ || !file_.Created()) return true;
    return file_.SyncFolder(reason);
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
        csv ? SensorCsvHeader()
            : "\r\n" + QByteArray(ClassicTitle.data(), qsizetype(ClassicTitle.size())) + "\r\n";
    if (file.read(header.size()) != header) {
        return QStringLiteral(
                   "%1 is not a %2 log of this program (its first line differs); "
                   "not adding to it")
            .arg(path, csv ? QStringLiteral("csv") : QStringLiteral("classic"));
    }
    return {};
}
