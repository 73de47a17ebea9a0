// rq561-cli in process: the command line by table, the units and the schedule, the csv and
// classic bytes of whole runs on a test clock against the simulated board, each command's exact
// transfers, the predicted alert column against the simulated sensor, and the metrics file.
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <ctime>

#include "board/usbstuff.h"
#include "cli/args.h"
#include "cli/commands.h"
#include "cli/logoutput.h"
#include "cli/logrun.h"
#include "cli/metrics.h"
#include "cli/schedule.h"
#include "cli/units.h"
#include "logcheck.h"
#include "logformat/classiclog.h"
#include "logformat/sensorcsv.h"
#include "sensor/sensor.h"
#include "simsession.h"
#include "usbfunctions/sim/simboard.h"

namespace {

// 2025-12-13 05:00:00.123 UTC.
constexpr int64_t kWallStartMs = 1765602000123;

// Setting TZ alone does not change how the C library converts times already in this process;
// tzset() rereads it so the next local-time conversion uses the new zone. In POSIX TZ text the
// sign is inverted: "XYZ-5:30" is 5 h 30 min east of UTC and "ABC+3" is 3 h west.
void SetTimeZone(const char* tz) {
    qputenv("TZ", tz);
    tzset();
}

// A log clock that moves only when the run waits; `lateness` makes the n-th wait overshoot.
// The simulated board's time moves with it.
struct TestLogClock final : LogClock {
    explicit TestLogClock(TestClock& board) : board(board) {}
    TestClock& board;  // the session's clock, which the simulated board follows
    // Monotonic time in microseconds. Only differences from monoStart reach the log, so the first
    // sample's elapsed_s is 0.000 whatever this start value is.
    int64_t mono = 7'000'000'000;
    const int64_t monoStart = mono;
    // Overshoot in microseconds for each wait, by the wait's 0-based index; waits past the end of
    // the vector wake exactly on their deadline.
    std::vector<int64_t> lateness;
    int waits = 0;
    int stopAfterSamples = -1;  // StopRequested() true from this sample on
    // Counts StopRequested() calls, one per sample taken.
    int samples = 0;
    // The time of day set forward or back by `wallStepMs` as wait number `wallStepAtWait` ends
    // (a manual set or a time correction), the monotonic clock untouched.
    int wallStepAtWait = -1;
    int64_t wallStepMs = 0;
    // The sum of the wall-clock steps applied so far; it moves WallMs() but never MonotonicUs().
    int64_t wallOffsetMs = 0;
    std::function<void()> onSleep;  // as a wait begins
    std::function<void()> onWake;   // as it ends

    int64_t MonotonicUs() override { return mono; }
    // Milliseconds since the run began are truncated, not rounded: 200,250 µs past monoStart gives
    // 200 ms, so a start of .123 prints as .323.
    int64_t WallMs() override { return kWallStartMs + wallOffsetMs + (mono - monoStart) / 1000; }
    // Jumps straight to the deadline plus any lateness for this wait, and moves the board's clock
    // by the same amount in seconds, so the simulated sensor converts for exactly the time the run
    // believes passed. It always returns true, so the run never sees a wait cut short.
    bool SleepUntil(int64_t deadline) override {
        if (onSleep) onSleep();
        const int64_t late = waits < int(lateness.size()) ? lateness[waits] : 0;
        ++waits;
        // The step is measured from the current time, not from the previous deadline. For example,
        // a 100 ms deadline with 3,000 µs of lateness leaves mono 103,000 µs past monoStart, which
        // is the 0.103 in the csv test.
        const int64_t step = deadline + late - mono;
        mono += step;
        board.Advance(step / 1e6);
        // The wall step lands after the board has advanced and before onWake, so the sample that
        // follows this wait already sees the new time of day. With wallStepAtWait 1, the row taken
        // after the second wait is the first one to be shifted.
        if (waits - 1 == wallStepAtWait) wallOffsetMs += wallStepMs;
        if (onWake) onWake();
        return true;
    }
    // The count is raised on every call, and the result is true only on the call whose count
    // equals stopAfterSamples. With the default of -1 it is never true; with 2, the run stops
    // after its second row.
    bool StopRequested() override { return ++samples == stopAfterSamples; }
};

// Turns parsed options into one canonical line, so each table row can check every parsed field
// with a single string comparison. Optional parts appear only when they are set.
QString Describe(const CliOptions& o) {
    // The array is indexed by int(o.command), so its order has to match the order of CliCommand's
    // values.
    static const char* names[] = {"help", "version", "scan", "read", "set", "log"};
    QString d = QString::fromLatin1(names[int(o.command)]);
    if (o.board) d += " board=" + *o.board;
    if (o.quiet) d += " quiet";
    if (o.command == CliCommand::Read || o.command == CliCommand::Set) {
        // Only read and set carry a single sensor; log prints its list further down instead.
        d += ' ' + AddressText(o.sensor.address) + ':' + SensorKindName(o.sensor.kind);
    }
    if (o.json) d += " json";
    for (const FieldSetting& s : o.settings) {
        // The printed value is whatever the parser stored, not the user's word. In the table,
        // mode=interrupt appears as mode=1 and faults=6 appears as faults=3.
        d += QStringLiteral(" %1=%2").arg(QLatin1String(CliFields()[s.field].name)).arg(s.value);
    }
    if (o.command == CliCommand::Log) {
        QStringList sensors;
        for (const SensorRef& s : o.sensors)
            sensors << AddressText(s.address) + ':' + SensorKindName(s.kind);
        d += ' ' + sensors.join(u',');
        d += QStringLiteral(" every=%1us").arg(o.intervalUs);
        if (o.durationUs) d += QStringLiteral(" for=%1us").arg(*o.durationUs);
        if (o.count) d += QStringLiteral(" count=%1").arg(*o.count);
        // An empty output prints as "to=" with nothing after it. The metrics-only row depends on
        // this to show that no row output was chosen.
        d += ' ' + QString(o.format == LogFormat::Csv ? "csv" : "classic") + " to=" + o.output;
        if (o.append) d += " append";
        d += QStringLiteral(" sync=%1us").arg(o.syncEveryUs);
        if (o.metrics) d += " metrics=" + *o.metrics;
        for (const MetricsLabel& l : o.labels) d += " label:" + l.name + '=' + l.value;
    }
    return d;
}

}  // namespace

// Each test builds its own simulated board through StartBoard. Files go in one temporary directory
// that lasts for the whole test case.
class CliTests : public QObject {
    Q_OBJECT

private:
    QTemporaryDir tmp;
    // Holds the simulated board and its transfer trace. cleanup() drops it after each test.
    std::unique_ptr<SimSession> session;

    // A fresh simulated board with `sim` settings, brought up as the program does; the
    // transfers are counted from after the bring-up.
    void StartBoard(const QByteArray& sim) {
        // The old session is destroyed before the new one is built, so two simulated sessions
        // never exist at the same time.
        session.reset();
        session = std::make_unique<SimSession>(sim);
        // RunUntilFatal gives std::nullopt when no fatal error ended the call. Any error code from
        // the bring-up therefore fails the test here.
        QCOMPARE(RunUntilFatal([] { BoardBringUp(); }), std::nullopt);
        // Drops the bring-up's transfers from the trace, so TransfersAfterBringUp() and the counts
        // in the tests start at the command under test.
        session->Trace().Skip();
    }

    // "222 72 1 1 1 -> 0 00": the requests since the bring-up, without their function's name.
    QStringList TransfersAfterBringUp() {
        QStringList out;
        // Each trace line starts with a 16-character prefix that is cut off here, leaving the
        // request and its reply.
        for (const QString& line : session->Transfers()) out << line.mid(16);
        return out;
    }

