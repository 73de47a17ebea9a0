// The tests' one way of ending child processes: whatever the child does, it is ended in time and
// reaped, and what it said and how it ended are told right.
#include "childprocess.h"

#include <sys/wait.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QtTest>
#include <cerrno>

namespace {

enum class Child { ExitsFive, Sleeps, IgnoresTerm };

// A forked child of `kind`, returned once it has set itself up.
pid_t Start(Child kind) {
    int ready[2];
    if (::pipe(ready) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid != 0) {
        ::close(ready[1]);
        char c = 0;
        if (pid > 0 && ::read(ready[0], &c, 1) != 1 && kind != Child::ExitsFive) return -1;
        ::close(ready[0]);
        return pid;
    }
    if (kind == Child::ExitsFive) ::_exit(5);
    // The test library's own handler, inherited through fork, would outlive SIGTERM.
    ::signal(SIGTERM, kind == Child::IgnoresTerm ? SIG_IGN : SIG_DFL);
    if (::write(ready[1], "r", 1) != 1) ::_exit(1);
    for (;;) ::pause();
}

bool Reaped(pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) < 0 && errno == ECHILD; }

}  // namespace

class ChildProcessTests : public QObject {
    Q_OBJECT

private slots:
    void runsAProgramToItsEndOrKillsIt_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("timeoutMs");
        QTest::addColumn<bool>("finished");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("out");
        QTest::addColumn<QByteArray>("err");
        QTest::newRow("ends with a status") << "printf out; printf err >&2; exit 3" << 10'000
                                            << true << 3 << QByteArray("out") << QByteArray("err");
        QTest::newRow("killed by a signal")
            << "kill -9 $$" << 10'000 << true << -1 << QByteArray() << QByteArray();
        QTest::newRow("hangs past the limit") << "printf started; exec sleep 60" << 300 << false
                                              << -1 << QByteArray("started") << QByteArray();
    }
    void runsAProgramToItsEndOrKillsIt() {
        QFETCH(QString, script);
        QFETCH(int, timeoutMs);
        QElapsedTimer clock;
        clock.start();
        const ProgramRun r = RunProgram(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script},
                                        QProcessEnvironment::systemEnvironment(), timeoutMs);
        QTEST(r.finished, "finished");
        QTEST(r.exitCode, "exitCode");
        QTEST(r.out, "out");
        QTEST(r.err, "err");
        QVERIFY2(clock.elapsed() < 20'000, "waited for the hanging program");
    }

    void endsAndReapsForkedChildren_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("endsBySignal");  // EndChild: SIGTERM was enough
        QTest::newRow("sleeping") << int(Child::Sleeps) << true;
        QTest::newRow("ignoring SIGTERM") << int(Child::IgnoresTerm) << false;
    }
    void endsAndReapsForkedChildren() {
        QFETCH(int, kind);
        const Child child = Child(kind);
        QElapsedTimer clock;
        clock.start();

        // Waiting on a child that does not end gives up and leaves nothing behind.
        const pid_t waited = Start(child);
        QVERIFY(waited > 0);
        QCOMPARE(WaitChild(waited, 100), std::nullopt);
        QVERIFY(Reaped(waited));

        const pid_t ended = Start(child);
        QVERIFY(ended > 0);
        QTEST(EndChild(ended, SIGTERM, 300), "endsBySignal");
        QVERIFY(Reaped(ended));
        QVERIFY2(clock.elapsed() < 20'000, "waited for the child");
    }

    void waitReturnsTheStatusOfAChildThatEnds() {
        const pid_t pid = Start(Child::ExitsFive);
        QVERIFY(pid > 0);
        const std::optional<int> status = WaitChild(pid, 10'000);
        QVERIFY(status);
        QVERIFY(WIFEXITED(*status));
        QCOMPARE(WEXITSTATUS(*status), 5);
        QVERIFY(Reaped(pid));
    }
};

QTEST_GUILESS_MAIN(ChildProcessTests)
#include "childprocess_test.moc"
