#pragma once

#include <sys/types.h>

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <csignal>
#include <functional>
#include <optional>

// Every child process a test starts is ended and reaped here, in one way: a test that fails
// half-way leaves no process behind, and no clean-up waits for ever on a child that hangs.

// A program run to its end, or killed once `timeoutMs` has passed.
struct ProgramRun {
    bool finished = false;  // ended by itself in time (else it was killed)
    int exitCode = -1;      // its status when it exited normally, else -1
    QByteArray out;         // standard output and error, as far as they were written
    QByteArray err;
};
ProgramRun RunProgram(const QString& program, const QStringList& args,
                      const QProcessEnvironment& env, int timeoutMs = 60'000);

// Kills `process` if it still runs and waits for its end, at most `ms`.
void EndProcess(QProcess& process, int ms = 5000);

// Waits up to `ms` for the forked child `pid`; its wait status, or nothing when it had to be
// killed (it is reaped either way).
std::optional<int> WaitChild(pid_t pid, int ms);

// Ends the forked child `pid`: `signal` first, SIGKILL when it has not ended `graceMs` later;
// reaped either way. True when `signal` was enough.
bool EndChild(pid_t pid, int signal = SIGTERM, int graceMs = 5000);

// Polls `condition` every 10 ms until it holds (true) or `ms` have passed (false): for what a
// child process leaves behind, such as lines in a file.
bool WaitFor(const std::function<bool()>& condition, int ms = 20'000);