    CliOptions Parse(const QStringList& args) {
        const ParseResult r = ParseCommandLine(args);
        // A failed parse is only logged, and the test carries on with default options. Whatever
        // the test compares next then differs and shows the failure, with this warning giving the
        // reason.
        if (!r.options) qWarning() << r.error;
        return r.options.value_or(CliOptions{});
    }

    // Runs a log to a new file and returns its bytes.
    QByteArray LogToFile(const QStringList& args, TestLogClock& clock,
                         LogResult* result = nullptr) {
        // A random name gives every call a new file. An existing file without --append is refused
        // (see refusesToReplaceAnExistingLog), so reusing a name could make a later run fail.
        const QString path =
            tmp.filePath(QStringLiteral("log-%1").arg(QRandomGenerator::global()->generate()));
        // --output comes first and the caller's arguments follow, so a test can add any other log
        // option.
        CliOptions o = Parse(QStringList{"log", "--output", path} + args);
        LogOutput out;
        QString reason;
        // The failure is returned as bytes so that the caller's byte comparison prints the reason
        // instead of failing in silence.
        if (!out.Open(path, reason)) return "open failed: " + reason.toUtf8();
        const LogResult r = RunLog(o, out, clock);
        if (result) *result = r;
        return ReadFileBytes(path);
    }

private slots:
    void initTestCase() { QVERIFY(tmp.isValid()); }
    // Tests change the time zone and create sessions; putting both back after each test keeps one
    // test's zone from leaking into the next.
    void cleanup() {
        session.reset();
        SetTimeZone("UTC0");
    }

