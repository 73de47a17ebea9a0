// The real program, as a child process on an X server of its own, meeting a board that fails:
// the message box it shows (its text copied with Ctrl+C), the user's Return, the exit status,
// the transfer trace and, for a run that was logging, the log file.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <cstdio>

#include "childprocess.h"
#include "logcheck.h"
#include "trace.h"
#include "xsession.h"

namespace {

const QString kMainWindow = QStringLiteral("^RQ561 Evaluatiton Software$");
const QString kBox = QStringLiteral("^RQ561$");
const QString kCommunications =
    QStringLiteral("Communications Interrupted - Check USB connections");
const QString kInitialConnection =
    QStringLiteral("Initial Connection Failed - Check USB connections");

// Register transfers of a start-up with both sensors present, and of one refresh.
constexpr int kStartUpTransfers = 8;
constexpr int kRefreshTransfers = 3;

const QStringList kMessages{QStringLiteral("Firmware failed to download - Check USB connections"),
                            kInitialConnection, kCommunications};

}  // namespace

class XvfbFaults : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QProcess program_;
    QString trace_;
    int run_ = 0;

    void Start(const QByteArray& sim) {
        trace_ = dir_.filePath(QStringLiteral("trace%1.txt").arg(++run_));
        program_.setProcessEnvironment(ProgramEnvironment(sim, trace_));
        program_.start(QStringLiteral(RQ561_PROGRAM), {});
        QVERIFY2(program_.waitForStarted(10000), qPrintable(program_.errorString()));
    }

    // The box is up: its title and text, then Return, then the program must end with a
    // non-zero status within a few seconds.
    void AnswerBox(const QString& box, const QString& message,
                   const QString& informative = QString()) {
        QString report;
        const QString shown = ReadMessageBox(box, kMessages, &report, informative);
        qInfo("%s", qPrintable(report));
        QCOMPARE(shown, message);
        PressReturn(box);
        QVERIFY2(program_.waitForFinished(5000), "the program did not end after the box");
        QCOMPARE(program_.exitStatus(), QProcess::NormalExit);
        QVERIFY(program_.exitCode() != 0);
    }

    // The trace ends at a failed register transfer, the `index`-th (from 0) of the run.
    void CheckTraceEndsAtFailure(int index) {
        const QStringList trace = TraceFile(trace_).Requests();
        QVERIFY(!trace.isEmpty());
        const QString& last = trace.last();
        QVERIFY2(IsRegisterTransfer(last) && ResultOf(last) != 0, qPrintable(last));
        QCOMPARE(std::count_if(trace.begin(), trace.end() - 1, IsRegisterTransfer), index);
    }

private slots:
    void init() { QVERIFY(dir_.isValid()); }

    void cleanup() {
        EndProcess(program_);
        const QByteArray err = program_.readAllStandardError();
        if (QTest::currentTestFailed() && !err.isEmpty())
            qWarning("program stderr:\n%s", err.constData());
    }

    // A transfer of the start-up fails: the box comes before the window was ever shown.
    void startUpTransferFails() {
        Start("temp=25,fail_after=3");
        const QString box = WaitForWindow(kBox, 30000);
        QVERIFY2(!box.isEmpty(), "no message box");
        QVERIFY(FindWindows(kMainWindow).isEmpty());
        AnswerBox(box, kCommunications);
        CheckTraceEndsAtFailure(3);
    }

    // The board goes while the program runs: the box opens over the window, nothing reaches
    // the board while it is open, and the window goes with the box. (The box opens inside a
    // tick, and Qt does not re-enter a timer's own timeout, so here the window's timer is
    // quiet until the end; the fault matrix covers ticks during a box a user action opened.)
    void refreshFailsWhileRunning() {
        const int failAfter = kStartUpTransfers + 10 * kRefreshTransfers;
        Start("temp=25,fail_after=" + QByteArray::number(failAfter));
        QVERIFY2(!WaitForWindow(kMainWindow, 30000).isEmpty(), "the window never showed");
        const QString box = WaitForWindow(kBox, 30000);
        QVERIFY2(!box.isEmpty(), "no message box");
        QVERIFY(!FindWindows(kMainWindow).isEmpty());
        const QStringList atBox = TraceFile(trace_).Requests();
        QThread::msleep(1000);
        QCOMPARE(TraceFile(trace_).Requests(), atBox);
        AnswerBox(box, kCommunications);
        CheckTraceEndsAtFailure(failAfter);
        QVERIFY(
            TraceFile(trace_).Requests().last().startsWith(QLatin1String("VendorIORequest 223 ")));
    }

    void startUpWithoutBoard_data() {
        QTest::addColumn<QByteArray>("sim");
        QTest::addColumn<QString>("lastRequest");
        QTest::addColumn<QString>("reason");  // shown below the message
        QTest::newRow("bus enable refused 20 times")
            << QByteArray("enable_failures=20")
            << QStringLiteral("VendorIORequest 221 48 51 0 0 -> -15")
            << QStringLiteral("The board did not enable its bus in 20 tries.");
        QTest::newRow("no RQ561") << QByteArray("rq561=off")
                                  << QStringLiteral("VendorIORequest 222 72 1 1 1 -> 0 ff")
                                  << QStringLiteral("No RQ561 answered at bus address 0x48 (72).");
    }

    void startUpWithoutBoard() {
        QFETCH(QByteArray, sim);
        QFETCH(QString, lastRequest);
        QFETCH(QString, reason);
        Start(sim);
        const QString box = WaitForWindow(kBox, 30000);
        QVERIFY2(!box.isEmpty(), "no message box");
        QVERIFY(FindWindows(kMainWindow).isEmpty());
        AnswerBox(box, kInitialConnection, reason);
        QCOMPARE(TraceFile(trace_).Requests().last(), lastRequest);
    }

    // Logging started through the real file dialog, then the board goes: the log keeps its
    // header and every line written, each complete.
    void loggingWhenTheBoardGoes() {
        const QString log = dir_.filePath(QStringLiteral("board-lost.csv"));
        const int failAfter = kStartUpTransfers + 80 * kRefreshTransfers;
        Start("temp=25,fail_after=" + QByteArray::number(failAfter));
        const QString window = WaitForWindow(kMainWindow, 30000);
        QVERIFY2(!window.isEmpty(), "the window never showed");
        const QString problem = StartLoggingThroughDialog(window, log);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));

        const QString box = WaitForWindow(kBox, 60000);
        QVERIFY2(!box.isEmpty(), "no message box");
        QVERIFY2(QFile::exists(log), "logging had not started when the board went");
        AnswerBox(box, kCommunications);
        CheckTraceEndsAtFailure(failAfter);

        const LogFile parsed = ParseLogFile(ReadFileBytes(log));
        QVERIFY2(parsed.error.isEmpty(), qPrintable(parsed.error));
        QCOMPARE(parsed.sections.size(), 1);
        QVERIFY(parsed.sections[0].hasHeader);
        QVERIFY2(parsed.DataLines() > 0, "no data line was logged");
        qInfo("%lld data lines logged before the board went", qint64(parsed.DataLines()));
    }
};

int main(int argc, char* argv[]) { return XvfbTestMain<XvfbFaults>(argc, argv); }

#include "xvfb_faults.moc"
