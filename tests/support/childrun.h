#pragma once

#include <QByteArray>
#include <QVariantMap>
#include <functional>

// Runs a piece of the program in a forked child process, so that the real end of the program
// (FatalError's exit) ends only the child, and a crash or a hang is seen from outside.
struct ChildOutcome {
    bool finished = false;  // ended within the time limit (else it was killed)
    bool exited = false;    // ended through exit rather than a signal
    int status = -1;        // exit status when exited
    int signal = 0;         // terminating signal otherwise
    QVariantMap data;       // the child's last SaveChildData()
    QByteArray stderrText;  // everything the child wrote to standard error
};

// The child's results: fill ChildData(), then SaveChildData() writes it for the parent (the
// last save wins). RunInChild saves once more when the body returns.
QVariantMap& ChildData();
void SaveChildData();

// Forks; the child runs `body` and ends with status 0 when it returns, 99 on an exception.
// The parent waits up to `timeoutMs`, then kills the child.
ChildOutcome RunInChild(const std::function<void()>& body, int timeoutMs);
