/*
 * Runs a function in a forked child and brings back how it ended and what it reported. The child
 * writes ChildData() to a file in a temporary folder and sends its standard error to another file
 * there. The parent waits through WaitChild, decodes the wait status and then reads both files.
 * g_dataPath is set only in the child, which is where SaveChildData is meant to run.
 */
#include "childrun.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDataStream>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <cstdio>

#include "childprocess.h"

namespace {

QString g_dataPath;

}  // namespace

QVariantMap& ChildData() {
    static QVariantMap data;
    return data;
}

void SaveChildData() {
    QFile file(g_dataPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
    QDataStream out(&file);
    out << ChildData();
}

ChildOutcome RunInChild(const std::function<void()>& body, int timeoutMs) {
    ChildOutcome outcome;
    QTemporaryDir dir;
    if (!dir.isValid()) return outcome;
    const QString dataPath = dir.filePath(QStringLiteral("data"));
    const QString errPath = dir.filePath(QStringLiteral("stderr"));

    // Buffered output would otherwise be written twice, once by each process.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) return outcome;
    if (pid == 0) {
        g_dataPath = dataPath;
        // The child inherits the parent's ChildData(); clearing it keeps results from earlier in
        // the parent out of this run's file.
        ChildData().clear();
        const int err = ::open(QFile::encodeName(errPath).constData(),
                               O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        // If the file cannot be opened, the child keeps the parent's standard error and stderrText
        // comes back empty.
        if (err >= 0) ::dup2(err, STDERR_FILENO);
        int status = 0;
        try {
            body();
        } catch (...) {
            status = 99;
        }
        SaveChildData();
        std::fflush(nullptr);
        ::_exit(status);
    }

    const std::optional<int> ended = WaitChild(pid, timeoutMs);
    outcome.finished = ended.has_value();
    // A child killed after the timeout is reported as signalled by SIGKILL: exited stays false and
    // signal holds SIGKILL.
    const int status = ended.value_or(W_EXITCODE(0, SIGKILL));
    if (WIFEXITED(status)) {
        outcome.exited = true;
        outcome.status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        outcome.signal = WTERMSIG(status);
    }

    QFile data(dataPath);
    if (data.open(QIODevice::ReadOnly)) {
        QDataStream in(&data);
        in >> outcome.data;
    }
    QFile err(errPath);
    if (err.open(QIODevice::ReadOnly)) outcome.stderrText = err.readAll();
    return outcome;
}
