/*
 * Runs the real program in this process, with the board and the time under the test's control. The
 * constructor selects the simulated board through environment variables, resets the library,
 * application and board-link state, and installs test responders for the fatal box, the logger
 * messages and the clock before building frmMain. Form_Load then runs and the window's own timer
 * is stopped, so only RunTimer calls tmrMain_Timer. The destructor removes the form first, then
 * clears the responders and resets the library and board link.
 */
#include "programrun.h"

#include <sys/resource.h>

#include <QCoreApplication>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <cstdio>

#include "app/eventtable.h"
#include "app/fatalbox.h"
#include "board/usbstuff.h"
#include "common/appstate.h"
#include "common/clock.h"
#include "datalog/logmessages.h"
#include "form/frmmain.h"
#include "measure/measure.h"
#include "usbfunctions/transport.h"
#include "widgets/commondialog.h"
#include "widgets/stripchart.h"

namespace {

constexpr int64_t DayMs = 86'400'000;
// 2026-01-01 00:00:00 UTC; any fixed epoch would do.
constexpr double ChartEpochBase = 1'767'225'600.0;

}  // namespace

ProgramRun::ProgramRun(double startOfDay, const QByteArray& simSettings)
    : startMs_(static_cast<int64_t>(startOfDay * 1000.0)) {
    qputenv("RQ561_BOARD", "sim");
    qputenv("RQ561_SIM", simSettings);
    usbfn::ResetLibraryForTest();
    ResetAppState();
    ResetBoardLinkForTest();
    SetProgramFolderForTest(QStringLiteral(RQ561_FIRMWARE_FOLDER));
    SetFatalBoxResponderForTest([this](const FatalNotice& notice) {
        fatalMessages_.append(notice.text);
        std::fprintf(stderr, "fatal error: %s\n", qPrintable(notice.text));
    });
    SetLogMessageResponderForTest(
        [this](const QString&, const QString& text) { logMessages_.append(text); });
    // Each call of the second callback moves the clock on by 1 ms; the chart time moves with it,
    // since both read elapsedMs_.
    SetClockForTest([this] { return Now(); }, [this] { elapsedMs_ += 1; });

    form_ = std::make_unique<frmMain>();
    // A fixed epoch plus the unwrapped run time, so chart time keeps rising past midnight while
    // Now() wraps.
    form_->Strip2->SetTimeSource(
        [this] { return ChartEpochBase + static_cast<double>(startMs_ + elapsedMs_) / 1000.0; });
    ConnectEventTable(*form_);
    Form_Load();
    // From here on only the test's ticks run the timer handler.
    form_->tmrMain->stop();
}

ProgramRun::~ProgramRun() {
    form_.reset();
    CommonDialog::SetResponderForTest({});
    SetLogMessageResponderForTest({});
    SetFatalBoxResponderForTest({});
    SetClockForTest({});
    SetProgramFolderForTest({});
    SetTicksEnabled(false);
    ResetBoardLinkForTest();
    usbfn::ResetLibraryForTest();
    qunsetenv("RQ561_SIM");
}

float ProgramRun::Now() const {
    // With startOfDay 86399.5 and 600 ms elapsed, 86400100 % 86400000 = 100 ms, which gives 0.1.
    return static_cast<float>(static_cast<double>((startMs_ + elapsedMs_) % DayMs) / 1000.0);
}

void ProgramRun::RunTimer() { tmrMain_Timer(); }

bool ProgramRun::StartLogging(const QString& path, const QString& intervalText) {
    // Returns false without clicking when logging is already on, since a click would then stop it.
    if (App().Logging) return false;
    form_->txtLogInterval->setText(intervalText);
    CommonDialog::SetResponderForTest([path](const QString&, const QString&, QString& fileName) {
        fileName = path;
        return true;
    });
    form_->cmdLogData->click();
    // The responder is removed right after the click, so no later dialog gets this path.
    CommonDialog::SetResponderForTest({});
    return App().Logging;
}

bool ProgramRun::StopLogging() {
    if (!App().Logging) return false;
    form_->cmdLogData->click();
    return !App().Logging;
}

qsizetype ProgramRun::ChartPoints(int channel) const { return form_->Strip2->PointCount(channel); }

long PeakRssKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

long CurrentRssKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}
