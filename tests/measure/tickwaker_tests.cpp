// The tick waker on a scripted clock: the same ticks do the same work as a timer that wakes
// every 10 ms, across logging on and off, handlers that hold the thread, a file dialog whose own
// event loop keeps the ticks going, midnight and other steps of the clock, with far fewer
// wake-ups; and where the ticks must fall, written out.
#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QMetaObject>
#include <QtTest>
#include <cmath>
#include <ctime>
#include <functional>
#include <optional>

#include "app/application.h"
#include "chart/stripchart.h"
#include "common/appstate.h"
#include "datalog/datalog.h"
#include "form/frmmain.h"
#include "measure/measure.h"
#include "measure/tickwaker.h"
#include "simsession.h"
#include "widgets/commondialog.h"

namespace {

constexpr int64_t Ms = 1'000'000;
constexpr int64_t Second = 1000 * Ms;

// What the program saw at one wake-up.
struct AtWake {
    int64_t ns;
    double lastRefresh;
    double lastLog;
    bool refreshed;
};

struct Outcome {
    QList<AtWake> wakes;
    QList<double> refreshStamps;
    QList<double> logStamps;  // LastLogTime after each line written
    QByteArray log;
    int points = 0;
    QList<int64_t> eventEnds;  // when each scripted event returned
};

// A step of the time of day at a monotonic time: one the system announces when it is made
// (a correction, a set by hand), or one known ahead (a daylight-saving change).
struct ClockStep {
    enum Kind { Set, Foreseen } kind = Set;
    int64_t at = -1;
    double by = 0.0;  // seconds
};

// One run of the waker on the session's clock, its timer played by the run: a wake-up at the
// armed time, or at once when the thread was held past it. Delay rests 1 ms at a time on that
// clock, so the one-shot reading holds the thread for 100 ms; the monotonic time is the clock's
// own without its steps, and does not wrap at midnight.
class Run {
public:
    Run(bool predict, double startOfDay, ClockStep step = {}) : predict_(predict), step_(step) {
        SimSession::Options options;
        options.sim = "config=0x20,temp_word=0x1910";  // one-shot mode on
        options.startOfDay = startOfDay;
        sim_.emplace(options);
        up_ = sim_->BoardUp();
        frmMain& f = sim_->Form();
        logPath_ = sim_->Folder() + QStringLiteral("/log.csv");
        sim_->AnswerLogDialog(logPath_);
        start_ = sim_->Clock().Seconds();

        TickWaker::Hooks hooks;
        hooks.nowNs = [this] { return Now(); };
        hooks.timeOfDay = [this]() -> std::optional<double> {
            if (!predict_) return std::nullopt;
            return std::fmod(sim_->Clock().Seconds(), 86400.0);
        };
        hooks.arm = [this](int64_t delayNs) { deadline_ = Now() + delayNs; };
        hooks.running = [this] { return deadline_ >= 0; };
        hooks.loopLevel = [this] { return loopLevel_; };
        hooks.stepAhead = [this](int64_t spanNs) -> std::optional<int64_t> {
            const int64_t ahead = step_.at - Now();
            if (step_.kind != ClockStep::Foreseen || ahead <= 0 || ahead > spanNs) {
                return std::nullopt;
            }
            return ahead;
        };
        waker_.emplace(hooks);
        Application::SetTickWaker(&*waker_);
        App().LogIntervalMs = 250;
        f.txtLogInterval->setText(QStringLiteral("250"));
        SetTicksEnabled(true);
        waker_->Start();
    }
    ~Run() { Application::SetTickWaker(nullptr); }

    bool Up() const { return up_; }
    frmMain& Form() { return sim_->Form(); }
    TickWaker& Waker() { return *waker_; }
    TestClock& Clock() { return sim_->Clock(); }
    int64_t Now() { return std::llround((sim_->Clock().Seconds() - start_ - stepped_) * 1e9); }

    // The next event of the script: `action` at `at`, bracketed as the application brackets
    // every event, or left to the application when it delivers an event itself.
    void At(int64_t at, std::function<void()> action, bool bracketed = true) {
        script_.append({at, std::move(action), bracketed});
    }

