#include "logformat/logfile.h"

#include <QFile>

// Unbuffered, so a full disk shows at the write itself; the close is checked as well.
bool AppendToFile(const QString& path, const QByteArray& bytes, QString& reason) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        reason = file.errorString();
        return false;
    }
    const qint64 sizeBefore = file.size();
    // A short write sets no error; the retry for the rest makes the cause (disk full, file
    // too large) show up.
    qint64 done = 0;
    while (done < bytes.size()) {
        const qint64 n = file.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0) break;
        done += n;
    }
    if (done == bytes.size()) {
        file.close();
        if (file.error() == QFileDevice::NoError) return true;
    }
    reason = file.error() == QFileDevice::NoError ? QStringLiteral("only part of it was written")
                                                  : file.errorString();
    if (!file.isOpen()) {
        file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly | QIODevice::Unbuffered);
    }
    if (file.isOpen() && file.size() > sizeBefore) file.resize(sizeBefore);
    return false;
}
