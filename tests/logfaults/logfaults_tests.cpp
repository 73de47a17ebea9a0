// The running program's log file meeting faults between two log steps: the file deleted, its
// folder removed or moved away, the disk refusing the rest of a line. The program keeps
// running, the file keeps parsing, the lines written before stay intact, and a failure is told
// once.
#include <sys/resource.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <functional>
#include <memory>
#include <optional>

#include "chart/stripchart.h"
#include "common/appstate.h"
#include "form/frmmain.h"
#include "logcheck.h"
#include "simsession.h"

namespace {

enum class Fault { DeleteFile, RemoveFolder, MoveFolder, FileSizeLimit };

constexpr double Period = 0.25;  // seconds, the interval "250"
constexpr int LinesBefore = 10;

// Ticks until `done` holds; false when it did not within `maxTicks`.
bool TickUntil(SimSession& run, const std::function<bool()>& done, int maxTicks) {
    for (int i = 0; i < maxTicks; ++i) {
        if (done()) return true;
        run.Tick();
    }
    return done();
}

// Ticks for `seconds` of simulated time.
void TickFor(SimSession& run, double seconds) {
    for (int i = 0; i < qRound(seconds / SimSession::TickSeconds); ++i) run.Tick();
}

// The real program in this process, its window's timer in the test's hands.
std::unique_ptr<SimSession> StartProgram(double startOfDay) {
    SimSession::Options options;
    options.sim = "temp=25";
    options.trace = false;
    options.startOfDay = startOfDay;
    auto run = std::make_unique<SimSession>(options);
    run->ShowWindow();
    run->Load();
    return run;
}

}  // namespace

class LogFaultsTest : public QObject {
    Q_OBJECT

private slots:
    void faultBetweenLogSteps_data();
    void faultBetweenLogSteps();
};

void LogFaultsTest::faultBetweenLogSteps_data() {
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<bool>("told");  // the logger reports it and stops
    QTest::newRow("file deleted") << Fault::DeleteFile << false;
    QTest::newRow("folder removed") << Fault::RemoveFolder << true;
    QTest::newRow("folder moved away") << Fault::MoveFolder << true;
    QTest::newRow("disk refuses the rest of a line") << Fault::FileSizeLimit << true;
}

void LogFaultsTest::faultBetweenLogSteps() {
    QFETCH(Fault, fault);
    QFETCH(bool, told);

    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString folder = root.filePath(QStringLiteral("logs"));
    const QString moved = root.filePath(QStringLiteral("moved"));
    QVERIFY(QDir().mkdir(folder));
    const QString path = folder + QStringLiteral("/run.csv");

    const std::unique_ptr<SimSession> program = StartProgram(10 * 3600);
    SimSession& run = *program;
    QVERIFY(run.FatalMessages().isEmpty());
    QVERIFY(run.StartLogging(path, QStringLiteral("250")));
    QVERIFY(TickUntil(
        run, [] { return App().SampleCount == QString::number(LinesBefore); }, 10'000));
    const QByteArray before = ReadFileBytes(path);
    const qsizetype pointsBefore = run.Form().Strip2->PointCount(0);

    rlimit savedLimit{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &savedLimit), 0);
    switch (fault) {
        case Fault::DeleteFile:
            QVERIFY(QFile::remove(path));
            break;
        case Fault::RemoveFolder:
            QVERIFY(QDir(folder).removeRecursively());
            break;
        case Fault::MoveFolder:
            QVERIFY(QDir().rename(folder, moved));
            break;
        case Fault::FileSizeLimit: {
            // The kernel takes the first bytes of the next line and refuses the rest, as a
            // disk that fills up mid-line does.
            signal(SIGXFSZ, SIG_IGN);
            rlimit tight = savedLimit;
            tight.rlim_cur = static_cast<rlim_t>(before.size() + 6);
            QCOMPARE(setrlimit(RLIMIT_FSIZE, &tight), 0);
            break;
        }
    }
    const bool stepped = TickUntil(
        run, [] { return App().SampleCount != QString::number(LinesBefore) || !App().Logging; },
        1000);
    setrlimit(RLIMIT_FSIZE, &savedLimit);
    signal(SIGXFSZ, SIG_DFL);
    QVERIFY(stepped);
    // More ticks: nothing may be reported twice, and the program goes on reading the sensor.
    TickFor(run, 5);
    QVERIFY(run.FatalMessages().isEmpty());
    QVERIFY2(run.Form().Strip2->PointCount(0) >= pointsBefore + 40, "the chart stopped being fed");

    if (told) {
        // What the logger does on its own is the logger's tests' business; here it is the same
        // inside the running program.
        run.ExpectLogStepRefused(
            path, fault == Fault::FileSizeLimit ? std::optional<QByteArray>(before) : std::nullopt);
        if (QTest::currentTestFailed()) return;
    } else {
        QCOMPARE(run.LogMessages(), QStringList());
        QVERIFY(App().Logging);
    }

    switch (fault) {
        case Fault::DeleteFile: {
            // Re-created by the next step: data lines only, the time column running on.
            const LogFile log = ParseLogFile(ReadFileBytes(path));
            QVERIFY2(log.error.isEmpty(), qPrintable(log.error));
            QCOMPARE(log.sections.size(), 1);
            QVERIFY(!log.sections[0].hasHeader);
            QVERIFY(log.sections[0].times.size() >= 15);
            const QString times = CheckTimeColumn(log.sections[0], LinesBefore * Period, Period);
            QVERIFY2(times.isEmpty(), qPrintable(times));
            break;
        }
        case Fault::RemoveFolder:
            QVERIFY(!QFileInfo::exists(folder));
            break;
        case Fault::MoveFolder:
            QCOMPARE(ReadFileBytes(moved + QStringLiteral("/run.csv")), before);
            QVERIFY(!QFileInfo::exists(folder));
            break;
        case Fault::FileSizeLimit:
            break;  // the file as it was: checked with the logger's box above
    }
    if (fault != Fault::DeleteFile) {
        const LogFile log = ParseLogFile(before);
        QVERIFY2(log.error.isEmpty(), qPrintable(log.error));
        QCOMPARE(log.DataLines(), LinesBefore);
        QVERIFY(CheckTimeColumn(log.sections[0], 0, Period).isEmpty());
    }

    // The user starts again on a good file: a header block and data lines from 0.
    if (App().Logging) QVERIFY(run.StopLogging());
    const QString again = root.filePath(QStringLiteral("again.csv"));
    QVERIFY(run.StartLogging(again, QStringLiteral("250")));
    TickFor(run, 3);
    const LogFile log = ParseLogFile(ReadFileBytes(again));
    QVERIFY2(log.error.isEmpty(), qPrintable(log.error));
    QCOMPARE(log.sections.size(), 1);
    QVERIFY(log.sections[0].hasHeader);
    QVERIFY(log.sections[0].times.size() >= 10);
    QVERIFY(CheckTimeColumn(log.sections[0], 0, Period).isEmpty());
    QCOMPARE(run.LogMessages().size(), told ? 1 : 0);
}

QTEST_MAIN(LogFaultsTest)
#include "logfaults_tests.moc"