    void parsesGoodCommandLines_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("parsed");
        // --help wins even when the same command line also holds an unknown option.
        QTest::newRow("help anywhere") << QStringList{"log", "--bogus", "--help"} << "help";
        QTest::newRow("version") << QStringList{"--version"} << "version";
        QTest::newRow("scan, board option")
            << QStringList{"--board", "i2c:/dev/i2c-1", "scan"} << "scan board=i2c:/dev/i2c-1";
        QTest::newRow("read defaults to the RQ561 at 0x48")
            << QStringList{"read"} << "read 0x48:rq561";
        QTest::newRow("read 0x49 is an LM75")
            << QStringList{"read", "--address=0x49", "--json"} << "read 0x49:lm75 json";
        QTest::newRow("decimal address, device named")
            << QStringList{"read", "--device", "rq561", "--address", "73"} << "read 0x49:rq561";
        // The window's rule: an RQ561 at 0x48 only, an LM75 anywhere else unless named.
        QTest::newRow("any other address is an LM75")
            << QStringList{"read", "--address", "0x4c"} << "read 0x4c:lm75";
        // Naming --device overrides the address rule, so 0x48 can also be read as an LM75.
        QTest::newRow("an LM75 named at 0x48")
            << QStringList{"set", "--device", "lm75", "shutdown=on"} << "set 0x48:lm75 shutdown=0";
        QTest::newRow("lowest address")
            << QStringList{"read", "--address", "0x03"} << "read 0x03:lm75";
        QTest::newRow("highest address")
            << QStringList{"read", "--address", "0x77"} << "read 0x77:lm75";
        QTest::newRow("lowest address, decimal")
            << QStringList{"read", "--address", "3"} << "read 0x03:lm75";
        QTest::newRow("highest address, decimal")
            << QStringList{"read", "--address", "119"} << "read 0x77:lm75";
        QTest::newRow("setpoints at both ends of the sliders")
            << QStringList{"set", "tos=127", "thyst=-128"} << "set 0x48:rq561 tos=127 thyst=-128";
        // Each stored value is the position of the word in its field's list of choices. Here
        // interrupt gives 1, low gives 1, 6 faults gives 3 and on gives 0.
        QTest::newRow("set, values by list order")
            << QStringList{"set",          "tos=-20",  "mode=interrupt",
                           "polarity=low", "faults=6", "shutdown=on"}
            << "set 0x48:rq561 tos=-20 mode=1 polarity=1 faults=3 shutdown=0";
        QTest::newRow("log defaults")
            << QStringList{"log"} << "log 0x48:rq561 every=1000000us csv to=- sync=10000000us";
        // The units are converted to microseconds: 1.5s is 1,500,000 and 2h is 7,200,000,000.
        // "--sync-every 0" is accepted and kept as 0.
        QTest::newRow("log two sensors, units")
            << QStringList{"log",          "--address", "0x48,0x4c:lm75", "--interval", "1.5s",
                           "--duration",   "2h",        "--output",       "a.csv",      "--append",
                           "--sync-every", "0",         "--metrics",      "m.prom",     "--quiet"}
            << "log quiet 0x48:rq561,0x4c:lm75 every=1500000us for=7200000000us csv to=a.csv "
               "append sync=0us "
               "metrics=m.prom";
        QTest::newRow("log: addresses by the window's rule")
            << QStringList{"log", "--address", "0x48,0x4c"}
            << "log 0x48:rq561,0x4c:lm75 every=1000000us csv to=- sync=10000000us";
        // --device gives a kind to every address written without one, wherever the option stands
        // relative to --address. An address with its own ":lm75" keeps that kind.
        QTest::newRow("log: --device for every address not named after it, before or after")
            << QStringList{"log", "--address", "0x4c,0x4d:lm75,0x48", "--device", "rq561"}
            << "log 0x4c:rq561,0x4d:lm75,0x48:rq561 every=1000000us csv to=- sync=10000000us";
        // Label values are stored verbatim, including quotes and backslashes. The escaping for the
        // metrics format happens only when the file is written (see
        // writesMetricsForTheTextfileCollector).
        QTest::newRow("metrics only, labelled")
            << QStringList{"log",     "--metrics",        "m.prom", "--label", "board=chamber2",
                           "--label", "site=\"lab\" 2\\b"}
            << "log 0x48:rq561 every=1000000us csv to= sync=10000000us metrics=m.prom "
               "label:board=chamber2 label:site=\"lab\" 2\\b";
        QTest::newRow("metrics and the rows on standard output")
            << QStringList{"log", "--metrics", "m.prom", "--output", "-"}
            << "log 0x48:rq561 every=1000000us csv to=- sync=10000000us metrics=m.prom";
        QTest::newRow("classic, bare milliseconds")
            << QStringList{"log", "--format", "classic", "--interval", "250", "--count", "4"}
            << "log 0x48:rq561 every=250000us count=4 classic to=- sync=10000000us";
    }
    void parsesGoodCommandLines() {
        QFETCH(QStringList, args);
        QFETCH(QString, parsed);
        const ParseResult r = ParseCommandLine(args);
        QVERIFY2(r.options, qPrintable(r.error));
        QCOMPARE(Describe(*r.options), parsed);
    }

    // Each message must name what was wrong.
    void refusesBadArguments_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("named");
        QTest::newRow("no command") << QStringList{} << "no command";
        QTest::newRow("unknown command") << QStringList{"lgo"} << "'lgo'";
        QTest::newRow("option of another command") << QStringList{"scan", "--json"} << "'--json'";
        QTest::newRow("unknown option") << QStringList{"log", "--colour"} << "'--colour'";
        QTest::newRow("missing value") << QStringList{"read", "--address"} << "'--address'";
        QTest::newRow("address too high") << QStringList{"read", "--address", "0x78"} << "'0x78'";
        QTest::newRow("address too low") << QStringList{"read", "--address", "2"} << "'2'";
        QTest::newRow("address just below, hex")
            << QStringList{"read", "--address", "0x02"} << "'0x02'";
        QTest::newRow("address just above, decimal")
            << QStringList{"read", "--address", "120"} << "'120'";
        QTest::newRow("address not a number")
            << QStringList{"read", "--address", "0x4g"} << "'0x4g'";
        QTest::newRow("one bad address in a list")
            << QStringList{"log", "--address", "0x48,0x80"} << "'0x80'";
        // 72 in decimal is 0x48, so the list names the same address twice even though it is
        // written two different ways.
        QTest::newRow("address twice") << QStringList{"log", "--address", "0x48,72"} << "0x48";
        QTest::newRow("unknown device")
            << QStringList{"log", "--address", "0x48:tmp102"} << "'tmp102'";
        QTest::newRow("unknown field") << QStringList{"set", "hyst=3"} << "'hyst'";
        QTest::newRow("bad field value") << QStringList{"set", "mode=fast"} << "'fast'";
        // The fault count takes only values from its list of choices (1, 4 and 6 appear elsewhere
        // in this file), so 3 is refused even though it lies between them.
        QTest::newRow("fault queue of 3") << QStringList{"set", "faults=3"} << "'faults'";
        QTest::newRow("setpoint with a fraction") << QStringList{"set", "tos=80.5"} << "'80.5'";
        QTest::newRow("setpoint out of range") << QStringList{"set", "thyst=128"} << "-128 to 127";
        QTest::newRow("setpoint below the sliders") << QStringList{"set", "tos=-129"} << "'-129'";
        QTest::newRow("no field") << QStringList{"set"} << "FIELD=VALUE";
        QTest::newRow("one-shot on an LM75")
            << QStringList{"set", "--address", "0x49", "one-shot=on"} << "'one-shot'";
        QTest::newRow("SMBus alert at 0x4c, an LM75 unless named")
            << QStringList{"set", "--address", "0x4c", "smbus-alert=on"} << "LM75";
        QTest::newRow("one-shot on an LM75 named at 0x48")
            << QStringList{"set", "--device", "lm75", "one-shot=on"} << "'one-shot'";
        QTest::newRow("unknown --device") << QStringList{"log", "--device", "tmp75"} << "'tmp75'";
        QTest::newRow("a board no transport takes")
            << QStringList{"--board", "garbage", "scan"} << "'garbage'";
        QTest::newRow("a USB board with a bad id")
            << QStringList{"--board", "usb:12345:1", "scan"} << "12345";
        // 8784 h is 366 days of 24 hours.
        QTest::newRow("a duration beyond the longest names it")
            << QStringList{"log", "--duration", "100000h"} << "at most 8784h";
        QTest::newRow("unknown unit") << QStringList{"log", "--interval", "5d"} << "'5d'";
        QTest::newRow("bad number") << QStringList{"log", "--interval", "1..5s"} << "'1..5s'";
        QTest::newRow("zero interval") << QStringList{"log", "--interval", "0"} << "--interval";
        QTest::newRow("negative duration") << QStringList{"log", "--duration", "-1s"} << "'-1s'";
        QTest::newRow("count of zero") << QStringList{"log", "--count", "0"} << "'0'";
        QTest::newRow("duration and count")
            << QStringList{"log", "--count", "3", "--duration", "1s"} << "--duration";
        QTest::newRow("classic with two sensors")
            << QStringList{"log", "--format", "classic", "--address", "0x48,0x49"} << "classic";
        // 1min is 60,000 ms, which is more than the 32767 ms the classic format can hold.
        QTest::newRow("classic beyond 32767 ms")
            << QStringList{"log", "--format", "classic", "--interval", "1min"} << "--interval";
        QTest::newRow("unknown format") << QStringList{"log", "--format", "json"} << "'json'";
        QTest::newRow("append to standard output") << QStringList{"log", "--append"} << "--append";
        QTest::newRow("append with metrics only")
            << QStringList{"log", "--metrics", "m.prom", "--append"} << "--append";
        QTest::newRow("label without metrics")
            << QStringList{"log", "--label", "board=a"} << "--metrics";
        QTest::newRow("label name with a dash")
            << QStringList{"log", "--metrics", "m", "--label", "my-board=a"} << "'my-board=a'";
        QTest::newRow("label name starting with a digit")
            << QStringList{"log", "--metrics", "m", "--label", "2nd=a"} << "'2nd=a'";
        QTest::newRow("label without a value sign")
            << QStringList{"log", "--metrics", "m", "--label", "board"} << "'board'";
        QTest::newRow("reserved label name")
            << QStringList{"log", "--metrics", "m", "--label", "__name__=x"} << "'__name__'";
        QTest::newRow("a label the metrics have")
            << QStringList{"log", "--metrics", "m", "--label", "device=x"} << "'device'";
        QTest::newRow("label twice")
            << QStringList{"log", "--metrics", "m", "--label", "a=1", "--label", "a=2"} << "'a'";
        QTest::newRow("label with an empty value")
            << QStringList{"log", "--metrics", "m", "--label", "a="} << "'a='";
        QTest::newRow("stray argument") << QStringList{"scan", "0x48"} << "'0x48'";
    }
    void refusesBadArguments() {
        QFETCH(QStringList, args);
        QFETCH(QString, named);
        const ParseResult r = ParseCommandLine(args);
        QVERIFY(!r.options);
        QVERIFY2(r.error.contains(named), qPrintable(r.error));
    }

    // Every board text the board library takes is a good argument, so the cli never refuses a
    // board that RQ561_BOARD would reach.
    void takesEveryBoardTheLibraryTakes() {
        // These cover a bare transport, a USB id, the serial and port selectors, and an id
        // combined with a serial.
        for (const char* board : {"sim", "i2c:/dev/i2c-1", "usb", "usb:1209:0001", "usb,serial=D",
                                  "usb,port=2-1.3", "usb:1209:0001,serial=A1"}) {
            const ParseResult r =
                ParseCommandLine({QStringLiteral("--board"), QString::fromLatin1(board), "scan"});
            QVERIFY2(r.options.has_value(),
                     qPrintable(QString::fromLatin1(board) + ": " + r.error));
        }
    }

    void readsTimes_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("micros");  // -1: refused
        QTest::newRow("bare is ms") << "250" << 250'000LL;
        QTest::newRow("ms") << "100ms" << 100'000LL;
        QTest::newRow("s with fraction") << "1.5s" << 1'500'000LL;
        QTest::newRow("min") << "2min" << 120'000'000LL;
        QTest::newRow("h") << "0.5h" << 1'800'000'000LL;
        QTest::newRow("leading point") << ".25s" << 250'000LL;
        // The unit parser itself accepts zero; the "zero interval" row shows that --interval 0 is
        // refused later, by the command line.
        QTest::newRow("zero") << "0" << 0LL;
        QTest::newRow("unit alone") << "s" << -1LL;
        QTest::newRow("unknown unit") << "3d" << -1LL;
        QTest::newRow("blank inside") << "3 s" << -1LL;
        QTest::newRow("sign") << "+3s" << -1LL;
        QTest::newRow("exponent") << "1e3" << -1LL;
        QTest::newRow("comma decimal") << "1,5s" << -1LL;
        // 9000 h is beyond the 8784 h limit, so the parser refuses it instead of returning a huge
        // value.
        QTest::newRow("over a year") << "9000h" << -1LL;
    }
    void readsTimes() {
        QFETCH(QString, text);
        QFETCH(qint64, micros);
        QCOMPARE(ParseDurationUs(text).value_or(-1), micros);
    }

    // Wake-up times in ms after the start; the slot each sample takes and what was missed.
    void schedulesWithoutDrift_data() {
        QTest::addColumn<QList<int>>("wakes");
        QTest::addColumn<QList<int>>("takes");  // -1: nothing taken (past the end)
        QTest::addColumn<int>("missed");
        QTest::newRow("on time") << QList<int>{0, 1000, 2000} << QList<int>{0, 1, 2} << 0;
        QTest::newRow("a little late every time: no drift")
            << QList<int>{0, 1090, 2090, 3090} << QList<int>{0, 1, 2, 3} << 0;
        QTest::newRow("late by two and a half: taken at once, two missed")
            << QList<int>{0, 1000, 4500, 5000} << QList<int>{0, 1, 4, 5} << 2;
        QTest::newRow("past the 10 s end")
            << QList<int>{0, 9000, 12000} << QList<int>{0, 9, -1} << 8;
    }
    void schedulesWithoutDrift() {
        QFETCH(QList<int>, wakes);
        QFETCH(QList<int>, takes);
        QFETCH(int, missed);
        const int64_t start = 123'456'789;
        // The schedule has a 1 s interval and ends 10 s after the start. The start is an odd value
        // so that no result can depend on the times being round.
        SampleSchedule s(start, 1'000'000, start + 10'000'000);
        for (int i = 0; i < wakes.size(); ++i) {
            // The due time is read before Take(), so the check below compares it with this wake
            // and not with the next one.
            const int64_t due = s.NextDueUs();
            // Take() decides from the wake time alone. For example, a wake at 4,500 ms takes slot
            // 4 at once and counts slots 2 and 3 as missed instead of taking them late.
            const bool taken = s.Take(start + wakes[i] * 1000LL);
            QCOMPARE(taken, takes[i] >= 0);
            // After a take, the next deadline is the slot after the one taken, always on the
            // start's grid. This is why a wake 90 ms late every time still takes slots 1, 2 and 3
            // with no drift.
            if (taken) QCOMPARE(s.NextDueUs(), start + (takes[i] + 1) * 1'000'000LL);
            // A wake never comes before its due time, except the first, whose due time is the
            // start itself.
            QVERIFY(due <= start + wakes[i] * 1000LL || i == 0);
        }
        QCOMPARE(int(s.Missed()), missed);
    }

    void formatsCsvRows_data() {
        QTest::addColumn<QByteArray>("tz");
        QTest::addColumn<qint64>("elapsedUs");
        QTest::addColumn<double>("temperature");
        QTest::addColumn<QByteArray>("row");
        QTest::newRow("half-hour offset")
            << QByteArray("XYZ-5:30") << 0LL << 25.0625
            << QByteArray("2025-12-13T10:30:00.123+05:30,0.000,0x4c,lm75,25.0625,75,-10.5,1\n");
        // 61,234,567 µs rounds to 61.235 and 999,999 µs rounds up to 1.000, so elapsed_s is
        // rounded to three decimals, not truncated.
        QTest::newRow("west of UTC, below zero")
            << QByteArray("ABC+3") << 61'234'567LL << -0.0625
            << QByteArray("2025-12-13T02:00:00.123-03:00,61.235,0x4c,lm75,-0.0625,75,-10.5,1\n");
        QTest::newRow("UTC, below -100")
            << QByteArray("UTC0") << 999'999LL << -128.9375
            << QByteArray("2025-12-13T05:00:00.123+00:00,1.000,0x4c,lm75,-128.9375,75,-10.5,1\n");
    }
    void formatsCsvRows() {
        QFETCH(QByteArray, tz);
        QFETCH(qint64, elapsedUs);
        QFETCH(double, temperature);
        QFETCH(QByteArray, row);
        SetTimeZone(tz.constData());
        // A decimal comma in the user's locale must not reach the file.
        QLocale::setDefault(QLocale(QLocale::German));
        // The fields are wall time in ms, elapsed µs, address, device, temperature, THYST, TOS and
        // OS output. The expected rows show THYST -10.5 as "-10.5" and TOS 75 as "75".
        const QByteArray got =
            SensorCsvRow({kWallStartMs, elapsedUs, 0x4c, "lm75", temperature, 75, -10.5, true});
        // The locale is put back before the comparison, so a failing row does not leave German
        // formatting in place for later tests.
        QLocale::setDefault(QLocale::c());
        QCOMPARE(got, row);
    }

    void logsCsvByteForByte() {
        StartBoard("temp=25.0625,thyst=75,tos=80");
        SetTimeZone("XYZ-5:30");
        TestLogClock clock(session->Clock());
        // The first wait overshoots 3,000 µs and the second 250 µs. The second row therefore reads
        // 0.103, while the third, at 200,250 µs, still rounds to 0.200.
        clock.lateness = {3'000, 250};  // measured, not nominal, times in elapsed_s
        LogResult r;
        const QByteArray bytes =
            LogToFile({"--address", "0x48,0x49", "--interval", "100ms", "--count", "3"}, clock, &r);
        // The sensor at 0x49 reads 25 where the one at 0x48 reads 25.0625, because the simulated
        // LM75 keeps only half degrees.
        QCOMPARE(bytes,
                 QByteArray("time,elapsed_s,address,device,temperature_c,thyst_c,tos_c,os_output\n"
                            "2025-12-13T10:30:00.123+05:30,0.000,0x48,rq561,25.0625,75,80,0\n"
                            "2025-12-13T10:30:00.123+05:30,0.000,0x49,lm75,25,75,80,0\n"
                            "2025-12-13T10:30:00.226+05:30,0.103,0x48,rq561,25.0625,75,80,0\n"
                            "2025-12-13T10:30:00.226+05:30,0.103,0x49,lm75,25,75,80,0\n"
                            "2025-12-13T10:30:00.323+05:30,0.200,0x48,rq561,25.0625,75,80,0\n"
                            "2025-12-13T10:30:00.323+05:30,0.200,0x49,lm75,25,75,80,0\n"));
        QCOMPARE(r.exitCode, ExitOk);
        QCOMPARE(r.rows, 6u);
        QCOMPARE(r.missed, 0u);
        // The configuration of each sensor once, then three words per sensor per sample.
        const QStringList t = TransfersAfterBringUp();
        // 2 + 3 × 6 = 20: one configuration transfer for each of the two sensors, then three for
        // each of the six rows.
        QCOMPARE(t.size(), 2 + 3 * 6);
        QCOMPARE(t.mid(0, 5), (QStringList{"222 72 1 1 1 -> 0 00", "222 73 1 1 1 -> 0 00",
                                           "223 72 0 1 2 -> 0 19 10", "223 72 2 1 2 -> 0 4b 00",
                                           "223 72 3 1 2 -> 0 50 00"}));
        QCOMPARE(t.mid(5, 3), (QStringList{"223 73 0 1 2 -> 0 19 00", "223 73 2 1 2 -> 0 4b 00",
                                           "223 73 3 1 2 -> 0 50 00"}));
    }

    void logsClassicByteForByte() {
        StartBoard("temp=-0.0625,thyst=75,tos=80");
        TestLogClock clock(session->Clock());
        const QByteArray bytes =
            LogToFile({"--format", "classic", "--interval", "250", "--count", "3"}, clock);
        // At 250 ms intervals the classic time column reads 0, .25 and .5, and -0.0625 °C is
        // written as -.062, without a leading zero.
        QCOMPARE(bytes, QByteArray("\r\nRQ561 Log File,\r\n\r\nTime,Temp \xB0"
                                   "C,THYST \xB0"
                                   "C,TOS \xB0"
                                   "C\r\n"
                                   "0,-.062, 75, 80,\r\n"
                                   ".25,-.062, 75, 80,\r\n"
                                   ".5,-.062, 75, 80,\r\n"));
    }

    void lateSamplesAreCountedNotMadeUp() {
        StartBoard("temp=20");
        TestLogClock clock(session->Clock());
        // The first wait is on time and the second overshoots 2.5 s. The sample due at 2 s is
        // therefore taken at 4.5 s as slot 4, with slots 2 and 3 counted as missed.
        clock.lateness = {0, 2'500'000};
        LogResult r;
        const QByteArray bytes = LogToFile({"--interval", "1s", "--duration", "6s"}, clock, &r);
        QStringList elapsed;
        // The header line is skipped with mid(1). The empty string after the final line end is
        // skipped by the isEmpty() check.
        for (const QByteArray& line : bytes.split('\n').mid(1)) {
            if (!line.isEmpty()) elapsed << QString::fromLatin1(line.split(',').value(1));
        }
        // 4.500 is the measured time of the late sample; no rows are invented for 2 s or 3 s. Slot
        // 5 at 5.000 is the last slot before the 6 s end.
        QCOMPARE(elapsed, (QStringList{"0.000", "1.000", "4.500", "5.000"}));
        QCOMPARE(r.missed, 2u);
        QCOMPARE(r.rows, 4u);
        // The summary's time is 5.000 s, the elapsed time of the last row, not the 6 s that was
        // asked for.
        QCOMPARE(LogSummary(r), QStringLiteral("4 rows, 2 missed samples, 5.000 s"));
    }

    void summaryCountsInTheRightNumber() {
        const struct {
            uint64_t rows, missed;
            const char* text;
        } cases[] = {{1, 1, "1 row, 1 missed sample, 0.250 s"},
                     {0, 0, "0 rows, 0 missed samples, 0.250 s"},
                     {2, 1, "2 rows, 1 missed sample, 0.250 s"}};
        // Each case checks singular against plural for both rows and missed samples, including
        // zero, which takes the plural.
        for (const auto& c : cases) {
            LogResult r;
            r.rows = c.rows;
            r.missed = c.missed;
            r.durationUs = 250'000;
            QCOMPARE(LogSummary(r), QString::fromLatin1(c.text));
        }
    }

    void stopEndsAfterTheCurrentRow() {
        StartBoard("temp=20");
        TestLogClock clock(session->Clock());
        // StopRequested() turns true on its second call, so the run ends after writing its second
        // row.
        clock.stopAfterSamples = 2;
        LogResult r;
        const QByteArray bytes = LogToFile({"--interval", "1s"}, clock, &r);
        QCOMPARE(r.exitCode, ExitOk);
        QCOMPARE(r.rows, 2u);
        // Three line ends are the header and two rows. The endsWith check shows that the last row
        // was finished, not cut off.
        QCOMPARE(bytes.count('\n'), 3);
        QVERIFY(bytes.endsWith('\n'));
    }

    // The predicted OS column against the simulated sensor's own output at each sample, while
    // the temperature crosses the setpoints both ways. Each temperature is held for a whole
    // interval before the sample reads it; intervals are whole conversion cycles (40 ms).
    void alertColumnFollowsTheSensor_data() {
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<QString>("interval");
        QTest::newRow("comparator, 4 faults, 1 s") << QByteArray("0x10") << "1s";
        QTest::newRow("comparator, 4 faults, 120 ms: the queue spans samples")
            << QByteArray("0x10") << "120ms";
        QTest::newRow("comparator, 6 faults, 200 ms, active high") << QByteArray("0x1c") << "200ms";
        QTest::newRow("interrupt, 1 fault, 1 s") << QByteArray("0x02") << "1s";
        QTest::newRow("interrupt, 2 faults, 40 ms") << QByteArray("0x0a") << "40ms";
    }
    void alertColumnFollowsTheSensor() {
        QFETCH(QByteArray, config);
        QFETCH(QString, interval);
        // The values move above TOS (80) and below THYST (75) several times, with runs of equal
        // values so that fault queues longer than one can fill.
        const double temps[] = {70, 78, 85, 90, 90, 78, 74, 70, 70, 85, 85, 85, 74, 74};
        constexpr int samples = int(std::size(temps));
        // Each data row sets its own configuration word; THYST 75 and TOS 80 are the same in every
        // row.
        StartBoard("temp=70,thyst=75,tos=80,config=" + config);
        usbfn::SimBoard& sim = *usbfn::ActiveSimBoardForTest();
        // Reads the simulated sensor's own alert state at address 72 (0x48), the address of the
        // default log sensor, as the character the csv column would hold.
        auto simulated = [&sim] { return sim.Sensor(72)->alertActive ? '1' : '0'; };
        QByteArray expected;
        int sample = 0;
        // The first temperature is held for a whole second before the run, so the sensor's output
        // has settled before the first sample and the first expected character.
        sim.HoldTemperature(temps[0]);
        session->Clock().Advance(1.0);
        expected += simulated();
        TestLogClock clock(session->Clock());
        // As each wait begins, the next temperature goes in, so the sensor converts it for the
        // whole interval before the run reads it. No new value is set after the last sample.
        clock.onSleep = [&] {
            if (++sample < samples) sim.HoldTemperature(temps[sample]);
        };
        // The sensor's output is recorded as each wait ends, just before the run samples, so
        // expected gets one character per row.
        clock.onWake = [&] { expected += simulated(); };
        const QByteArray bytes =
            LogToFile({"--interval", interval, "--count", QString::number(samples)}, clock);
        QByteArray column;
        for (const QByteArray& line : bytes.split('\n').mid(1)) {
            // Field 7 of each row is os_output, the column the run predicts.
            if (!line.isEmpty()) column += line.split(',').value(7);
        }
        QCOMPARE(column, expected);
        // Both values must appear; otherwise a prediction that never changed could match without
        // testing anything.
        QVERIFY(column.contains('1') && column.contains('0'));
    }

    void commandsMakeExactTransfers() {
        StartBoard("temp=25.0625,thyst=75,tos=80,config=0x40");
        QCOMPARE(RunScan(), QByteArray("0x48 25.0625 rq561\n0x49 25 lm75\n"));
        QStringList scan = {"222 72 0 1 1 -> 0 19", "223 72 0 1 2 -> 0 19 10",
                            "222 73 0 1 1 -> 0 19", "223 73 0 1 2 -> 0 19 00"};
        // Addresses 74 through 79 get two probes each and answer neither, so the scan prints
        // nothing for them.
        for (int a = 74; a <= 79; ++a) {
            scan << QStringLiteral("222 %1 0 1 1 -> 0 ff").arg(a)
                 << QStringLiteral("222 %1 1 1 1 -> 0 ff").arg(a);
        }
        QCOMPARE(TransfersAfterBringUp(), scan);

        StartBoard("temp=25.0625,thyst=75,tos=80,config=0x40");
        // Each dump is preceded by a fresh board, so only this command's four register reads are
        // in the trace.
        const RegisterDump dump = ReadRegisters(0x48);
        QCOMPARE(TransfersAfterBringUp(),
                 (QStringList{"223 72 0 1 2 -> 0 19 10", "222 72 1 1 1 -> 0 40",
                              "223 72 2 1 2 -> 0 4b 00", "223 72 3 1 2 -> 0 50 00"}));
        QCOMPARE(
            RegisterDumpText({0x48, SensorKind::RQ561}, dump),
            QByteArray("0x48 rq561\n"
                       "0 Temperature   0x1910  25.0625 \xC2\xB0"
                       "C\n"
                       "1 Configuration 0x40    shutdown=off mode=comparator polarity=low faults=1 "
                       "one-shot=off smbus-alert=off\n"
                       "2 THYST         0x4b00  75 \xC2\xB0"
                       "C\n"
                       "3 TOS           0x5000  80 \xC2\xB0"
                       "C\n"));
        // The JSON's keys come in alphabetical order at each level, and every register carries its
        // pointer and its raw word next to the decoded value.
        QCOMPARE(
            RegisterDumpJson({0x49, SensorKind::LM75}, {0xF580, 0x12, 0x4B00, 0x0A80}),
            QByteArray(
                "{\"address\":\"0x49\",\"configuration\":{\"faults\":\"4\",\"mode\":\"interrupt\","
                "\"pointer\":1,\"polarity\":\"low\",\"raw\":\"0x12\",\"shutdown\":\"off\"},"
                "\"device\":\"lm75\",\"temperature\":{\"celsius\":-10.5,\"pointer\":0,\"raw\":"
                "\"0xf580\"},\"thyst\":{\"celsius\":75,\"pointer\":2,\"raw\":\"0x4b00\"},"
                "\"tos\":{\"celsius\":10.5,\"pointer\":3,\"raw\":\"0x0a80\"}}\n"));

        // Set: the slider's word write and high-byte read; the list's read, write, read. Bit 6
        // stays as read.
        StartBoard("temp=25.0625,thyst=75,tos=80,config=0x40");
        QByteArray printed;
        // One line is printed for each setting, in the order the settings were given; the settings
        // themselves come from the same parser the program uses.
        RunSet({0x48, SensorKind::RQ561},
               Parse({"set", "tos=-20", "mode=interrupt", "faults=4", "smbus-alert=on"}).settings,
               [&printed](const QByteArray& line) { printed += line; });
        // The printed values are the user's words, not the stored values, so mode=interrupt prints
        // as words here while Describe shows 1.
        QCOMPARE(printed, QByteArray("tos=-20\nmode=interrupt\nfaults=4\nsmbus-alert=on\n"));
        QCOMPARE(
            TransfersAfterBringUp(),
            (QStringList{"223 840 -5120 0 0 -> 0", "222 72 3 1 1 -> 0 ec", "222 72 1 1 1 -> 0 40",
                         "222 72 16897 0 0 -> 0", "222 72 1 1 1 -> 0 42", "222 72 1 1 1 -> 0 42",
                         "222 72 20993 0 0 -> 0", "222 72 1 1 1 -> 0 52", "222 72 1 1 1 -> 0 52",
                         "222 72 53761 0 0 -> 0", "222 72 1 1 1 -> 0 d2"}));
    }

    // Further sensors on the bus: one line per address that answers, in address order, each
    // with its own sensor's reading (an LM75 keeps half degrees); an address with no sensor
    // prints nothing.
    void scanFindsFurtherSensors_data() {
        QTest::addColumn<QByteArray>("sim");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("an LM75 and an RQ561 beside the two")
            << QByteArray("temp=25.0625,extra=0x4c:lm75+0x4d:rq561")
            << QByteArray("0x48 25.0625 rq561\n0x49 25 lm75\n0x4c 25 lm75\n0x4d 25.0625 lm75\n");
        QTest::newRow("first and last free address, no LM75 at 0x49")
            << QByteArray("temp=-10.5,lm75=off,extra=0x4a:rq561+0x4f:lm75")
            << QByteArray("0x48 -10.5 rq561\n0x4a -10.5 lm75\n0x4f -10.5 lm75\n");
        // -0.5 °C puts 255 in the temperature's high byte: the configuration register decides.
        QTest::newRow("high byte 255, found through the configuration")
            << QByteArray("temp=-0.5,extra=0x4b:lm75+0x4e:rq561")
            << QByteArray("0x48 -0.5 rq561\n0x49 -0.5 lm75\n0x4b -0.5 lm75\n0x4e -0.5 lm75\n");
        QTest::newRow("decimal addresses; the fixed word holds on every RQ561 only")
            << QByteArray("temp=20,temp_word=0xe6f0,extra=76:rq561+77:lm75")
            << QByteArray("0x48 -25.0625 rq561\n0x49 20 lm75\n0x4c -25.0625 lm75\n0x4d 20 lm75\n");
    }
    void scanFindsFurtherSensors() {
        QFETCH(QByteArray, sim);
        QFETCH(QByteArray, expected);
        StartBoard(sim);
        QCOMPARE(RunScan(), expected);
    }

    // A scan needs only the board's link: no RQ561 at 0x48 is no failure.
    void scanNeedsNoRQ561() {
        session.reset();
        session = std::make_unique<SimSession>("temp=30,rq561=off,extra=0x4e:rq561");
        QByteArray printed;
        QCOMPARE(RunUntilFatal([&] {
                     // Only the link is brought up, without the bring-up's check for the RQ561, so
                     // a board with no sensor at 0x48 can still be scanned.
                     BoardLinkUp();
                     printed = RunScan();
                 }),
                 std::nullopt);
        QCOMPARE(printed, QByteArray("0x49 30 lm75\n0x4e 30 lm75\n"));
        // The result is the first sensor in the list, in list order, that did not answer; when
        // every sensor answered it is std::nullopt.
        QCOMPARE(FirstSilentAddress({{0x49, SensorKind::LM75}, {0x48, SensorKind::RQ561}}),
                 std::optional<int32_t>(0x48));
        QCOMPARE(FirstSilentAddress({{0x4e, SensorKind::RQ561}}), std::nullopt);
    }

    // A setpoint word of all ones is what a sensor that stopped answering gives.
    void setpointWordsThatReadAsLost_data() {
        QTest::addColumn<int>("word");
        QTest::addColumn<bool>("lost");
        QTest::newRow("all ones") << 0xFFFF << true;
        QTest::newRow("-1 degree, as set writes it") << 0xFF00 << false;
        QTest::newRow("-0.5 degree of an LM75") << 0xFF80 << false;
        QTest::newRow("-128, the lowest slider value") << 0x8000 << false;
        QTest::newRow("all ones in the low byte only") << 0x00FF << false;
    }
    void setpointWordsThatReadAsLost() {
        QFETCH(int, word);
        QFETCH(bool, lost);
        QCOMPARE(SetpointReadsAsLost(uint16_t(word)), lost);
        // No value set takes gives such a word: every one it takes writes and reads back.
        for (int degrees = SetpointLowest; degrees <= SetpointHighest; ++degrees) {
            // Every value from SetpointLowest to SetpointHighest must give a word that reads as a
            // live sensor, so a successful set can never be mistaken for a lost one.
            int32_t w = 0;
            QVERIFY(SetpointWord(degrees, &w));
            QVERIFY(!SetpointReadsAsLost(uint16_t(w)));
        }
    }

    void failedTransferEndsLikeTheWindow() {
        // Unplugged after the bring-up's probes and the first sample.
        StartBoard("temp=20,fail_after=6");
        // The clock follows this test's session, so the run's waits advance the board on which the
        // transfers fail.
        TestLogClock clock(session->Clock());
        std::optional<int16_t> code;
        QString path = tmp.filePath("unplugged.csv");
        code = RunUntilFatal([&] {
            LogOutput out;
            QString reason;
            QVERIFY(out.Open(path, reason));
            // The communication failure ends the run through RunUntilFatal, so the return value of
            // RunLog is never reached or checked.
            RunLog(Parse({"log", "--output", path}), out, clock);
        });
        QCOMPARE(code, std::optional<int16_t>(ErrCommunications));
        // Only whole rows reach the file: the header and the one complete sample, with nothing
        // from the transfer that failed.
        QCOMPARE(ReadFileBytes(path).count('\n'), 2);  // the header and the one whole row
    }

    void writesMetricsForTheTextfileCollector() {
        const std::vector<SensorSample> samples = {
            {{0x48, SensorKind::RQ561}, 25.0625, 75, 80, false},
            {{0x4c, SensorKind::LM75}, -0.5, -10.5, 80, true}};
        // The third argument becomes the value of rq561_up, and the last is the time of the sample
        // in ms, written in seconds with three decimals: 1765602000123 gives 1765602000.123.
        const QByteArray text = PrometheusText(samples, {}, true, kWallStartMs);
        QVERIFY(text.startsWith("# HELP rq561_up "));
        QVERIFY(text.contains("# TYPE rq561_up gauge\nrq561_up 1\n"));
        QVERIFY(text.contains("\nrq561_last_sample_timestamp_seconds 1765602000.123\n"));
        QVERIFY(
            text.contains("# TYPE rq561_temperature_celsius gauge\n"
                          "rq561_temperature_celsius{address=\"0x48\",device=\"rq561\"} 25.0625\n"
                          "rq561_temperature_celsius{address=\"0x4c\",device=\"lm75\"} -0.5\n"));
        QVERIFY(text.contains("rq561_thyst_celsius{address=\"0x4c\",device=\"lm75\"} -10.5\n"));
        QVERIFY(text.contains("rq561_os_output{address=\"0x4c\",device=\"lm75\"} 1\n"));
        QVERIFY(text.endsWith('\n'));

        // Labels of the user's on every series, their values escaped as the format wants.
        const QByteArray labelled = PrometheusText(
            samples, {{"board", "chamber2"}, {"note", "a \"b\"\\c\nd"}}, false, std::nullopt);
        QVERIFY(
            labelled.contains("\nrq561_up{board=\"chamber2\",note=\"a \\\"b\\\"\\\\c\\nd\"} 0\n"));
        QVERIFY(labelled.contains(
            "\nrq561_tos_celsius{address=\"0x4c\",device=\"lm75\",board=\"chamber2\","
            "note=\"a \\\"b\\\"\\\\c\\nd\"} 80\n"));
        // With no sample time given, the timestamp series is left out entirely rather than written
        // with a made-up value.
        QVERIFY(!labelled.contains("rq561_last_sample_timestamp_seconds"));
    }

    // The gauges of a whole run read back from the file: each setpoint's own value, the time of
    // the sample, and rq561_up 0 once the run has failed.
    void logRunKeepsTheMetricsFile() {
        StartBoard("temp=25.0625,thyst=-10.5,tos=80.5,extra=0x4c:lm75");
        TestLogClock clock(session->Clock());
        const QString metrics = tmp.filePath("run.prom");
        LogToFile({"--address", "0x48,0x4c", "--interval", "1s", "--count", "3", "--metrics",
                   metrics, "--label", "board=chamber2"},
                  clock);
        // After three 1 s samples, the last sample was taken 2 s after the start, hence
        // 1765602002.123.
        QByteArray text = ReadFileBytes(metrics);
        for (const char* line :
             {"rq561_up{board=\"chamber2\"} 1\n",
              "rq561_last_sample_timestamp_seconds{board=\"chamber2\"} 1765602002.123\n",
              "rq561_tos_celsius{address=\"0x48\",device=\"rq561\",board=\"chamber2\"} 80.5\n",
              "rq561_thyst_celsius{address=\"0x48\",device=\"rq561\",board=\"chamber2\"} -10.5\n",
              "rq561_tos_celsius{address=\"0x4c\",device=\"lm75\",board=\"chamber2\"} 80.5\n",
              "rq561_thyst_celsius{address=\"0x4c\",device=\"lm75\",board=\"chamber2\"} -10.5\n",
              "rq561_temperature_celsius{address=\"0x48\",device=\"rq561\",board=\"chamber2\"} "
              "25.0625\n"}) {
            QVERIFY2(text.contains(line), line);
        }

        // This claim succeeds on the same path, which shows that the finished run no longer holds
        // the file.
        MetricsFile file;
        QString reason;
        QVERIFY2(file.Claim(metrics, reason), qPrintable(reason));
        QVERIFY(
            file.Publish({{{0x48, SensorKind::RQ561}, 30, 75, 80, false}}, kWallStartMs, reason));
        // A down publish sets rq561_up to 0 but keeps the temperatures and sample time of the last
        // Publish, without the run's labels, since this claim had none.
        QVERIFY(file.PublishDown(reason));
        text = ReadFileBytes(metrics);
        QVERIFY(text.contains("\nrq561_up 0\n"));
        QVERIFY(
            text.contains("\nrq561_temperature_celsius{address=\"0x48\",device=\"rq561\"} 30\n"));
        QVERIFY(text.contains("\nrq561_last_sample_timestamp_seconds 1765602000.123\n"));
    }

    // Each new file is renamed into place: a reader holding the old one keeps it whole, and
    // the path names a new file. Holds for root, whom no permission stops.
    void metricsFileIsReplacedByRename() {
        QTemporaryDir dir;
        const QString path = dir.filePath("rq561.prom");
        MetricsFile file;
        QString reason;
        QVERIFY(file.Claim(path, reason));
        const std::vector<SensorSample> first = {{{0x48, SensorKind::RQ561}, 20, 75, 80, false}};
        QVERIFY(file.Publish(first, kWallStartMs, reason));
        const QByteArray firstText = ReadFileBytes(path);
        // The reader opens the first file before the replacements, so it shows whether the old
        // contents stay whole.
        QFile reader(path);
        QVERIFY(reader.open(QIODevice::ReadOnly));
        struct stat before {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &before), 0);
        // Three publishes with temperatures 21, 22 and 23; the path should end up naming the last
        // of them.
        for (int i = 0; i < 3; ++i) {
            QVERIFY(file.Publish({{{0x48, SensorKind::RQ561}, 21.0 + i, 75, 80, false}},
                                 kWallStartMs + 1000 * i, reason));
        }
        struct stat after {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &after), 0);
        // A new inode means the path was renamed to a new file, not rewritten in place.
        QVERIFY(before.st_ino != after.st_ino);
        // The open handle still reads the first file's complete bytes after three replacements.
        QCOMPARE(reader.readAll(), firstText);
        QVERIFY(ReadFileBytes(path).contains("device=\"rq561\"} 23\n"));
        // No temporary file is left in the directory after the renames.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"rq561.prom"});
    }

    // Only a metrics file of this program is replaced, and only by the one logger holding it.
    void metricsFileIsTakenOnlyWhenItIsOurs() {
        QTemporaryDir dir;
        const QString log = dir.filePath("chamber.csv");
        WriteFileBytes(
            log, SensorCsvHeader() + "2025-12-13T05:00:00.123+00:00,0.000,0x48,rq561,20,75,80,0\n");
        const QByteArray logBytes = ReadFileBytes(log);
        QString reason;
        {
            MetricsFile other;
            // A file that is already there and is not a metrics file is refused, and the csv log
            // must keep its bytes.
            QVERIFY(!other.Claim(log, reason));
            QVERIFY2(reason.contains("not a metrics file"), qPrintable(reason));
        }
        QCOMPARE(ReadFileBytes(log), logBytes);
        QVERIFY(!MetricsPathProblem(log, log).isEmpty());
        // The two texts name the same file through "./", so the check has to compare files and not
        // just strings.
        QVERIFY(!MetricsPathProblem(dir.filePath("chamber.csv"), dir.path() + "/./chamber.csv")
                     .isEmpty());
        // A hard link has a different name but the same file, which a plain path comparison would
        // not catch.
        const QString hardLink = dir.filePath("link.csv");
        QCOMPARE(
            ::link(QFile::encodeName(log).constData(), QFile::encodeName(hardLink).constData()), 0);
        QVERIFY2(MetricsPathProblem(log, hardLink).contains("same file"),
                 qPrintable(MetricsPathProblem(log, hardLink)));
        QVERIFY(MetricsPathProblem(log, dir.filePath("rq561.prom")).isEmpty());
        // A log written to standard output cannot clash with any metrics path.
        QVERIFY(MetricsPathProblem("-", log).isEmpty());

        const QString metrics = dir.filePath("rq561.prom");
        MetricsFile first;
        QVERIFY(first.Claim(metrics, reason));
        QVERIFY(first.Publish({}, kWallStartMs, reason));
        {
            // While the first MetricsFile holds the path, any other claim is refused with a reason
            // naming the other logger.
            MetricsFile second;
            QVERIFY(!second.Claim(metrics, reason));
            QVERIFY2(reason.contains("another running logger"), qPrintable(reason));
        }
        // Still locked after the next replacement; free once the first logger is gone.
        QVERIFY(first.Publish({}, kWallStartMs + 1000, reason));
        {
            MetricsFile second;
            QVERIFY(!second.Claim(metrics, reason));
        }
        // Something else put at the path in the meantime is not replaced either.
        QVERIFY(QFile::remove(metrics));
        WriteFileBytes(metrics, "precious\n");
        // The file now at the path is not the first logger's own, so Publish fails and leaves it
        // as it was.
        QVERIFY(!first.Publish({}, kWallStartMs + 2000, reason));
        QCOMPARE(ReadFileBytes(metrics), QByteArray("precious\n"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files),
                 (QStringList{"chamber.csv", "link.csv", "rq561.prom"}));
    }

    void refusesToReplaceAnExistingLog() {
        QTemporaryDir dir;
        const QString csv = dir.filePath("old.csv");
        QFile f(csv);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("Time,Temp\n");
        f.close();
        // The arguments are the path, whether to append, and whether the format is csv. An
        // existing file without --append is always refused, whatever it holds.
        QVERIFY(OutputProblem(csv, false, true).contains("--append"));
        QVERIFY(OutputProblem(csv, true, true).contains("not a csv log"));
        QVERIFY(OutputProblem(csv, true, false).contains("not a classic log"));
        QVERIFY(OutputProblem(dir.filePath("new.csv"), false, true).isEmpty());
    }

    // --append adds only to a log of the format asked for, either way round.
    void appendsOnlyToTheSameFormat_data() {
        QTest::addColumn<QByteArray>("existing");
        QTest::addColumn<bool>("csv");
        QTest::addColumn<QString>("problem");  // empty: accepted
        const QByteArray csvLog =
            SensorCsvHeader() + "2025-12-13T05:00:00.123+00:00,0.000,0x48,rq561,20,75,80,0\n";
        const QByteArray classicLog = ClassicHeaderBlock() + ClassicDataLine("0", 1000, 20, 75, 80);
        QTest::newRow("csv onto csv") << csvLog << true << QString();
        QTest::newRow("classic onto classic") << classicLog << false << QString();
        QTest::newRow("classic onto csv") << csvLog << false << "not a classic log";
        QTest::newRow("csv onto classic") << classicLog << true << "not a csv log";
        QTest::newRow("classic onto other text")
            << QByteArray("Time,Temp\r\n") << false << "not a classic log";
    }
    void appendsOnlyToTheSameFormat() {
        QFETCH(QByteArray, existing);
        QFETCH(bool, csv);
        QFETCH(QString, problem);
        QTemporaryDir dir;
        const QString path = dir.filePath("log");
        WriteFileBytes(path, existing);
        // Only the check is run here, with append on; nothing is written to the file.
        const QString got = OutputProblem(path, true, csv);
        if (problem.isEmpty()) {
            QVERIFY2(got.isEmpty(), qPrintable(got));
        } else {
            QVERIFY2(got.contains(problem) && got.contains(path), qPrintable(got));
        }
    }

    // A log whose last row was cut off before its line end: the new rows start on a new line.
    void appendStartsOnANewLine_data() {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QByteArray>("existing");
        QTest::addColumn<QByteArray>("joint");  // the existing end and what follows it
        const QByteArray csvLog =
            SensorCsvHeader() + "2025-12-13T05:00:00.123+00:00,0.000,0x48,rq561,25";
        const QByteArray classicLog = ClassicHeaderBlock() + "0, 20, 75,";
        QTest::newRow("csv, cut in a row") << "csv" << csvLog << QByteArray(",rq561,25\n2025-");
        QTest::newRow("csv, whole") << "csv" << csvLog + "\n" << QByteArray(",rq561,25\n2025-");
        QTest::newRow("classic, cut in a line")
            << "classic" << classicLog << QByteArray(" 75,\r\n\r\nRQ561 Log File,");
        QTest::newRow("classic, cut between CR and LF")
            << "classic" << classicLog + "\r" << QByteArray(" 75,\r\n\r\nRQ561 Log File,");
    }
    void appendStartsOnANewLine() {
        QFETCH(QString, format);
        QFETCH(QByteArray, existing);
        QFETCH(QByteArray, joint);
        StartBoard("temp=20");
        const QString path = tmp.filePath("cut-" + QString::fromLatin1(QTest::currentDataTag()));
        WriteFileBytes(path, existing);
        // All four starting files, cut off or whole, are accepted for appending.
        QCOMPARE(OutputProblem(path, true, format == "csv"), QString());
        TestLogClock clock(session->Clock());
        LogOutput out;
        QString reason;
        QVERIFY(out.Open(path, reason));
        // The appended run writes its rows through the same LogOutput and RunLog path that a real
        // log uses.
        QCOMPARE(
            RunLog(Parse({"log", "--format", format, "--count", "1", "--append", "--output", path}),
                   out, clock)
                .exitCode,
            ExitOk);
        const QByteArray bytes = ReadFileBytes(path);
        QVERIFY2(bytes.contains(joint), bytes.constData());
        // A csv log keeps its single header, while each classic append begins with a new header
        // block, so a classic file then holds two.
        QCOMPARE(bytes.count(format == "csv" ? "time,elapsed_s" : "RQ561 Log File"),
                 format == "csv" ? 1 : 2);
    }

    // elapsed_s is the monotonic clock's: a step of the time of day moves only the time column.
    void elapsedIgnoresStepsOfTheTimeOfDay() {
        StartBoard("temp=20");
        SetTimeZone("UTC0");
        TestLogClock clock(session->Clock());
        // After the second wait the time of day goes back one hour, while the monotonic clock
        // keeps counting.
        clock.wallStepAtWait = 1;
        clock.wallStepMs = -3'600'000;
        const QByteArray bytes = LogToFile({"--interval", "1s", "--count", "4"}, clock);
        QStringList times;
        QStringList elapsed;
        for (const QByteArray& line : bytes.split('\n').mid(1)) {
            if (line.isEmpty()) continue;
            // Characters 11 to 22 of the ISO time are hh:mm:ss.zzz, which is enough to see the
            // one-hour step.
            times << QString::fromLatin1(line.split(',').value(0)).mid(11, 12);
            elapsed << QString::fromLatin1(line.split(',').value(1));
        }
        QCOMPARE(times,
                 (QStringList{"05:00:00.123", "05:00:01.123", "04:00:02.123", "04:00:03.123"}));
        QCOMPARE(elapsed, (QStringList{"0.000", "1.000", "2.000", "3.000"}));
    }

    // A write the file takes only in part (here the file size limit, as a full disk would):
    // the part is cut back, every earlier row stays whole, and the reason is named.
    void partWrittenRowIsCutBack() {
        StartBoard("temp=20");
        SetTimeZone("UTC0");
        TestLogClock clock(session->Clock());
        const QString path = tmp.filePath("short.csv");
        const QByteArray firstRow =
            SensorCsvRow({kWallStartMs, 0, 0x48, "rq561", 20, 75, 80, false});
        // The limit allows the header, one row and half of the next, so the second row's write is
        // cut off partway through.
        const rlim_t limit =
            rlim_t(SensorCsvHeader().size() + firstRow.size() + firstRow.size() / 2);
        LogOutput out;
        QString reason;
        QVERIFY(out.Open(path, reason));
        rlimit saved{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        // With SIGXFSZ ignored, a write beyond the size limit fails with an error ("File too
        // large") instead of the signal ending the test process.
        const auto previous = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        small.rlim_cur = limit;
        // The limit is lowered after Open and only for the run itself.
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        const LogResult r = RunLog(
            Parse({"log", "--interval", "1s", "--count", "3", "--output", path}), out, clock);
        // The old limit and signal handling are restored before any check, so a failing check
        // cannot leave the process limited.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previous);
        QCOMPARE(r.exitCode, ExitWrite);
        // The error names the file and the system's reason for the failed write.
        QVERIFY2(r.error.contains(path) && r.error.contains("File too large"), qPrintable(r.error));
        QCOMPARE(r.rows, 1u);
        // The half-written second row has been cut back, leaving the header and the one whole row.
        QCOMPARE(ReadFileBytes(path), SensorCsvHeader() + firstRow);
    }
};

// Runs the tests with a Qt core application only, with no windowing system.
QTEST_GUILESS_MAIN(CliTests)
#include "cli_tests.moc"
