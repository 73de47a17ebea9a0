/*
 * Ends and reaps test child processes in bounded time. RunProgram and EndProcess work on QProcess
 * children, while WaitChild and EndChild work on forked pids through waitpid. EndChild sends its
 * signal and then leaves the rest to WaitChild, which falls back to SIGKILL and a blocking reap.
 * WaitFor polls any condition on the same kind of deadline.
 */
#include "childprocess.h"

#include <sys/wait.h>

#include <QElapsedTimer>
#include <cerrno>
#include <chrono>
#include <thread>

ProgramRun RunProgram(const QString& program, const QStringList& args,
                      const QProcessEnvironment& env, int timeoutMs) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    ProgramRun r;
    r.finished = p.waitForFinished(timeoutMs);
    if (!r.finished) EndProcess(p);
    // A child that ended by a signal, or was killed here, keeps exitCode at -1. Output is read in
    // every case, so whatever it printed before the kill is kept.
    if (r.finished && p.exitStatus() == QProcess::NormalExit) r.exitCode = p.exitCode();
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

void EndProcess(QProcess& process, int ms) {
    if (process.state() == QProcess::NotRunning) return;
    process.kill();
    process.waitForFinished(ms);
}

std::optional<int> WaitChild(pid_t pid, int ms) {
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) return status;
        if (done < 0 && errno != EINTR) return std::nullopt;  // not our child, or reaped already
        if (clock.elapsed() >= ms) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ::kill(pid, SIGKILL);
    // After SIGKILL a blocking waitpid reaps the child so that no zombie stays behind. The wait is
    // retried only when a signal interrupts it.
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return std::nullopt;
}

bool EndChild(pid_t pid, int signal, int graceMs) {
    ::kill(pid, signal);
    return WaitChild(pid, graceMs).has_value();
}

bool WaitFor(const std::function<bool()>& condition, int ms) {
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > ms) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}
