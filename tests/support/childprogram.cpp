/*
 * Lets a forked child session report the program's fatal-error path to its parent. ReportToParent
 * hooks the session's fatal, exit and log callbacks, stores their text and snapshots in
 * ChildData() and saves at once, so the data survives FatalError ending the child. ProgramSnapshot
 * flattens shared state, sensor registers, controls, chart and clock into one map with string
 * keys. ExpectFatalEnd then checks, on the parent's side, the map and exit status the child left.
 */
#include "childprogram.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "chart/stripchart.h"
#include "common/appstate.h"
#include "form/frmmain.h"
#include "measure/measure.h"
#include "simsession.h"
#include "usbfunctions/sim/simboard.h"
#include "widgets/combolist.h"
#include "widgets/gslider.h"

namespace {

// Reads the list, appends and writes it back. A key not yet present starts as an empty list, so
// the first call makes a one-item list.
void Append(const QString& key, const QString& text) {
    QStringList list = ChildData().value(key).toStringList();
    list.append(text);
    ChildData()[key] = list;
}

// Lines of a file, the last one counted even without its line end.
int LineCount(const QByteArray& bytes) {
    // For example, "a\nb" has one '\n' and no final line end, giving 1 + 1 = 2. "a\n" gives 1 and
    // an empty array gives 0.
    return int(bytes.count('\n')) + (bytes.isEmpty() || bytes.endsWith('\n') ? 0 : 1);
}

}  // namespace

void ReportToParent(SimSession& session) {
    session.OnFatalMessage([&session](const QString& text) {
        // This is checked before the append, so only the first box stores atFailure. Later boxes
        // only add to messages and titles.
        const bool first = !ChildData().contains(QStringLiteral("messages"));
        Append(QStringLiteral("messages"), text);
        // The session's recorder appends the title before it calls this handler, so last() is this
        // box's title.
        Append(QStringLiteral("titles"), session.FatalTitles().last());
        if (first) ChildData()[QStringLiteral("atFailure")] = ProgramSnapshot(session);
        // Saved after every box, so the parent sees each box even if the child ends before any
        // later save.
        SaveChildData();
        frmMain& form = session.Form();
        // Stands in for the box's own event loop. Half of BoxOpenSeconds passes, the running timer
        // gets 40 ms of real time to fire, then the second half passes and one more tick runs by
        // hand before the timer stops.
        session.Clock().Advance(BoxOpenSeconds / 2);
        form.tmrMain->start();
        QTest::qWait(40);
        session.Clock().Advance(BoxOpenSeconds / 2);
        tmrMain_Timer();
        form.tmrMain->stop();
    });
    session.OnFatalExit([&session](int16_t code) {
        ChildData()[QStringLiteral("exitCode")] = int(code);
        ChildData()[QStringLiteral("atExit")] = ProgramSnapshot(session);
        ChildData()[QStringLiteral("visibleAtExit")] = session.Form().isVisible();
        SaveChildData();
    });
    session.OnLogMessage([](const QString& text) { Append(QStringLiteral("logMessages"), text); });
}

QVariantMap ProgramSnapshot(SimSession& session) {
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
    s[QStringLiteral("clock")] = session.Clock().Seconds();

    // Every log line the file holds (header lines count too).
    QFile log(session.LogPath());
    // -1 when the session has no log path or the file cannot be opened; otherwise LineCount of the
    // whole file.
    s[QStringLiteral("log.lines")] = !session.LogPath().isEmpty() && log.open(QIODevice::ReadOnly)
                                         ? LineCount(log.readAll())
                                         : -1;

    // Both addresses are read every time. With no active board, or a sensor the board lacks, each
    // register gives -1 and oneShotPending gives false.
    for (int address : {72, 73}) {
        const QString p = QStringLiteral("sensor.%1.").arg(address);
        usbfn::SimBoard* board = usbfn::ActiveSimBoardForTest();
        const auto sensor = board ? board->Sensor(address) : std::nullopt;
        s[p + QStringLiteral("config")] = sensor ? int(sensor->config) : -1;
        s[p + QStringLiteral("thyst")] = sensor ? int(sensor->thyst) : -1;
        s[p + QStringLiteral("tos")] = sensor ? int(sensor->tos) : -1;
        s[p + QStringLiteral("oneShotPending")] = sensor && sensor->oneShotPending;
    }

    const frmMain& f = session.Form();
    s[QStringLiteral("form.LastRefreshTime")] = f.LastRefreshTime;
    s[QStringLiteral("form.LastLogTime")] = f.LastLogTime;
    // Keys are built from each control's objectName, so renaming a control changes the snapshot's
    // keys.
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
    return board ? qint64(board->SuccessfulTransfers()) : -1;
}

void ExpectFatalEnd(const ChildOutcome& o, int16_t code, const QString& message) {
    QVERIFY2(o.finished, "the program hung");
    // On failure the message carries the signal number and the child's standard error, so a child
    // that died by a signal shows what it wrote.
    QVERIFY2(o.exited, qPrintable(QStringLiteral("ended by signal %1: %2")
                                      .arg(o.signal)
                                      .arg(QString::fromLocal8Bit(o.stderrText))));
    QCOMPARE(o.status, 1);
    // Exactly one message is expected: a second box, or none at all, fails this comparison.
    QCOMPARE(o.data.value(QStringLiteral("messages")).toStringList(), QStringList{message});
    QCOMPARE(o.data.value(QStringLiteral("titles")).toStringList(),
             QStringList{QStringLiteral("RQ561")});
    QCOMPARE(o.data.value(QStringLiteral("exitCode")).toInt(), int(code));
    QCOMPARE(o.data.value(QStringLiteral("visibleAtExit")).toBool(), false);
}
