// Two loggers and one file: the window's and rq561-cli (a child process), in every order. The
// second one to start does not start: it says that the file is in use and writes nothing. Once
// the first has let go, the second starts.
#include <signal.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "childprocess.h"
#include "common/appstate.h"
#include "logcheck.h"
#include "simsession.h"

namespace {

const QString kProgram = QStringLiteral(RQ561_CLI);

enum class Logger { Window, Cli };

QProcessEnvironment CliEnvironment() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("RQ561_BOARD", "sim");
    env.insert("RQ561_SIM", "temp=21.5");
    env.remove("RQ561_TRACE");
    return env;
}

// Both write the classic log, so that the cli may add to what the window began.
QStringList CliLog(const QString& path, const QString& interval, int count) {
    return {"log",        "--format", "classic", "--append",
            "--interval", interval,   "--count", QString::number(count),
            "--output",   path};
}

}  // namespace

class LogLockTest : public QObject {
    Q_OBJECT

private slots:
    void secondLoggerDoesNotStart_data();
    void secondLoggerDoesNotStart();
};

void LogLockTest::secondLoggerDoesNotStart_data() {
    QTest::addColumn<Logger>("first");
    QTest::addColumn<Logger>("second");
    QTest::newRow("window, then cli") << Logger::Window << Logger::Cli;
    QTest::newRow("cli, then window") << Logger::Cli << Logger::Window;
    QTest::newRow("cli, then cli") << Logger::Cli << Logger::Cli;
}

void LogLockTest::secondLoggerDoesNotStart() {
    QFETCH(Logger, first);
    QFETCH(Logger, second);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("shared.csv"));
    const QString trace = dir.filePath(QStringLiteral("second.trace"));

    SimSession::Options options;
    options.sim = "temp=25";
    options.trace = false;
    SimSession window(options);
    window.ShowWindow();
    window.Load();

    // The first logger: its header block and, for the cli, one row; then it waits half a minute for
    // its next sample, holding the file.
    QProcess firstCli;
    if (first == Logger::Window) {
        QVERIFY(window.StartLogging(path, QStringLiteral("32767")));
    } else {
        firstCli.setProcessEnvironment(CliEnvironment());
        firstCli.start(kProgram, CliLog(path, "30s", 2));
        QVERIFY(firstCli.waitForStarted());
        QVERIFY2(WaitFor([&] { return ReadFileBytes(path).count('\n') >= 5; }),
                 firstCli.readAllStandardError().constData());
    }
    const QByteArray before = ReadFileBytes(path);
    QVERIFY(before.contains("RQ561 Log File,"));

    auto startSecond = [&](QString& said) {
        if (second == Logger::Window) {
            const bool started = window.StartLogging(path, QStringLiteral("32767"));
            said = window.LogMessages().join(u'\n');
            return started;
        }
        QProcess cli;
        QProcessEnvironment env = CliEnvironment();
        env.insert("RQ561_TRACE", trace);
        cli.setProcessEnvironment(env);
        cli.start(kProgram, CliLog(path, "10ms", 1));
        if (!cli.waitForFinished(30'000)) {
            cli.kill();
            cli.waitForFinished();
            said = QStringLiteral("the second cli did not end");
            return true;
        }
        said = QString::fromUtf8(cli.readAllStandardError());
        if (cli.exitStatus() != QProcess::NormalExit || cli.exitCode() == 0) return true;
        // A file in use is a write error: status 3.
        if (cli.exitCode() != 3) said += QStringLiteral(" (status %1)").arg(cli.exitCode());
        return false;
    };

    QString said;
    QVERIFY2(!startSecond(said), qPrintable(said));
    QVERIFY2(said.contains(QStringLiteral("in use")) && !said.contains(QStringLiteral("(status")),
             qPrintable(said));
    if (second == Logger::Window) {
        QVERIFY(said.contains(path));
        QVERIFY(!App().Logging);
    }
    QCOMPARE(ReadFileBytes(path), before);
    // Refused before the board was touched: bringing it up again would disturb the first logger.
    QVERIFY2(!QFile::exists(trace), ReadFileBytes(trace).constData());

    // The first lets go: now the second starts and adds to the file.
    if (first == Logger::Window) {
        QVERIFY(window.StopLogging());
    } else {
        ::kill(pid_t(firstCli.processId()), SIGTERM);
        QVERIFY(firstCli.waitForFinished(10'000));
        QCOMPARE(firstCli.exitCode(), 0);
    }
    const QByteArray released = ReadFileBytes(path);
    const int messagesBefore = int(window.LogMessages().size());
    QVERIFY2(startSecond(said), qPrintable(said));
    if (second == Logger::Window) {
        QCOMPARE(int(window.LogMessages().size()), messagesBefore);
        QVERIFY(window.StopLogging());
    }
    const QByteArray after = ReadFileBytes(path);
    QVERIFY(after.startsWith(released));
    QVERIFY(after.size() > released.size());
}

QTEST_MAIN(LogLockTest)
#include "loglock_tests.moc"
