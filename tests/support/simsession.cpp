/*
 * Sets up and tears down one simulated run of the program for a test. The constructor points
 * environment variables at the chosen board and simulation, resets shared state and installs the
 * test clock. It also routes every fatal notice, exit, log message and file dialog into the
 * session's lists and optional handlers. Form() creates the window lazily, so Load, Tick and the
 * logging helpers all work on the same form. The destructor drops the form first and then resets
 * the same seams, and the Expect helpers compare the recorded notices, trace and clock readings
 * against what a fatal end or a refused log step should leave.
 */
#include "simsession.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdio>

#include "app/eventtable.h"
#include "app/fatalbox.h"
#include "board/usbstuff.h"
#include "chart/stripchart.h"
#include "common/appstate.h"
#include "common/clock.h"
#include "datalog/datalog.h"
#include "datalog/logmessages.h"
#include "form/frmmain.h"
#include "logcheck.h"
#include "measure/measure.h"
#include "usbfunctions/transport.h"
#include "usbfunctions/usbfunctions.h"
#include "widgets/commondialog.h"

namespace {

// 2026-01-01 00:00:00 UTC: the chart's wall-clock time at midnight of the run's first day.
constexpr double ChartEpochBase = 1'767'225'600.0;

// Only sim is set; every other option keeps its default.
SimSession::Options WithSim(const QByteArray& sim) {
    SimSession::Options options;
    options.sim = sim;
    return options;
}

}  // namespace

QString BuildFirmwareFolder() { return QStringLiteral(RQ561_FIRMWARE_FOLDER); }

SimSession::SimSession(const QByteArray& sim) : SimSession(WithSim(sim)) {}

SimSession::SimSession(const Options& options) : clock_(options.startOfDay) {
    qputenv("RQ561_BOARD", options.board);
    qputenv("RQ561_SIM", options.sim);
    if (options.trace) {
        // With no path given, the trace goes to trace.txt under dir_.
        trace_ = TraceFile(options.tracePath.isEmpty() ? dir_.filePath(QStringLiteral("trace.txt"))
                                                       : options.tracePath);
        qputenv("RQ561_TRACE", QFile::encodeName(trace_.Path()));
    } else {
        qunsetenv("RQ561_TRACE");
    }
    // Clears whatever an earlier session left in the seams before this one installs its own.
    ResetSeams();
    ResetAppState();
    SetProgramFolderForTest(options.programFolder);
    clock_.Install();

    // Without a window the board link's presenter shows the notice; once the window's event
    // table is connected, its box does. Either way the session records it.
    const auto record = [this](const FatalNotice& notice) {
        fatalTitles_.append(notice.title);
        fatalMessages_.append(notice.text);
        fatalDetails_.append(notice.detail);
        if (onFatal_) onFatal_(notice.text);
    };
    SetFatalPresenter(record);
    SetFatalBoxResponderForTest(record);
    // Copied out of options because the lambda keeps only this value, not the options.
    const bool throws = options.fatalThrows;
    SetFatalExitForTest([this, throws](int16_t code) {
        if (onExit_) onExit_(code);
        // onExit_ runs first, so a reporter records the code even when the exit then throws. With
        // fatalThrows off, the seam returns to its caller.
        if (throws) throw FatalExit{code};
    });
    SetLogMessageResponderForTest([this](const QString& title, const QString& text) {
        logTitles_.append(title);
        logMessages_.append(text);
        if (onLog_) onLog_(text);
    });
    CommonDialog::SetResponderForTest(
        [this](const QString& initDir, const QString& filter, QString& fileName) {
            dialogCalls_.append({initDir, filter, fileName});
            // Every dialog call is recorded. With an answer set, the name is filled in and true is
            // returned; otherwise the name stays as passed and false is returned.
            if (logAnswer_) fileName = *logAnswer_;
            return logAnswer_.has_value();
        });
}

SimSession::~SimSession() {
    // The form is destroyed first, while the seams are still installed.
    form_.reset();
    ResetSeams();
    qunsetenv("RQ561_SIM");
    qunsetenv("RQ561_TRACE");
}

void SimSession::ResetSeams() {
    TestClock::Uninstall();
    SetFatalPresenter({});
    SetFatalBoxResponderForTest({});
    SetFatalExitForTest({});
    SetLogMessageResponderForTest({});
    SetCsvLogClocksForTest({}, {});
    CommonDialog::SetResponderForTest({});
    SetProgramFolderForTest({});
    SetTicksEnabled(false);
    SetAfterRefresh(nullptr);
    SetUsbCallObserver(nullptr, nullptr);
    ResetBoardLinkForTest();
    usbfn::ResetLibraryForTest();
}

void SimSession::PrintFatalMessages() {
    OnFatalMessage(
        [](const QString& text) { std::fprintf(stderr, "fatal error: %s\n", qPrintable(text)); });
}

