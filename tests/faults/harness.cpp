/*
 * Builds the window program inside a test process, with the board simulated and its clock,
 * fatal-error box, fatal exit, log messages and file dialog all redirected to test hooks. The
 * hooks record messages, exit codes and snapshots into ChildData and save it at once, so the
 * record survives the program's own fatal exit. Snapshot flattens the program's state, the
 * simulated sensors and the window into one map of named values for comparison. The free functions
 * report the simulated transfer count, split and check log files, and pull board requests out of a
 * trace file.
 */
#include "harness.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QtTest>

#include "app/eventtable.h"
#include "app/fatalbox.h"
#include "board/usbstuff.h"
#include "childrun.h"
#include "common/appstate.h"
#include "common/clock.h"
#include "datalog/logmessages.h"
#include "form/frmmain.h"
#include "measure/measure.h"
#include "usbfunctions/sim/simboard_test.h"
#include "usbfunctions/transport.h"
#include "widgets/combolist.h"
#include "widgets/commondialog.h"
#include "widgets/gslider.h"
#include "widgets/stripchart.h"

namespace {

// Reads back the whole list and stores it again, so a key seen for the first time starts a
// one-entry list.
void Append(const QString& key, const QString& text) {
    QStringList list = ChildData().value(key).toStringList();
    list.append(text);
    ChildData()[key] = list;
}

}  // namespace

Harness::Harness(const Options& options) : options_(options) {
    // The environment is set before the library reset below, which is what makes the new board,
    // sim and trace settings take effect.
    qputenv("RQ561_BOARD", options.board);
    qputenv("RQ561_SIM", options.sim);
    if (options.tracePath.isEmpty()) {
        qunsetenv("RQ561_TRACE");
    } else {
        qputenv("RQ561_TRACE", QFile::encodeName(options.tracePath));
    }
    usbfn::ResetLibraryForTest();
    ResetAppState();
    ResetBoardLinkForTest();
    SetTicksEnabled(false);
    SetProgramFolderForTest(options.programFolder);

    // The board's time moves with the program's, so that a run repeats exactly.
    usbfn::UseManualSimClockForTest();
    // The second callback is given a 1 ms step on the same clock, so any wait the program makes
    // still moves time forward without real sleeping.
    SetClockForTest([this] { return static_cast<float>(now_); }, [this] { Advance(0.001); });

    SetFatalBoxResponderForTest([this](const FatalNotice& notice) {
        // Only the first fatal box takes the atFailure snapshot, so later boxes cannot overwrite
        // the state at the moment of the first failure.
        const bool first = !ChildData().contains(QStringLiteral("messages"));
        Append(QStringLiteral("messages"), notice.text);
        Append(QStringLiteral("titles"), notice.title);
        if (first) ChildData()[QStringLiteral("atFailure")] = Snapshot();
        SaveChildData();
        // Without a window there is no timer to tick, so only the message is recorded.
        if (!form_) return;
        // The box is modal and runs its own event loop: the window's timer keeps ticking
        // while the user reads the message.
        Advance(BoxOpenSeconds / 2);
        // The timer runs for a short real wait and one tick is then forced by hand, so at least
        // one tick is seen even if the real wait delivers none; the clock is already a full
        // BoxOpenSeconds ahead by then.
        form_->tmrMain->start();
        QTest::qWait(40);
        Advance(BoxOpenSeconds / 2);
        tmrMain_Timer();
        form_->tmrMain->stop();
    });
    SetFatalExitForTest([this](int16_t code) {
        ChildData()[QStringLiteral("exitCode")] = int(code);
        // The exit snapshot is taken before anything is torn down, so the test can compare it with
        // atFailure and check that the box's ticks changed nothing.
        ChildData()[QStringLiteral("atExit")] = Snapshot();
        ChildData()[QStringLiteral("visibleAtExit")] = form_ && form_->isVisible();
        SaveChildData();
    });
    SetLogMessageResponderForTest(
        [](const QString&, const QString& text) { Append(QStringLiteral("logMessages"), text); });
    const QString logPath = options.logPath;
    // The file dialog always returns the configured log path and reports success.
    CommonDialog::SetResponderForTest([logPath](const QString&, const QString&, QString& name) {
        name = logPath;
        return true;
    });

    form_ = std::make_unique<frmMain>();
}

