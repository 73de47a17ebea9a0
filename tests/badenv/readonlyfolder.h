#pragma once

#include <unistd.h>

#include <QFile>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

// How to start `folder/name args...` with `folder` read-only. Root ignores permissions, so
// as root the folder is remounted read-only in a private mount namespace; otherwise its write
// permission is taken away (put back with RestoreFolder). Returns false with `why` when there
// is no way to do it here.
inline bool ReadOnlyLaunch(const QString& folder, const QString& name, const QStringList& args,
                           QString& program, QStringList& arguments, QString& why) {
    if (::geteuid() != 0) {
        program = folder + u'/' + name;
        arguments = args;
        return QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner) ||
               (why = QStringLiteral("cannot take the folder's write permission"), false);
    }
    if (QStandardPaths::findExecutable(QStringLiteral("unshare")).isEmpty()) {
        why = QStringLiteral("running as root without unshare: no way to make a read-only folder");
        return false;
    }
    program = QStringLiteral("unshare");
    arguments = QStringList{QStringLiteral("-m"),
                            QStringLiteral("sh"),
                            QStringLiteral("-c"),
                            QStringLiteral("mount --bind \"$1\" \"$1\" && "
                                           "mount -o remount,bind,ro \"$1\" && "
                                           "shift && exec \"$@\""),
                            QStringLiteral("sh"),
                            folder,
                            folder + u'/' + name} +
                args;
    return true;
}

inline void RestoreFolder(const QString& folder) {
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}