bool SimSession::BoardUp() {
    const QByteArray firmware =
        QFile::encodeName(QDir(BuildFirmwareFolder()).filePath(QStringLiteral("RQ561FW.hex")));
    // Loads the firmware from the build's folder. A negative load result or a failed bus-enable
    // request gives false, and DeviceAddress is set only after both succeed.
    if (LoadFirmWare(firmware.constData()) < 0) return false;
    uint8_t scratch = 0;
    if (VendorIORequest(usbfn::ReqBusEnable, usbfn::BusEnableValue, usbfn::BusEnableIndex, 0, 0,
                        &scratch) != 0) {
        return false;
    }
    App().DeviceAddress = 72;
    return true;
}

frmMain& SimSession::Form() {
    if (!form_) {
        form_ = std::make_unique<frmMain>();
        // The chart reads the test clock offset by ChartEpochBase, so its time moves with Advance
        // rather than with real time.
        form_->Strip2->SetTimeSource([this] { return ChartEpochBase + clock_.Seconds(); });
    }
    return *form_;
}

void SimSession::ShowWindow() {
    ConnectEventTable(Form());
    form_->show();
}

void SimSession::Load() {
    Form();
    Form_Load();
    // Stopped so the timer does not fire by itself; later ticks are driven by the test.
    form_->tmrMain->stop();
}

void SimSession::Tick() {
    clock_.Advance(TickSeconds);
    tmrMain_Timer();
}

void SimSession::TimerTick() {
    int ticks = 0;
    QTimer* timer = Form().tmrMain;
    const QMetaObject::Connection counter =
        QObject::connect(timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer->start();
    QElapsedTimer waited;
    waited.start();
    // Waits for the real timer to fire once, giving up after 5 seconds of real time. The test
    // clock is not advanced here.
    while (ticks == 0 && waited.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    timer->stop();
    // Disconnected before ticks goes out of scope, because the lambda holds a reference to it.
    QObject::disconnect(counter);
}

void SimSession::ExpectFatal(const std::function<void()>& action, int16_t code,
                             const QString& message) {
    QCOMPARE(RunUntilFatal(action), std::optional<int16_t>(code));
    QCOMPARE(fatalMessages_, QStringList{message});
    QCOMPARE(fatalTitles_, QStringList{QStringLiteral("RQ561")});
    QVERIFY(FatalErrorStarted());
    // For code 3 with a trace, the last request must be a register transfer with a nonzero result.
    // Other codes skip this check.
    if (code == 3 && trace_.Exists()) {
        const QStringList requests = trace_.Requests();
        QVERIFY(!requests.isEmpty());
        QVERIFY2(IsRegisterTransfer(requests.last()) && ResultOf(requests.last()) != 0,
                 qPrintable(requests.last()));
    }
}

void SimSession::ExpectQuietAfterFatal(const std::function<void()>& action,
                                       std::optional<int16_t> code) {
    QVERIFY(FatalErrorStarted());
    // These counts are taken before the action. Afterwards the trace, the fatal messages and the
    // clock readings must all be unchanged, so the action touched neither board, box nor clock.
    const qsizetype requests = trace_.Requests().size();
    const qsizetype messages = fatalMessages_.size();
    const int readings = clock_.Readings();
    QCOMPARE(RunUntilFatal(action), code);
    QCOMPARE(trace_.Requests().size(), requests);
    QCOMPARE(fatalMessages_.size(), messages);
    QCOMPARE(clock_.Readings(), readings);
}

bool SimSession::StartLogging(const QString& path, const QString& intervalText) {
    // Refuses when logging already runs, because the click would then stop it.
    if (App().Logging) return false;
    Form().txtLogInterval->setText(intervalText);
    AnswerLogDialog(path);
    // The click opens the dialog, which the responder answers with path. Success is then read back
    // from App().Logging.
    form_->cmdLogData->click();
    return App().Logging;
}

bool SimSession::StopLogging() {
    // Refuses when logging is off, because the click would then start it.
    if (!App().Logging) return false;
    Form().cmdLogData->click();
    return !App().Logging;
}

void SimSession::ExpectLogStepRefused(const QString& path, const std::optional<QByteArray>& kept) {
    QCOMPARE(logMessages_.size(), 1);
    QCOMPARE(logTitles_.value(0), QStringLiteral("RQ561"));
    // The path is compared in native separators, as the message shows it.
    QVERIFY2(logMessages_[0].contains(QDir::toNativeSeparators(path)), qPrintable(logMessages_[0]));
    QVERIFY(!App().Logging);
    QCOMPARE(Form().cmdLogData->text(), QStringLiteral("Log Data"));
    // When kept is given, the file must still hold exactly those bytes.
    if (kept) QCOMPARE(ReadFileBytes(path), *kept);
}
