// The tick waker over a scripted minute: the same ticks do the same work as a timer that wakes
// every 10 ms, across logging on and off, a handler that holds the thread and midnight, with
// far fewer wake-ups.
#include <QFile>
#include <QLineEdit>
#include <QtTest>
#include <cmath>
#include <functional>
#include <optional>

#include "common/appstate.h"
#include "datalog/datalog.h"
#include "form/frmmain.h"
#include "measure/measure.h"
#include "measure/tickwaker.h"
#include "simsession.h"
#include "widgets/stripchart.h"

namespace {

constexpr int64_t Ms = 1'000'000;
constexpr int64_t Second = 1000 * Ms;

// What the program saw at one wake-up.
struct AtWake {
    int64_t ns;
    double lastRefresh;
    double lastLog;
};

struct Outcome {
    QList<AtWake> wakes;
    QList<double> refreshStamps;
    QList<double> logStamps;  // LastLogTime after each line written
    QByteArray log;
    int points = 0;
};

struct Step {
    int64_t at;
    std::function<void()> action;
};

// A minute that starts 30 s before midnight. Events sit off the 1 ms grid, so none of them
// coincides with a tick.
Outcome RunMinute(bool predict) {
    Outcome out;
    SimSession::Options options;
    options.sim = "config=0x20,temp_word=0x1910";  // one-shot mode on
    options.startOfDay = 86400.0 - 30.0;
    SimSession sim(options);
    if (!sim.BoardUp()) return out;
    frmMain& f = sim.Form();
    const QString logPath = sim.Folder() + QStringLiteral("/log.csv");
    sim.AnswerLogDialog(logPath);

    // Delay rests 1 ms at a time on the session's clock: the one-shot reading holds the thread
    // for 100 ms. The monotonic time is the clock's own, which does not wrap at midnight.
    TestClock& clock = sim.Clock();
    const double start = clock.Seconds();
    auto nowNs = [&clock, start] { return std::llround((clock.Seconds() - start) * 1e9); };
    auto moveTo = [&](int64_t ns) {
        if (ns > nowNs()) clock.Advance(double(ns - nowNs()) / 1e9);
    };

    int64_t deadline = -1;
    TickWaker::Hooks hooks;
    hooks.nowNs = nowNs;
    hooks.timeOfDay = [&]() -> std::optional<double> {
        if (!predict) return std::nullopt;
        return std::fmod(clock.Seconds(), 86400.0);
    };
    hooks.arm = [&](int64_t delayNs) { deadline = nowNs() + delayNs; };
    hooks.running = [&deadline] { return deadline >= 0; };
    TickWaker waker(hooks);
    App().LogIntervalMs = 250;
    SetTicksEnabled(true);
    waker.Start();

    auto startLogging = [&f](const char* interval) {
        f.txtLogInterval->setText(QString::fromLatin1(interval));
        cmdLogData_Click();
    };
    const QList<Step> script{
        {5 * Second + 3 * Ms + 300'000, [] { cmdOneShot_Click(); }},
        {12 * Second + 300'000, [&] { startLogging("100"); }},
        {20 * Second + 7 * Ms + 300'000, [] { cmdOneShot_Click(); }},
        {40 * Second + 300'000, [] { cmdLogData_Click(); }},
        {45 * Second + 300'000, [&] { startLogging("30"); }},
        {50 * Second + 300'000, [] { cmdLogData_Click(); }},
    };
    qsizetype nextStep = 0;
    while (deadline < 60 * Second) {
        if (nextStep < script.size() && script[nextStep].at <= deadline) {
            moveTo(script[nextStep].at);
            TickWaker::Event event(waker);
            script[nextStep++].action();
            continue;
        }
        moveTo(deadline);
        deadline = -1;
        const double refreshBefore = f.LastRefreshTime;
        const QString linesBefore = App().SampleCount;
        waker.Fired();
        out.wakes.append({nowNs(), f.LastRefreshTime, f.LastLogTime});
        if (f.LastRefreshTime != refreshBefore) out.refreshStamps.append(f.LastRefreshTime);
        if (App().SampleCount != linesBefore) out.logStamps.append(f.LastLogTime);
    }
    QFile log(logPath);
    if (log.open(QIODevice::ReadOnly)) out.log = log.readAll();
    out.points = f.Strip2->PointCount(0);
    return out;
}

qsizetype WakesBetween(const Outcome& o, int64_t from, int64_t to) {
    return std::count_if(o.wakes.begin(), o.wakes.end(),
                         [&](const AtWake& w) { return w.ns >= from && w.ns < to; });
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
        QCOMPARE(planned.refreshStamps, every.refreshStamps);
        QVERIFY(planned.logStamps.size() > 100);
        QCOMPARE(planned.logStamps, every.logStamps);
        QCOMPARE(planned.log, every.log);
        QCOMPARE(planned.points, every.points);

        // At each of its wake-ups the program is where the every-tick run is at that tick,
        // including the log stamp that ran on while logging was off.
        QHash<int64_t, AtWake> reference;
        for (const AtWake& w : every.wakes) reference.insert(w.ns, w);
        for (const AtWake& w : planned.wakes) {
            QVERIFY2(reference.contains(w.ns), qPrintable(QString::number(w.ns)));
            QCOMPARE(w.lastRefresh, reference.value(w.ns).lastRefresh);
            QCOMPARE(w.lastLog, reference.value(w.ns).lastLog);
        }

        // Only refreshing (logging off, no event): fewer than 12 wake-ups a second.
        const qsizetype quiet = WakesBetween(planned, 6 * Second, 12 * Second);
        QVERIFY2(quiet < 6 * 12, qPrintable(QString::number(quiet)));
        qInfo("wake-ups: %lld every tick, %lld planned; %lld in 6 s of refreshing only",
              qlonglong(every.wakes.size()), qlonglong(planned.wakes.size()), qlonglong(quiet));
    }
};

QTEST_MAIN(TickWakerTests)
#include "tickwaker_tests.moc"