Harness::~Harness() {
    // The form is destroyed while the hooks are still installed, and only then are the hooks
    // cleared and the library reset.
    form_.reset();
    CommonDialog::SetResponderForTest({});
    SetLogMessageResponderForTest({});
    SetFatalBoxResponderForTest({});
    SetFatalExitForTest({});
    SetClockForTest({});
    usbfn::SetSimClockForTest(nullptr);
    SetProgramFolderForTest({});
    SetTicksEnabled(false);
    ResetBoardLinkForTest();
    usbfn::ResetLibraryForTest();
}

void Harness::ShowWindow() {
    ConnectEventTable(*form_);
    form_->show();
}

void Harness::Load() {
    Form_Load();
    // Form_Load starts the timer; stopping it means that ticks come only from explicit TimerTick
    // calls.
    form_->tmrMain->stop();
}

void Harness::Advance(double seconds) {
    now_ += seconds;
    // The program clock counts seconds and the board clock counts microseconds, so 0.3 s becomes
    // 300000 µs; the conversion truncates any fraction of a microsecond.
    usbfn::AdvanceSimClockForTest(static_cast<int64_t>(seconds * 1e6));
}

void Harness::TimerTick() {
    int ticks = 0;
    QTimer* timer = form_->tmrMain;
    // A temporary connection counts timeouts; it is removed before returning, so the lambda never
    // outlives the local counter it captures.
    const QMetaObject::Connection counter =
        QObject::connect(timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer->start();
    QElapsedTimer waited;
    waited.start();
    // Waits for the first tick only, giving up after 5 s of wall time; each pass blocks for at
    // most 20 ms.
    while (ticks == 0 && waited.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    timer->stop();
    QObject::disconnect(counter);
}

bool Harness::StartLogging() {
    // Clicks only when logging is off, because a second click would stop it; the return value says
    // whether logging ended up on.
    if (!App().Logging) form_->cmdLogData->click();
    return App().Logging;
}

QVariantMap Harness::Snapshot() const {
    QVariantMap s;
    const AppState& a = App();
    s[QStringLiteral("app.DeviceAddress")] = a.DeviceAddress;
    s[QStringLiteral("app.LM75Present")] = a.LM75Present;
    s[QStringLiteral("app.Temperature")] = a.Temperature;
    s[QStringLiteral("app.THYSTValue")] = a.THYSTValue;
    s[QStringLiteral("app.TOSValue")] = a.TOSValue;
    s[QStringLiteral("app.RoundedTemperature")] = a.RoundedTemperature;
    s[QStringLiteral("app.ResolutionIndex")] = a.ResolutionIndex;
    s[QStringLiteral("app.Logging")] = a.Logging;
    // The folder differs from run to run; the name tells whether the right file was chosen.
    s[QStringLiteral("app.LogFileName")] = QFileInfo(a.LogFileName).fileName();
    s[QStringLiteral("app.LogFileNumber")] = a.LogFileNumber;
    s[QStringLiteral("app.SampleCount")] = a.SampleCount;
    s[QStringLiteral("app.LogIntervalMs")] = a.LogIntervalMs;
    s[QStringLiteral("app.FirmwarePath")] = a.FirmwarePath;
    s[QStringLiteral("ticksEnabled")] = TicksEnabled();
    s[QStringLiteral("clock")] = now_;

    // Every log line the file holds (header lines count too).
    QFile log(options_.logPath);
    // -1 means no log path was set or the file could not be opened, which keeps it distinct from
    // an existing but empty file (0).
    s[QStringLiteral("log.lines")] = !options_.logPath.isEmpty() && log.open(QIODevice::ReadOnly)
                                         ? LogLines(log.readAll()).size()
                                         : -1;

    for (int address : {72, 73}) {
        const QString p = QStringLiteral("sensor.%1.").arg(address);
        usbfn::SimBoard* board = usbfn::ActiveSimBoardForTest();
        // -1 in all three registers marks either no active board or no sensor at that address.
        const auto sensor = board ? board->Sensor(address) : std::nullopt;
        s[p + QStringLiteral("config")] = sensor ? int(sensor->config) : -1;
        s[p + QStringLiteral("thyst")] = sensor ? int(sensor->thyst) : -1;
        s[p + QStringLiteral("tos")] = sensor ? int(sensor->tos) : -1;
        s[p + QStringLiteral("oneShotPending")] = sensor && sensor->oneShotPending;
    }

    // Without a window the map holds only the program and sensor keys.
    if (!form_) return s;
    const frmMain& f = *form_;
    s[QStringLiteral("form.LastRefreshTime")] = f.LastRefreshTime;
    s[QStringLiteral("form.LastLogTime")] = f.LastLogTime;
    for (const ComboList* list :
         {f.cmbDevice, f.cmbTempRes, f.cmbShutDown, f.cmbIntMode, f.cmbAlertPolarity,
          f.cmbFaultQueue, f.cmbOneShot, f.cmbSMBusAlert}) {
        s[list->objectName() + QStringLiteral(".text")] = list->Text();
        s[list->objectName() + QStringLiteral(".enabled")] = list->isEnabled();
    }
    for (const QLabel* label : {f.Label11, f.Label13, f.Label15}) {
        s[label->objectName() + QStringLiteral(".enabled")] = label->isEnabled();
    }
    s[QStringLiteral("cmdOneShot.enabled")] = f.cmdOneShot->isEnabled();
    // Hidden by the program, not merely out of sight because the window closed.
    s[QStringLiteral("cmdOneShot.hidden")] = f.cmdOneShot->isHidden();
    s[QStringLiteral("cmdLogData.text")] = f.cmdLogData->text();
    s[QStringLiteral("txtLogInterval.text")] = f.txtLogInterval->text();
    s[QStringLiteral("sldTHYST.value")] = f.sldTHYST->Value();
    s[QStringLiteral("sldTOS.value")] = f.sldTOS->Value();
    for (int i = 0; i < StripChart::CaptionCount; ++i) {
        s[QStringLiteral("Strip2.caption%1").arg(i)] = f.Strip2->Caption(i);
    }
    for (int i = 0; i < StripChart::ChannelCount; ++i) {
        s[QStringLiteral("Strip2.points%1").arg(i)] = qint64(f.Strip2->PointCount(i));
    }
    return s;
}

qint64 SimTransfers() {
    const usbfn::SimBoard* board = usbfn::ActiveSimBoardForTest();
    // -1 when no simulated board is active.
    return board ? qint64(board->SuccessfulTransfers()) : -1;
}

// Each line keeps its own '\n'; a final piece without one is still returned, so "a\r\nb" gives
// "a\r\n" and "b", while an empty input gives no lines.
QList<QByteArray> LogLines(const QByteArray& bytes) {
    QList<QByteArray> lines;
    qsizetype start = 0;
    while (start < bytes.size()) {
        const qsizetype end = bytes.indexOf('\n', start);
        if (end < 0) {
            lines.append(bytes.mid(start));
            break;
        }
        lines.append(bytes.mid(start, end + 1 - start));
        start = end + 1;
    }
    return lines;
}

QString CheckLogComplete(const QByteArray& bytes) {
    // A data line has four numbers ending in a comma; each number after the first starts with a
    // space or a minus sign, so "1.5, 25.5, 61, 66,\r\n" matches.
    static const QRegularExpression data(
        QStringLiteral("^-?[0-9]*\\.?[0-9]+,( |-)[0-9]*\\.?[0-9]+,( |-)[0-9]*\\.?[0-9]+,"
                       "( |-)[0-9]*\\.?[0-9]+,\r\n$"));
    const QList<QByteArray> header{"\r\n", "RQ561 Log File,\r\n",
                                   "Time,Temp \xB0"
                                   "C,THYST \xB0"
                                   "C,TOS \xB0"
                                   "C\r\n"};
    const QList<QByteArray> lines = LogLines(bytes);
    // Header lines are accepted wherever they occur, so a header written again in the middle of
    // the file passes too.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        // A line without "\r\n" is usually the last line, cut off mid-write; it is percent-encoded
        // so that control bytes show in the message.
        if (!line.endsWith("\r\n")) {
            return QStringLiteral("line %1 is incomplete: \"%2\"")
                .arg(i + 1)
                .arg(QString::fromLatin1(line.toPercentEncoding()));
        }
        if (header.contains(line)) continue;
        if (!data.match(QString::fromLatin1(line)).hasMatch()) {
            return QStringLiteral("line %1 is no data line: \"%2\"")
                .arg(i + 1)
                .arg(QString::fromLatin1(line.toPercentEncoding()));
        }
    }
    // An empty string means every line passed.
    return {};
}

QStringList TraceRequests(const QString& tracePath) {
    QFile file(tracePath);
    // A trace file that is missing or unreadable yields no requests instead of an error.
    if (!file.open(QIODevice::ReadOnly)) return {};
    QStringList lines;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith("VendorIORequest ")) lines.append(QString::fromLatin1(line));
    }
    return lines;
}