    // The ticks and the script's events up to `end`.
    Outcome Play(int64_t end) {
        qsizetype nextStep = 0;
        while (deadline_ < end) {
            if (nextStep < script_.size() && script_[nextStep].at <= deadline_) {
                const Step& s = script_[nextStep++];
                MoveTo(s.at);
                if (s.bracketed) {
                    TickWaker::Event event(*waker_);
                    s.action();
                } else {
                    s.action();
                }
                out_.eventEnds.append(Now());
                continue;
            }
            FireOne();
        }
        QFile log(logPath_);
        if (log.open(QIODevice::ReadOnly)) out_.log = log.readAll();
        out_.points = Form().Strip2->PointCount(0);
        return out_;
    }

    // From now on every file dialog runs its own event loop for `length` (it shows, the ticks
    // go on inside it, a click closes it) and answers the session's log file.
    void DialogsRunTheirLoop(int64_t length) {
        CommonDialog::SetResponderForTest(
            [this, length](const QString&, const QString&, QString& fileName) {
                DialogLoop(length);
                fileName = logPath_;
                return true;
            });
    }
    // From now on every file dialog holds the thread for `hold` and is cancelled.
    void DialogsHold(int64_t hold) {
        CommonDialog::SetResponderForTest([this, hold](const QString&, const QString&, QString&) {
            sim_->Clock().Advance(double(hold) / 1e9);
            return false;
        });
    }

private:
    void DialogLoop(int64_t length) {
        ++loopLevel_;
        const int64_t end = Now() + length;
        { TickWaker::Event shown(*waker_); }
        while (deadline_ >= 0 && deadline_ < end) FireOne();
        MoveTo(end);
        { TickWaker::Event clicked(*waker_); }
        --loopLevel_;
    }

    struct Step {
        int64_t at;
        std::function<void()> action;
        bool bracketed;
    };

    void MoveTo(int64_t ns) {
        if (step_.at >= 0 && !stepDone_ && ns >= step_.at) {
            Advance(step_.at);
            stepDone_ = true;
            TestClock& clock = sim_->Clock();
            clock.Set(std::fmod(clock.Seconds(), 86400.0) + step_.by);
            stepped_ += step_.by;
            if (step_.kind == ClockStep::Set) {
                // The system's notice of the set comes as an event of its own.
                TickWaker::Event notice(*waker_);
                waker_->ClockStepped();
            }
        }
        Advance(ns);
    }
    void Advance(int64_t ns) {
        if (ns > Now()) sim_->Clock().Advance(double(ns - Now()) / 1e9);
    }

    void FireOne() {
        // The system's notice of a set may move the wake-up.
        if (step_.at >= 0 && !stepDone_ && step_.at <= deadline_) {
            MoveTo(step_.at);
            return;
        }
        MoveTo(deadline_);
        deadline_ = -1;
        frmMain& f = Form();
        const double refreshBefore = f.LastRefreshTime;
        const QString linesBefore = App().SampleCount;
        const int64_t at = Now();
        waker_->Fired();
        const bool refreshed = f.LastRefreshTime != refreshBefore;
        out_.wakes.append({at, f.LastRefreshTime, f.LastLogTime, refreshed});
        if (refreshed) out_.refreshStamps.append(f.LastRefreshTime);
        if (App().SampleCount != linesBefore) out_.logStamps.append(f.LastLogTime);
    }

