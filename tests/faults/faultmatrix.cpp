// The board unplugged at every transfer of every user action, of the start-up and of a timer
// refresh. Each scenario runs in a child process: the program's own fatal-error path ends it,
// and the test checks from outside the message, the exit status, the transfer trace, the
// state the program left behind, the window and the log file.
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <functional>

#include "chart/stripchart.h"
#include "childprogram.h"
#include "common/appstate.h"
#include "form/frmmain.h"
#include "logcheck.h"
#include "sensor/sensor.h"
#include "simsession.h"
#include "usbfunctions/transport.h"
#include "widgets/combolist.h"
#include "widgets/gslider.h"

namespace {

const QString kCommunications =
    QStringLiteral("Communications Interrupted - Check USB connections");
const QString kInitialConnection =
    QStringLiteral("Initial Connection Failed - Check USB connections");

// Interrupt mode and one-shot mode on, so that every list and the one-shot button are enabled;
// setpoints unlike the power-on defaults and unlike the sentinels below.
QByteArray BaseSim() {
    const int config = FieldInfo(ConfigField::IntMode).mask | FieldInfo(ConfigField::OneShot).mask;
    return QByteArrayLiteral("temp=25.5,thyst=61,tos=66,seed=7,config=") +
           QByteArray::number(config);
}

constexpr int16_t kSentinelSlider = -100;
constexpr float kSentinelDegrees = -99.5f;

// An effect of an action: `key` of the snapshot takes its final value once `after` of the
// action's transfers have succeeded (after = 0: before the first transfer).
struct Effect {
    QString key;
    int after;
};

struct Action {
    QString name;
    QByteArray sim;
    int transfers = 0;  // register transfers of the action
    bool startUp = false;
    std::function<void(SimSession&)> prepare;  // after the start-up, before the action
    std::function<void(SimSession&)> run;
    QList<Effect> effects;
};

QList<ComboList*> PanelLists(frmMain& f) {
    return {f.cmbShutDown,   f.cmbIntMode, f.cmbAlertPolarity,
            f.cmbFaultQueue, f.cmbOneShot, f.cmbSMBusAlert};
}

// Blank lists, sliders and captions that only a completed refresh fills in again. Plain
// QComboBox calls: they raise no Click.
void BlankPanel(frmMain& f, const ComboList* except = nullptr) {
    for (ComboList* list : PanelLists(f)) {
        if (list != except) list->setCurrentIndex(-1);
    }
    f.cmbTempRes->setCurrentIndex(-1);
}

void BlankSliders(frmMain& f) {
    f.sldTHYST->SetValue(kSentinelSlider);
    f.sldTOS->SetValue(kSentinelSlider);
}

// Logging on and three refreshes, each logged: the file holds a header and three lines.
void RunWithLogging(SimSession& h) {
    QVERIFY(h.StartLogging(h.LogPath()));
    for (int i = 0; i < 3; ++i) {
        h.Clock().Advance(0.3);
        h.TimerTick();
    }
}

// What the user does to a list: one arrow key to the neighbouring entry.
void PickNeighbour(ComboList* list) {
    const bool last = list->currentIndex() + 1 >= list->count();
    QTest::keyClick(list, last ? Qt::Key_Up : Qt::Key_Down);
}

QList<Effect> PanelEffects(int after, const QStringList& extra) {
    QList<Effect> effects;
    for (const char* name : {"cmbShutDown", "cmbIntMode", "cmbAlertPolarity", "cmbFaultQueue",
                             "cmbOneShot", "cmbSMBusAlert", "cmbTempRes"}) {
        effects.append({QString::fromLatin1(name) + QStringLiteral(".text"), after});
    }
    for (const QString& key : extra) effects.append({key, after});
    return effects;
}

Action StartUp(bool lm75) {
    // The LM75 probe reads the configuration register too when nobody answers at 73.
    const int probes = lm75 ? 2 : 3;
    Action a;
    a.name = lm75 ? QStringLiteral("start-up") : QStringLiteral("start-up without an LM75");
    // Power-on configuration 0: the panel's refresh disables the SMBus alert list and the
    // one-shot button, which the new window shows enabled.
    a.sim = QByteArrayLiteral("temp=25.5,thyst=61,tos=66,seed=7") + (lm75 ? "" : ",lm75=off");
    a.transfers = probes + 6;
    a.startUp = true;
    a.run = [](SimSession& h) { h.Load(); };
    const int panel = probes + 3;  // the first panel fill has read its register
    a.effects =
        PanelEffects(panel, {"cmbSMBusAlert.enabled", "Label13.enabled", "cmdOneShot.enabled"});
    a.effects += {{"clock", 0},
                  {"app.FirmwarePath", 0},
                  {"sensor.72.config", 0},
                  {"sensor.72.thyst", 0},
                  {"sensor.72.tos", 0},
                  {"app.DeviceAddress", 1},
                  {"app.LogIntervalMs", probes},
                  {"txtLogInterval.text", probes},
                  {"cmbDevice.text", probes},
                  {"sldTHYST.value", probes + 1},
                  {"sldTOS.value", probes + 2},
                  {"ticksEnabled", probes + 6}};
    if (lm75) {
        a.effects += {{"app.LM75Present", 2},
                      {"sensor.73.config", 0},
                      {"sensor.73.thyst", 0},
                      {"sensor.73.tos", 0}};
    } else {
        a.effects += {{"cmbDevice.enabled", panel}, {"Label15.enabled", panel}};
    }
    return a;
}

QList<Action> MakeActions() {
    QList<Action> actions{StartUp(true), StartUp(false)};

    Action timer;
    timer.name = QStringLiteral("timer refresh");
    timer.transfers = 3;
    timer.prepare = [](SimSession& h) {
        AppState& s = App();
        s.Temperature = s.THYSTValue = s.TOSValue = s.RoundedTemperature = kSentinelDegrees;
        for (int i = 1; i <= 3; ++i) {
            h.Form().Strip2->SetCaptionIndex(i);
            h.Form().Strip2->SetCaption(QStringLiteral("-"));
        }
    };
    timer.run = [](SimSession& h) {
        h.Clock().Advance(0.3);
        h.TimerTick();
    };
    timer.effects = {{"clock", 0},
                     {"app.Temperature", 1},
                     {"app.THYSTValue", 2},
                     {"app.TOSValue", 3},
                     {"app.RoundedTemperature", 3},
                     {"Strip2.caption1", 3},
                     {"Strip2.caption2", 3},
                     {"Strip2.caption3", 3},
                     {"Strip2.points0", 3},
                     {"Strip2.points1", 3},
                     {"Strip2.points2", 3},
                     {"form.LastRefreshTime", 3},
                     {"form.LastLogTime", 3},
                     {"app.SampleCount", 3},
                     {"log.lines", 3}};
    actions.append(timer);

    Action oneShot;
    oneShot.name = QStringLiteral("one-shot button");
    oneShot.transfers = 2;  // the write, the 100 ms wait, the read
    oneShot.prepare = [](SimSession&) { App().Temperature = kSentinelDegrees; };
    oneShot.run = [](SimSession& h) { h.Form().cmdOneShot->click(); };
    oneShot.effects = {{"clock", 1}, {"app.Temperature", 2}};
    actions.append(oneShot);

    // Each configuration list: read, write, and the panel refresh's read.
    struct ListCase {
        const char* name;
        ComboList* frmMain::*list;
        QStringList enables;  // controls whose enabled state follows the field
    };
    const QList<ListCase> lists{
        {"cmbShutDown", &frmMain::cmbShutDown, {}},
        {"cmbIntMode", &frmMain::cmbIntMode, {"cmbSMBusAlert.enabled", "Label13.enabled"}},
        {"cmbAlertPolarity", &frmMain::cmbAlertPolarity, {}},
        {"cmbFaultQueue", &frmMain::cmbFaultQueue, {}},
        {"cmbOneShot", &frmMain::cmbOneShot, {"cmdOneShot.enabled"}},
        {"cmbSMBusAlert", &frmMain::cmbSMBusAlert, {}},
    };
    for (const ListCase& c : lists) {
        Action a;
        a.name = QString::fromLatin1(c.name);
        a.transfers = 3;
        const auto member = c.list;
        a.prepare = [member](SimSession& h) { BlankPanel(h.Form(), h.Form().*member); };
        a.run = [member](SimSession& h) { PickNeighbour(h.Form().*member); };
        a.effects = PanelEffects(3, c.enables);
        // The user's pick shows at once; the register changes with the write.
        for (Effect& e : a.effects) {
            if (e.key == a.name + QStringLiteral(".text")) e.after = 0;
        }
        a.effects += {{"sensor.72.config", 2}};
        actions.append(a);
    }

    // The device selector: two slider reads and the panel's read, at the new address.
    const QStringList lm75Enables{"cmbOneShot.enabled", "Label11.enabled", "cmbSMBusAlert.enabled",
                                  "Label13.enabled", "cmdOneShot.hidden"};
    const QList<Effect> deviceEffects{{"cmbDevice.text", 0},
                                      {"app.DeviceAddress", 0},
                                      {"Strip2.caption0", 0},
                                      {"sldTHYST.value", 1},
                                      {"sldTOS.value", 2}};
    Action toLM75;
    toLM75.name = QStringLiteral("device selector: LM75");
    toLM75.transfers = 3;
    toLM75.prepare = [](SimSession& h) {
        BlankPanel(h.Form());
        BlankSliders(h.Form());
    };
    toLM75.run = [](SimSession& h) { QTest::keyClick(h.Form().cmbDevice, Qt::Key_Down); };
    toLM75.effects = deviceEffects + PanelEffects(3, lm75Enables);
    actions.append(toLM75);

    Action toRQ561 = toLM75;
    toRQ561.name = QStringLiteral("device selector: back to the RQ561");
    toRQ561.prepare = [](SimSession& h) {
        QTest::keyClick(h.Form().cmbDevice, Qt::Key_Down);
        BlankPanel(h.Form());
        BlankSliders(h.Form());
    };
    toRQ561.run = [](SimSession& h) { QTest::keyClick(h.Form().cmbDevice, Qt::Key_Up); };
    actions.append(toRQ561);

    Action resolution;
    resolution.name = QStringLiteral("resolution selector");
    resolution.run = [](SimSession& h) { QTest::keyClick(h.Form().cmbTempRes, Qt::Key_Down); };
    resolution.effects = {{"cmbTempRes.text", 0}, {"app.ResolutionIndex", 0}};
    actions.append(resolution);

    Action logging;
    logging.name = QStringLiteral("logging button: stop and start again");
    logging.run = [](SimSession& h) {
        h.Form().cmdLogData->click();
        h.Form().cmdLogData->click();
    };
    logging.effects = {{"app.SampleCount", 0}, {"log.lines", 0}};
    actions.append(logging);

    struct SliderCase {
        const char* name;
        GSlider* frmMain::*slider;
        GSlider* frmMain::*other;
        const char* reg;
        int step;
    };
    for (const SliderCase& c :
         {SliderCase{"sldTHYST", &frmMain::sldTHYST, &frmMain::sldTOS, "sensor.72.thyst", -3},
          SliderCase{"sldTOS", &frmMain::sldTOS, &frmMain::sldTHYST, "sensor.72.tos", 3}}) {
        const QString name = QString::fromLatin1(c.name);
        const QString value = name + QStringLiteral(".value");
        const QString otherValue = c.other == &frmMain::sldTOS ? QStringLiteral("sldTOS.value")
                                                               : QStringLiteral("sldTHYST.value");
        const auto slider = c.slider;
        const auto other = c.other;
        const int step = c.step;

        Action changed;
        changed.name = name + QStringLiteral(" Changed");
        changed.transfers = 1;
        changed.run = [slider, step](SimSession& h) {
            QSlider* s = (h.Form().*slider)->slider();
            s->setValue(s->value() + step);
        };
        changed.effects = {{value, 0}, {QString::fromLatin1(c.reg), 1}};
        actions.append(changed);

        // Finished reloads THYST first, then TOS, whichever slider raised it.
        Action finished;
        finished.name = name + QStringLiteral(" Finished");
        finished.transfers = 2;
        finished.prepare = [](SimSession& h) { BlankSliders(h.Form()); };
        finished.run = [slider](SimSession& h) { emit(h.Form().*slider)->Finished(); };
        finished.effects = {{QStringLiteral("sldTHYST.value"), 1},
                            {QStringLiteral("sldTOS.value"), 2}};
        actions.append(finished);

        // A key step raises both: the write, then the reload.
        Action key;
        key.name = name + QStringLiteral(" key step");
        key.transfers = 3;
        key.prepare = [other](SimSession& h) { (h.Form().*other)->SetValue(kSentinelSlider); };
        key.run = [slider](SimSession& h) {
            QTest::keyClick((h.Form().*slider)->slider(), Qt::Key_Down);
        };
        key.effects = {{value, 0},
                       {QString::fromLatin1(c.reg), 1},
                       {otherValue, other == &frmMain::sldTOS ? 3 : 2}};
        actions.append(key);
    }

    for (Action& a : actions) {
        if (a.sim.isEmpty()) a.sim = BaseSim();
    }
    return actions;
}

const QList<Action>& Actions() {
    static const QList<Action> actions = MakeActions();
    return actions;
}

const Action* FindAction(const QString& name) {
    for (const Action& a : Actions()) {
        if (a.name == name) return &a;
    }
    return nullptr;
}

struct Scenario {
    qint64 failAfter = -1;            // -1: no fail_after
    bool unplugDuringEnable = false;  // the board vanishes in the bus enable's event pass
    QByteArray extraSim;
};

// The child's side.
void RunScenario(const Action& a, const Scenario& s, const QString& dir) {
    SimSession::Options options;
    options.sim = a.sim + s.extraSim;
    if (s.failAfter >= 0) options.sim += ",fail_after=" + QByteArray::number(s.failAfter);
    options.tracePath = dir + QStringLiteral("/trace.txt");
    options.startOfDay = 1000.0;
    options.fatalThrows = false;
    SimSession h(options);
    h.AnswerLogDialog(dir + QStringLiteral("/log.csv"));
    ReportToParent(h);
    h.ShowWindow();
    if (a.startUp) {
        ChildData()[QStringLiteral("transfersBefore")] = 0;
        ChildData()[QStringLiteral("before")] = ProgramSnapshot(h);
        if (s.unplugDuringEnable) QTimer::singleShot(0, [] { usbfn::ResetLibraryForTest(); });
    } else {
        h.Load();
        RunWithLogging(h);
        if (a.prepare) a.prepare(h);
        ChildData()[QStringLiteral("transfersBefore")] = SimTransfers();
        ChildData()[QStringLiteral("before")] = ProgramSnapshot(h);
    }
    SaveChildData();
    a.run(h);
    ChildData()[QStringLiteral("transfersAfter")] = SimTransfers();
    ChildData()[QStringLiteral("after")] = ProgramSnapshot(h);
    ChildData()[QStringLiteral("visibleAtEnd")] = h.Form().isVisible();
}

struct Run {
    ChildOutcome outcome;
    QStringList trace;
    QByteArray log;
};

Run RunAction(const Action& a, const Scenario& s) {
    QTemporaryDir dir;
    Run run;
    run.outcome = RunInChild([&] { RunScenario(a, s, dir.path()); }, 60000);
    run.trace = TraceFile(dir.filePath(QStringLiteral("trace.txt"))).Requests();
    run.log = ReadFileBytes(dir.filePath(QStringLiteral("log.csv")));
    return run;
}

// Empty when the log file parses line by line; else the first problem.
QString LogProblem(const QByteArray& bytes) { return ParseLogFile(bytes).error; }

QStringList ChangedKeys(const QVariantMap& before, const QVariantMap& after) {
    QStringList keys;
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        if (before.value(it.key()) != it.value()) keys.append(it.key());
    }
    return keys;
}

