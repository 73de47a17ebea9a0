// The real program started, left running, and closed the way a user closes it: it must end
// with status 0, and in the sanitizer build LeakSanitizer must have nothing to report.
// RQ561_LEAK_SECONDS sets how long it runs (default 10).
#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <cstdio>

#include "trace.h"
#include "xsession.h"

// A single slot: the program runs on the default simulated board with leak detection on, is closed
// through its window, and is judged by its exit code and its stderr.
class XvfbLeakCheck : public QObject {
    Q_OBJECT

private slots:
    void runAndClose() {
        // Unset means 10 seconds; the value is read as whole seconds.
        const int seconds = qEnvironmentVariableIsSet("RQ561_LEAK_SECONDS")
                                ? qEnvironmentVariableIntValue("RQ561_LEAK_SECONDS")
                                : 10;
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString trace = dir.filePath(QStringLiteral("trace.txt"));
        QProcessEnvironment env = ProgramEnvironment(QByteArray(), trace);
        // Any ASAN_OPTIONS already set is kept and detect_leaks=1 appended after a colon, e.g.
        // halt_on_error=1 becomes halt_on_error=1:detect_leaks=1.
        QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
        env.insert(QStringLiteral("ASAN_OPTIONS"),
                   asan + (asan.isEmpty() ? "" : ":") + QStringLiteral("detect_leaks=1"));
        // LSAN_OPTIONS is replaced outright: the build's suppression file, and
        // print_suppressions=1 to list the matches.
        env.insert(QStringLiteral("LSAN_OPTIONS"),
                   QStringLiteral("suppressions=" RQ561_LSAN_SUPPRESSIONS ":print_suppressions=1"));

        QProcess program;
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(RQ561_PROGRAM), {});
        QVERIFY2(program.waitForStarted(10000), qPrintable(program.errorString()));
        const QString window = WaitForWindow(QStringLiteral("^RQ561 Evaluatiton Software$"), 60000);
        QVERIFY2(!window.isEmpty(), "the window never showed");

        QElapsedTimer running;
        running.start();
        // Polled every 100 ms, so an early exit fails at once with the stderr gathered so far.
        while (running.elapsed() < seconds * 1000) {
            QVERIFY2(program.state() == QProcess::Running,
                     program.readAllStandardError().constData());
            QThread::msleep(100);
        }
        QVERIFY(RequestClose(window));
        const bool ended = program.waitForFinished(120000);
        // Read only after the wait, so it holds what the sanitizers print at exit; it is shown
        // even when the test passes.
        const QByteArray err = program.readAllStandardError();
        if (!err.isEmpty()) qInfo("program stderr:\n%s", err.constData());
        QVERIFY2(ended, "the program did not end after its window was closed");
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QVERIFY(!err.contains("ERROR: LeakSanitizer"));
        QVERIFY(!err.contains("ERROR: AddressSanitizer"));
        QVERIFY(!err.contains("runtime error"));

        // It really ran: about ten refreshes a second, three reads each.
        const qsizetype reads = TraceFile(trace).Requests().size();
        qInfo("%d s of running, %lld transfers", seconds, qint64(reads));
        // Worked: 10 seconds should give about 300 transfers; the bound 10 * 3 * 3 = 90 accepts a
        // third of that rate.
        QVERIFY(reads >= seconds * 3 * 3);
    }
};

int main(int argc, char* argv[]) { return XvfbTestMain<XvfbLeakCheck>(argc, argv); }

#include "xvfb_leakcheck.moc"