    bool predict_;
    ClockStep step_;
    bool stepDone_ = false;
    double stepped_ = 0.0;
    std::optional<SimSession> sim_;
    std::optional<TickWaker> waker_;
    bool up_ = false;
    QString logPath_;
    double start_ = 0.0;
    int64_t deadline_ = -1;
    int loopLevel_ = 0;
    QList<Step> script_;
    Outcome out_;
};

void StartLogging(frmMain& f, const char* interval) {
    f.txtLogInterval->setText(QString::fromLatin1(interval));
    cmdLogData_Click();
}

// A minute that starts 30 s before midnight. Events sit off the 1 ms grid, so none of them
// coincides with a tick.
Outcome RunMinute(bool predict) {
    Run run(predict, 86400.0 - 30.0);
    if (!run.Up()) return {};
    frmMain& f = run.Form();
    run.At(5 * Second + 3 * Ms + 300'000, [] { cmdOneShot_Click(); });
    run.At(12 * Second + 300'000, [&] { StartLogging(f, "100"); });
    run.At(20 * Second + 7 * Ms + 300'000, [] { cmdOneShot_Click(); });
    run.At(40 * Second + 300'000, [] { cmdLogData_Click(); });
    run.At(45 * Second + 300'000, [&] { StartLogging(f, "30"); });
    run.At(50 * Second + 300'000, [] { cmdLogData_Click(); });
    return run.Play(60 * Second);
}

qsizetype WakesBetween(const Outcome& o, int64_t from, int64_t to) {
    return std::count_if(o.wakes.begin(), o.wakes.end(),
                         [&](const AtWake& w) { return w.ns >= from && w.ns < to; });
}

// The planned run did what the every-tick run did: the same refreshes and lines at the same
// readings, the same log bytes, and at each of its wake-ups the program stood where the
// every-tick run stood at that tick, the log stamp that runs on while logging is off included.
void CompareWithEveryTick(const Outcome& planned, const Outcome& every) {
    QVERIFY(!every.wakes.isEmpty());
    QCOMPARE(planned.refreshStamps, every.refreshStamps);
    QCOMPARE(planned.logStamps, every.logStamps);
    QCOMPARE(planned.log, every.log);
    QCOMPARE(planned.points, every.points);
    QHash<int64_t, AtWake> reference;
    for (const AtWake& w : every.wakes) reference.insert(w.ns, w);
    for (const AtWake& w : planned.wakes) {
        QVERIFY2(reference.contains(w.ns), qPrintable(QString::number(w.ns)));
        QCOMPARE(w.lastRefresh, reference.value(w.ns).lastRefresh);
        QCOMPARE(w.lastLog, reference.value(w.ns).lastLog);
    }
}

// The first wake-up at or after `ns`.
std::optional<AtWake> WakeFrom(const Outcome& o, int64_t ns) {
    for (const AtWake& w : o.wakes) {
        if (w.ns >= ns) return w;
    }
    return std::nullopt;
}

}  // namespace

class TickWakerTests : public QObject {
    Q_OBJECT

private slots:
    void scriptedMinute() {
        const Outcome every = RunMinute(false);
        const Outcome planned = RunMinute(true);

        // Without a known future the waker falls back to every tick of the 10 ms grid.
        QVERIFY(every.wakes.size() >= 5900);
        QVERIFY(planned.refreshStamps.size() > 500);
        QVERIFY(planned.logStamps.size() > 100);
        CompareWithEveryTick(planned, every);

        // Only refreshing (logging off, no event): fewer than 12 wake-ups a second.
        const qsizetype quiet = WakesBetween(planned, 6 * Second, 12 * Second);
        QVERIFY2(quiet < 6 * 12, qPrintable(QString::number(quiet)));
        qInfo("wake-ups: %lld every tick, %lld planned; %lld in 6 s of refreshing only",
              qlonglong(every.wakes.size()), qlonglong(planned.wakes.size()), qlonglong(quiet));
    }

    // Logging starts from a file dialog whose event loop keeps the ticks going while it is open:
    // the log stamp ran on inside it with logging off, and the lines come when the every-tick
    // timer writes them, for dialogs of many lengths across a log period and more.
    void logDialogWithTicksInside_data() {
        QTest::addColumn<int64_t>("length");
        for (int64_t length = 200 * Ms; length < 800 * Ms; length += 10 * Ms + 300'000) {
            QTest::addRow("%lld us", qlonglong(length / 1000)) << length;
        }
    }
    void logDialogWithTicksInside() {
        QFETCH(int64_t, length);
        const auto play = [length](bool predict) {
            Run run(predict, 36000.0);
            if (!run.Up()) return Outcome{};
            run.DialogsRunTheirLoop(length);
            run.At(4 * Second + 300'000, [&] { StartLogging(run.Form(), "250"); });
            return run.Play(6 * Second);
        };
        const Outcome every = play(false);
        const Outcome planned = play(true);
        QVERIFY(!every.logStamps.isEmpty());
        CompareWithEveryTick(planned, every);
    }

    // A step of the time of day other than midnight's is noticed at the next 10 ms tick, as the
    // every-tick timer notices it: the clock going back or jumping ahead makes a refresh due.
    void clockStep_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<double>("by");
        QTest::newRow("set back half a second") << int(ClockStep::Set) << -0.5;
        QTest::newRow("set ahead two seconds") << int(ClockStep::Set) << 2.0;
        QTest::newRow("set back a minute") << int(ClockStep::Set) << -60.0;
        QTest::newRow("daylight saving ends") << int(ClockStep::Foreseen) << -3600.0;
        QTest::newRow("daylight saving starts") << int(ClockStep::Foreseen) << 3600.0;
    }
    void clockStep() {
        QFETCH(int, kind);
        QFETCH(double, by);
        const ClockStep step{ClockStep::Kind(kind), 5 * Second + 3 * Ms + 300'000, by};
        const auto play = [&step](bool predict) {
            Run run(predict, 36000.0, step);
            if (!run.Up()) return Outcome{};
            run.At(2 * Second + 300'000, [&] { StartLogging(run.Form(), "250"); });
            return run.Play(7 * Second);
        };
        const Outcome every = play(false);
        const Outcome planned = play(true);
        CompareWithEveryTick(planned, every);
        // The tick grid started at 0 and no event held it: the first tick after the step is due
        // at 5.010 s, and it refreshes.
        const std::optional<AtWake> after = WakeFrom(planned, step.at);
        QVERIFY(after);
        QCOMPARE(after->ns, 5 * Second + 10 * Ms);
        QVERIFY(after->refreshed);
    }

    // A tick that fell due while a handler held the thread fires the moment the handler
    // returns, and the grid goes on from it: one period after the tick it stands for when that
    // was less than a period late, one period after it fired otherwise. The hold is a one-shot
    // reading (100 ms) or a slow handler that a dialog's answer stands for; either way the
    // every-tick timer does the same.
    void overdueTickFiresWhenEventEnds_data() {
        QTest::addColumn<bool>("oneShot");
        QTest::addColumn<int64_t>("hold");
        QTest::addColumn<bool>("logging");
        QTest::newRow("one-shot reading") << true << 100 * Ms << false;
        QTest::newRow("one-shot reading, logging") << true << 100 * Ms << true;
        QTest::newRow("hold shorter than a period") << false << 9 * Ms << false;
        QTest::newRow("hold of 100 ms") << false << 100 * Ms << false;
        QTest::newRow("hold of 100 ms, logging") << false << 100 * Ms << true;
        QTest::newRow("hold of 1.3 s") << false << 1300 * Ms << false;
    }
    void overdueTickFiresWhenEventEnds() {
        QFETCH(bool, oneShot);
        QFETCH(int64_t, hold);
        QFETCH(bool, logging);
        const int64_t begins = 3 * Second + 3 * Ms + 300'000;
        const auto play = [&](bool predict) {
            Run run(predict, 36000.0);
            if (!run.Up()) return Outcome{};
            if (logging) run.At(1 * Second + 300'000, [&] { StartLogging(run.Form(), "250"); });
            run.At(begins, [&run, oneShot, hold] {
                if (oneShot) {
                    cmdOneShot_Click();
                } else {
                    run.Clock().Advance(double(hold) / 1e9);
                }
            });
            return run.Play(5 * Second);
        };
        const Outcome every = play(false);
        const Outcome planned = play(true);
        CompareWithEveryTick(planned, every);

        const int64_t ends = planned.eventEnds.last();
        QVERIFY(ends - begins >= hold);
        // Nothing fired while the thread was held; the overdue tick fired as it returned.
        const std::optional<AtWake> first = WakeFrom(planned, begins);
        QVERIFY(first);
        QCOMPARE(first->ns, ends);
        // The tick it stands for was due at 3.010 s on the grid from 0.
        const int64_t due = 3 * Second + 10 * Ms;
        const int64_t grid = ends - due > TickWaker::PeriodNs ? ends : due;
        for (const AtWake& w : planned.wakes) {
            if (w.ns > ends) QCOMPARE((w.ns - grid) % TickWaker::PeriodNs, int64_t(0));
        }
        // More than 0.1 s after the last refresh: the overdue tick refreshes.
        if (hold >= 100 * Ms) QVERIFY(first->refreshed);
    }

    // The chart's menu commands are no handlers of the event table; their events reach the
    // waker through the application all the same. "Save visible data..." whose dialog holds
    // the thread: the ticks meanwhile come as one when it returns, not as if they had been on
    // time.
    void chartCommandThatHolds_data() {
        QTest::addColumn<int64_t>("begins");
        QTest::addColumn<int64_t>("hold");
        QTest::addColumn<bool>("logging");
        // Begun at times spread over a few log periods, so that some hold over a log step that
        // the plan skipped.
        for (int64_t begins = 2 * Second + 300'000; begins < 3200 * Ms; begins += 37 * Ms) {
            for (const bool logging : {false, true}) {
                QTest::addRow("at %lld us, logging %s", qlonglong(begins / 1000),
                              logging ? "on" : "off")
                    << begins << 230 * Ms + 400'000 << logging;
            }
        }
        QTest::newRow("held 1.7 s") << 3 * Second + 4 * Ms + 300'000 << 1700 * Ms << false;
    }
    void chartCommandThatHolds() {
        QFETCH(int64_t, begins);
        QFETCH(int64_t, hold);
        QFETCH(bool, logging);
        const auto play = [&](bool predict) {
            Run run(predict, 36000.0);
            if (!run.Up()) return Outcome{};
            if (logging) run.At(1 * Second + 300'000, [&] { StartLogging(run.Form(), "250"); });
            QAction* save =
                run.Form().Strip2->findChild<QAction*>(QStringLiteral("actSaveVisibleData"));
            if (save == nullptr) return Outcome{};
            run.At(
                begins,
                [&run, save, hold] {
                    run.DialogsHold(hold);
                    // Delivered as an event by the application, as the menu's click is.
                    QMetaObject::invokeMethod(save, &QAction::trigger, Qt::QueuedConnection);
                    QCoreApplication::sendPostedEvents();
                },
                false);
            return run.Play(5 * Second);
        };
        const Outcome every = play(false);
        const Outcome planned = play(true);
        QVERIFY(!every.wakes.isEmpty());
        CompareWithEveryTick(planned, every);
        const int64_t ends = planned.eventEnds.last();
        QVERIFY(ends - begins >= hold);
        const std::optional<AtWake> first = WakeFrom(planned, begins);
        QVERIFY(first);
        QCOMPARE(first->ns, ends);
        QVERIFY(first->refreshed);
    }

    // Where the local clock's offset changes: on the whole second of the change, seen from
    // within the span only.
    void localStepAhead_data() {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<int64_t>("seconds");
        QTest::addColumn<int64_t>("nanoseconds");
        QTest::addColumn<int64_t>("span");
        QTest::addColumn<std::optional<int64_t>>("ahead");
        constexpr int64_t spring = 1774746000;  // 2026-03-29 01:00 UTC
        constexpr int64_t autumn = 1792890000;  // 2026-10-25 01:00 UTC
        const QByteArray berlin = "Europe/Berlin";
        const auto none = std::optional<int64_t>();
        QTest::newRow("0.3 s before spring")
            << berlin << spring - 1 << 700 * Ms << Second << std::optional(300 * Ms);
        QTest::newRow("1.3 s before autumn, span 1.5 s")
            << berlin << autumn - 2 << 700 * Ms << 1500 * Ms << std::optional(1300 * Ms);
        QTest::newRow("1.3 s before autumn, span 1 s")
            << berlin << autumn - 2 << 700 * Ms << Second << none;
        QTest::newRow("1 ns before")
            << berlin << autumn - 1 << Second - 1 << 10 * Ms << std::optional<int64_t>(1);
        QTest::newRow("at the change") << berlin << autumn << int64_t(0) << Second << none;
        QTest::newRow("just after") << berlin << spring << 200 * Ms << Second << none;
        QTest::newRow("a zone without changes")
            << QByteArray("UTC") << spring - 1 << 700 * Ms << Second << none;
    }
    void localStepAhead() {
        QFETCH(QByteArray, zone);
        QFETCH(int64_t, seconds);
        QFETCH(int64_t, nanoseconds);
        QFETCH(int64_t, span);
        QFETCH(std::optional<int64_t>, ahead);
        const QByteArray before = qgetenv("TZ");
        const bool hadZone = qEnvironmentVariableIsSet("TZ");
        qputenv("TZ", zone);
        tzset();
        const timespec now{time_t(seconds), long(nanoseconds)};
        const std::optional<int64_t> found = LocalStepAhead(now, span);
        if (hadZone) {
            qputenv("TZ", before);
        } else {
            qunsetenv("TZ");
        }
        tzset();
        QCOMPARE(found, ahead);
    }
};

int main(int argc, char** argv) {
    // The program's own application object, which tells the waker about every event.
    Application app(argc, argv);
    TickWakerTests tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "tickwaker_tests.moc"