QString Describe(const QVariant& v) { return v.toString(); }

// The keys whose values differ, with both values: a readable failure message.
QString MapDiff(const QVariantMap& got, const QVariantMap& expected) {
    QStringList lines;
    QStringList keys = got.keys() + expected.keys();
    keys.removeDuplicates();
    for (const QString& key : keys) {
        if (got.value(key) != expected.value(key)) {
            lines << QStringLiteral("%1: %2 instead of %3")
                         .arg(key, Describe(got.value(key)), Describe(expected.value(key)));
        }
    }
    return lines.join(QStringLiteral("; "));
}

#define COMPARE_MAPS(got, expected)                                        \
    do {                                                                   \
        const QVariantMap got_ = (got);                                    \
        const QVariantMap expected_ = (expected);                          \
        QVERIFY2(got_ == expected_, qPrintable(MapDiff(got_, expected_))); \
    } while (false)

}  // namespace

class FaultMatrix : public QObject {
    Q_OBJECT

    QHash<QString, Run> clean_;
    int scenarios_ = 0;

    const Run& Clean(const Action& a) {
        auto it = clean_.find(a.name);
        if (it == clean_.end()) it = clean_.insert(a.name, RunAction(a, Scenario{}));
        return *it;
    }

    // Every key keeps its value from before the action unless it is an effect whose transfers
    // all succeeded; then it has the value of the clean run.
    static void CompareState(const Action& a, int k, const QVariantMap& before,
                             const QVariantMap& cleanAfter, const QVariantMap& got,
                             const QStringList& ignore) {
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            const QString& key = it.key();
            if (ignore.contains(key.section(u'.', 0, 0))) continue;
            QVariant expected = it.value();
            for (const Effect& e : a.effects) {
                if (e.key == key && k >= e.after) expected = cleanAfter.value(key);
            }
            QVERIFY2(got.contains(key), qPrintable(key));
            QVERIFY2(got.value(key) == expected,
                     qPrintable(QStringLiteral("%1 is %2, expected %3 (before %4)")
                                    .arg(key, Describe(got.value(key)), Describe(expected),
                                         Describe(it.value()))));
        }
    }

private slots:
    void cleanRuns_data() {
        QTest::addColumn<QString>("action");
        for (const Action& a : Actions()) QTest::newRow(qPrintable(a.name)) << a.name;
    }

    // Without a fault each action makes exactly its transfers and changes exactly its effects;
    // this also shows that every effect the matrix looks for can be seen.
    void cleanRuns() {
        QFETCH(QString, action);
        const Action& a = *FindAction(action);
        const Run& run = Clean(a);
        const ChildOutcome& o = run.outcome;
        QVERIFY2(o.finished && o.exited && o.status == 0, o.stderrText.constData());
        QVERIFY(!o.data.contains(QStringLiteral("messages")));
        QVERIFY(!o.data.contains(QStringLiteral("logMessages")));
        const qint64 before = o.data.value(QStringLiteral("transfersBefore")).toLongLong();
        const qint64 after = o.data.value(QStringLiteral("transfersAfter")).toLongLong();
        QCOMPARE(after - before, qint64(a.transfers));
        QVERIFY(o.data.value(QStringLiteral("visibleAtEnd")).toBool());

        QStringList changed = ChangedKeys(o.data.value(QStringLiteral("before")).toMap(),
                                          o.data.value(QStringLiteral("after")).toMap());
        QStringList declared;
        for (const Effect& e : a.effects) declared.append(e.key);
        QStringList undeclared;
        for (const QString& key : changed) {
            if (!declared.contains(key)) undeclared << key;
        }
        QStringList unchanged;
        for (const QString& key : declared) {
            if (!changed.contains(key)) unchanged << key;
        }
        QVERIFY2(
            undeclared.isEmpty() && unchanged.isEmpty(),
            qPrintable(QStringLiteral("changed but not declared: %1; declared but unchanged: %2")
                           .arg(undeclared.join(u' '), unchanged.join(u' '))));
        if (!a.startUp) QCOMPARE(LogProblem(run.log), QString());
    }

    void matrix_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("k");
        for (const Action& a : Actions()) {
            // An action without transfers gets one scenario: the board is gone before it.
            for (int k = 0; k < qMax(a.transfers, 1); ++k) {
                QTest::addRow("%s, transfer %d", qPrintable(a.name), k) << a.name << k;
            }
        }
    }

    void matrix() {
        QFETCH(QString, action);
        QFETCH(int, k);
        const Action& a = *FindAction(action);
        const Run& clean = Clean(a);
        QVERIFY2(clean.outcome.exited && clean.outcome.status == 0, "the clean run failed");
        const QVariantMap cleanBefore = clean.outcome.data.value(QStringLiteral("before")).toMap();
        const QVariantMap cleanAfter = clean.outcome.data.value(QStringLiteral("after")).toMap();
        const qint64 first =
            clean.outcome.data.value(QStringLiteral("transfersBefore")).toLongLong();

        // fail_after=0 would refuse the bus enable as well (see busNeverComes); the start-up's
        // first transfer is failed by taking the board away after the enable instead.
        Scenario s;
        s.unplugDuringEnable = a.startUp && k == 0;
        if (!s.unplugDuringEnable) s.failAfter = first + k;
        const Run run = RunAction(a, s);
        ++scenarios_;
        const ChildOutcome& o = run.outcome;
        QVERIFY2(o.finished, "the program hung");
        QVERIFY2(o.exited, qPrintable(QStringLiteral("ended by signal %1: %2")
                                          .arg(o.signal)
                                          .arg(QString::fromLocal8Bit(o.stderrText))));
        COMPARE_MAPS(o.data.value(QStringLiteral("before")).toMap(), cleanBefore);
        QCOMPARE(o.data.value(QStringLiteral("logMessages")).toStringList(), QStringList());
        QCOMPARE(LogProblem(run.log), QString());

        if (a.transfers == 0) {
            // Nothing to fail: the action runs to its end and the board is never asked.
            QCOMPARE(o.status, 0);
            QVERIFY(!o.data.contains(QStringLiteral("messages")));
            COMPARE_MAPS(o.data.value(QStringLiteral("after")).toMap(), cleanAfter);
            QCOMPARE(run.trace, clean.trace);
            return;
        }

        ExpectFatalEnd(o, 3, kCommunications);
        if (QTest::currentTestFailed()) return;
        QVERIFY(!o.data.contains(QStringLiteral("after")));

        // The trace is the clean run's up to the failed transfer, which is the action's k-th,
        // and ends there: nothing reached the board after it, not even while the box was open.
        QVERIFY(!run.trace.isEmpty());
        const qsizetype last = run.trace.size() - 1;
        QVERIFY(last < clean.trace.size());
        QCOMPARE(run.trace.mid(0, last), clean.trace.mid(0, last));
        QCOMPARE(RequestOf(run.trace[last]), RequestOf(clean.trace[last]));
        QVERIFY2(ResultOf(run.trace[last]) != 0, qPrintable(run.trace[last]));
        const qsizetype registerIndex =
            std::count_if(run.trace.begin(), run.trace.begin() + last, IsRegisterTransfer);
        QVERIFY(IsRegisterTransfer(run.trace[last]));
        QCOMPARE(registerIndex, first + k);

        // No statement after the failed transfer ran; the box's ticks changed nothing.
        const QVariantMap atFailure = o.data.value(QStringLiteral("atFailure")).toMap();
        const QStringList ignore =
            s.unplugDuringEnable ? QStringList{QStringLiteral("sensor")} : QStringList{};
        CompareState(a, k, cleanBefore, cleanAfter, atFailure, ignore);
        if (QTest::currentTestFailed()) return;
        QVariantMap atExit = o.data.value(QStringLiteral("atExit")).toMap();
        QVERIFY(qAbs(atExit.value(QStringLiteral("clock")).toDouble() -
                     atFailure.value(QStringLiteral("clock")).toDouble() - BoxOpenSeconds) < 1e-6);
        atExit[QStringLiteral("clock")] = atFailure.value(QStringLiteral("clock"));
        COMPARE_MAPS(atExit, atFailure);
    }

    void busNeverComes_data() {
        QTest::addColumn<QByteArray>("sim");
        QTest::addColumn<int>("result");
        QTest::newRow("unplugged before the start (fail_after=0)")
            << QByteArray(",fail_after=0") << -11;
        QTest::newRow("bus enable refused 20 times") << QByteArray(",enable_failures=20") << -15;
    }

    // Twenty tries of the bus enable, 200 ms apart, then "Initial Connection Failed"; no
    // register transfer is ever attempted.
    void busNeverComes() {
        QFETCH(QByteArray, sim);
        QFETCH(int, result);
        const Action& a = *FindAction(QStringLiteral("start-up"));
        Scenario s;
        s.extraSim = sim;
        const Run run = RunAction(a, s);
        ++scenarios_;
        const ChildOutcome& o = run.outcome;
        ExpectFatalEnd(o, 2, kInitialConnection);
        if (QTest::currentTestFailed()) return;
        const QString enable = QStringLiteral("VendorIORequest 221 48 51 0 0 -> %1").arg(result);
        QCOMPARE(run.trace, QStringList(20, enable));

        const QVariantMap before = o.data.value(QStringLiteral("before")).toMap();
        const QVariantMap atFailure = o.data.value(QStringLiteral("atFailure")).toMap();
        QStringList changed = ChangedKeys(before, atFailure);
        changed.sort();
        QCOMPARE(changed, (QStringList{"app.FirmwarePath", "clock", "sensor.72.config",
                                       "sensor.72.thyst", "sensor.72.tos", "sensor.73.config",
                                       "sensor.73.thyst", "sensor.73.tos"}));
        // Each try waits 200 ms on the clock.
        QVERIFY(atFailure.value(QStringLiteral("clock")).toDouble() -
                    before.value(QStringLiteral("clock")).toDouble() >=
                20 * 0.2);
    }

    void cleanupTestCase() { qInfo("fault scenarios run: %d", scenarios_); }
};

QTEST_MAIN(FaultMatrix)
#include "faultmatrix.moc"
