// A long run of the real program in minutes: the window, its start-up and the logging button as
// the user meets them, and a test clock driving the timer handler tick by tick. Checks the log
// file line by line, the chart feed and the memory the run takes.
//
//   dayrun --seconds N [--start HH:MM:SS] [--max-growth-mib M] [--keep-log PATH]
//
// --seconds: simulated time after logging starts; --start: time of day at start-up (default
// 12:00:00); --max-growth-mib: fail when the peak resident memory grows by more than M MiB
// beyond the first simulated minute; --keep-log: write the log there instead of a temporary
// folder.
#include <QApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <QTemporaryDir>
#include <QTime>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "chart/stripchart.h"
#include "chartcore/chartstore.h"
#include "common/appstate.h"
#include "form/frmmain.h"
#include "logcheck.h"
#include "measure/measure.h"
#include "memory.h"
#include "simsession.h"

namespace {

// By default the run lasts 60 simulated seconds, starting at noon (12 × 3600 = 43200 s into the
// day), with no memory limit and a temporary log.
struct Options {
    double seconds = 60;
    double start = 12 * 3600;
    std::optional<double> maxGrowthMiB;
    QString keepLog;
};

// Each option takes the next argument as its value, and the trailing ++i skips that value. A
// missing value reads as an empty string and fails the option's check. An unknown argument or a
// bad value prints one message and gives nullopt, which main turns into exit code 2.
std::optional<Options> ParseOptions(const QStringList& args) {
    Options o;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString value = args.value(i + 1);
        bool ok = true;
        if (args[i] == QLatin1String("--seconds")) {
            o.seconds = value.toDouble(&ok);
            ok = ok && o.seconds > 0;
        } else if (args[i] == QLatin1String("--start")) {
            // --start 23:59:30 gives 86370 s; a text that does not parse as a time fails here.
            const QTime t = QTime::fromString(value, QStringLiteral("HH:mm:ss"));
            ok = t.isValid();
            o.start = t.msecsSinceStartOfDay() / 1000.0;
        } else if (args[i] == QLatin1String("--max-growth-mib")) {
            o.maxGrowthMiB = value.toDouble(&ok);
        } else if (args[i] == QLatin1String("--keep-log")) {
            o.keepLog = value;
            ok = !value.isEmpty();
        } else {
            ok = false;
        }
        if (!ok) {
            std::fprintf(stderr, "dayrun: bad argument %s %s\n", qPrintable(args[i]),
                         qPrintable(value));
            return std::nullopt;
        }
        ++i;
    }
    return o;
}

// Counts the failed checks: the run goes on after each one so that one report lists them all.
int failures = 0;

void Check(bool ok, const QString& what) {
    if (ok) return;
    ++failures;
    std::fprintf(stderr, "FAIL: %s\n", qPrintable(what));
}

// Memory readings come in KiB, so 2048 KiB prints as 2.0 MiB.
double MiB(long kib) { return static_cast<double>(kib) / 1024.0; }

}  // namespace

int main(int argc, char* argv[]) {
    // The offscreen platform lets the window be shown without a display, unless the caller has
    // already chosen a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::optional<Options> options = ParseOptions(QCoreApplication::arguments());
    if (!options) return 2;

    // The temporary folder and the log in it are deleted when dir goes out of scope at the end of
    // main; with --keep-log the file is written elsewhere and stays.
    QTemporaryDir dir;
    const QString logPath =
        options->keepLog.isEmpty() ? dir.filePath(QStringLiteral("day.csv")) : options->keepLog;
    // An earlier file at this path is removed first, so the one-section and line-count checks see
    // only this run.
    QFile::remove(logPath);

    QElapsedTimer wall;
    wall.start();

    // The default drifting room temperature, so the readings change through the day.
    SimSession::Options sessionOptions;
    sessionOptions.trace = false;
    sessionOptions.startOfDay = options->start;
    sessionOptions.fatalThrows = false;  // a fatal error ends the run as it ends the program
    SimSession run(sessionOptions);
    run.OnFatalMessage([](const QString& text) {
        std::fprintf(stderr, "FAIL: fatal error: %s\n", qPrintable(text));
    });
    run.ShowWindow();
    run.Load();
    // Reads channel 0 by default; the chart checks below also read channels 1 and 2.
    const auto chartPoints = [&run](int channel = 0) {
        return run.Form().Strip2->PointCount(channel);
    };
    // If the logging button did not turn logging on, the run ends at once with 1, as nothing else
    // can be checked.
    if (!run.StartLogging(logPath, QStringLiteral("250"))) {
        std::fprintf(stderr, "FAIL: logging did not start: %s\n",
                     qPrintable(run.LogMessages().join(u'|')));
        return 1;
    }

    // The timer's rule, kept here on the same clock readings, says how many refreshes and log
    // steps the run must have made.
    constexpr double refreshSpacing = 0.1;
    // The log step this harness expects for the interval text "250" given above.
    constexpr double logPeriod = 0.25;
    double lastRefresh = 0;
    double lastLog = 0;
    qsizetype expectedPoints = chartPoints();
    qsizetype expectedLines = 0;
    int midnights = 0;
    // Clock time, in ms, of the last new chart point; −1 before the first one.
    int64_t lastPointMs = -1;
    int64_t longestGapMs = 0;
    // Both stay −1 on runs shorter than a minute, and the growth check is then skipped.
    long rssAfterMinute = -1;
    long peakAfterMinute = -1;

    constexpr int64_t tickMs = 10;
    // --seconds 90 gives 9000 ticks of 10 ms; a leftover fraction of a tick is dropped.
    const int64_t ticks = static_cast<int64_t>(options->seconds * 1000.0) / tickMs;
    for (int64_t tick = 1; tick <= ticks; ++tick) {
        const float before = run.Clock().Now();
        run.Clock().Advance(SimSession::TickSeconds);
        const double t = run.Clock().Now();
        // The time of day goes backwards only when it wraps at midnight.
        if (t < before) ++midnights;
        // A refresh is counted when the clock is strictly more than 0.1 s past the last one, or
        // has wrapped.
        if (t > lastRefresh + refreshSpacing || t < lastRefresh) {
            ++expectedPoints;
            lastRefresh = t;
        }
        // The same rule applies to log steps: with lastLog at 10.0, a reading of exactly 10.25 is
        // not a step yet.
        if (t > lastLog + logPeriod || t < lastLog) {
            ++expectedLines;
            lastLog = t;
        }

        const qsizetype points = chartPoints();
        tmrMain_Timer();
        // Point counts are compared around the handler call, so only the ticks that added a point
        // time a gap.
        if (chartPoints() != points) {
            const int64_t nowMs = std::llround(run.Clock().Seconds() * 1000.0);
            if (lastPointMs >= 0) longestGapMs = std::max(longestGapMs, nowMs - lastPointMs);
            lastPointMs = nowMs;
        }
        // Once a simulated second the window gets its events, paints included.
        if (tick % 100 == 0) QCoreApplication::processEvents();
        // 360000 ticks of 10 ms make one simulated hour.
        if (tick % (3'600'000 / tickMs) == 0) {
            std::printf("after %2lld h: %lld chart points, %.1f MiB resident\n",
                        static_cast<long long>(tick / (3'600'000 / tickMs)),
                        static_cast<long long>(chartPoints()), MiB(CurrentRssKiB()));
            std::fflush(stdout);
        }
        // Tick 6000 ends the first simulated minute.
        if (tick == 60'000 / tickMs) {
            rssAfterMinute = CurrentRssKiB();
            peakAfterMinute = PeakRssKiB();
        }
        // Ends the loop early once logging is no longer on; the expected counts then cover only
        // the ticks that ran.
        if (!App().Logging) break;
    }
    Check(run.StopLogging(), QStringLiteral("the logging button did not stop logging"));
    const double wallSeconds = wall.elapsed() / 1000.0;
    // Taken before this harness reads the whole log back.
    const long peak = PeakRssKiB();

    Check(run.LogMessages().isEmpty(),
          QStringLiteral("the logger reported: ") + run.LogMessages().join(u'|'));

    const LogFile log = ParseLogFile(ReadFileBytes(logPath));
    Check(log.error.isEmpty(), QStringLiteral("log file: ") + log.error);
    Check(log.sections.size() == 1 && log.sections[0].hasHeader,
          QStringLiteral("log file: expected one header block, found %1 sections")
              .arg(log.sections.size()));
    // The file holds 4 header lines, then one data line per log step that the rule above
    // predicted.
    Check(log.lineCount == 4 + expectedLines,
          QStringLiteral("log file: %1 lines, expected 4 header lines + %2 data lines")
              .arg(log.lineCount)
              .arg(expectedLines));
    if (!log.sections.isEmpty()) {
        const LogSection& s = log.sections[0];
        // Checks that column 0 steps by logPeriod; an empty result means it passed.
        const QString times = CheckTimeColumn(s, 0, logPeriod);
        Check(times.isEmpty(), QStringLiteral("log file: ") + times);
        for (qsizetype i = 0; i < s.values.size(); ++i) {
            const auto& v = s.values[i];
            // Column 0 must stay within 0..50, and columns 1 and 2 must hold exactly 75 and 80;
            // only the first bad line is reported.
            if (v[0] < 0 || v[0] > 50 || v[1] != 75 || v[2] != 80) {
                Check(false, QStringLiteral("log file: data line %1 holds %2, %3, %4")
                                 .arg(i + 1)
                                 .arg(v[0])
                                 .arg(v[1])
                                 .arg(v[2]));
                break;
            }
        }
    }

    // The chart keeps a little over a day and then drops its oldest chunk at a time.
    constexpr qsizetype chartCapacity =
        chart::ChannelStore::DefaultMaxChunks * chart::ChannelStore::ChunkSamples;
    // Once more points were made than fit, each channel must hold at most the capacity and more
    // than one chunk less than it, because the store drops whole chunks.
    for (int channel = 0; channel < 3 && expectedPoints > chartCapacity; ++channel) {
        const qsizetype points = chartPoints(channel);
        Check(points > chartCapacity - qsizetype{chart::ChannelStore::ChunkSamples} &&
                  points <= chartCapacity,
              QStringLiteral("chart channel %1: %2 points, expected the last %3 of %4")
                  .arg(channel)
                  .arg(points)
                  .arg(chartCapacity)
                  .arg(expectedPoints));
    }
    // Below capacity, every counted refresh must still be on each channel.
    for (int channel = 0; channel < 3 && expectedPoints <= chartCapacity; ++channel) {
        Check(chartPoints(channel) == expectedPoints,
              QStringLiteral("chart channel %1: %2 points, expected %3")
                  .arg(channel)
                  .arg(chartPoints(channel))
                  .arg(expectedPoints));
    }
    // No two points may be more than 120 ms apart on the clock.
    Check(longestGapMs <= 120,
          QStringLiteral("chart: a gap of %1 ms between two points").arg(longestGapMs));
    // --start 23:59:00 with --seconds 60 gives 86340 + 60 = 86400, so one wrap is expected.
    const bool crossesMidnight = options->start + options->seconds >= 86400;
    Check(crossesMidnight == (midnights > 0),
          QStringLiteral("the clock passed midnight %1 times").arg(midnights));

    std::printf("simulated %.0f s from %s (%lld ticks, midnight passed %d times) in %.1f s wall\n",
                options->seconds,
                qPrintable(QTime::fromMSecsSinceStartOfDay(int(options->start * 1000))
                               .toString(QStringLiteral("HH:mm:ss"))),
                static_cast<long long>(ticks), midnights, wallSeconds);
    std::printf("log file: %lld lines = 4 header + %lld data lines (expected %lld)\n",
                static_cast<long long>(log.lineCount), static_cast<long long>(log.DataLines()),
                static_cast<long long>(expectedLines));
    std::printf("chart: %lld refreshes, %lld points kept per channel, longest gap %lld ms\n",
                static_cast<long long>(expectedPoints), static_cast<long long>(chartPoints()),
                static_cast<long long>(longestGapMs));
    if (rssAfterMinute >= 0) {
        std::printf(
            "memory: after the first minute %.1f MiB resident (peak %.1f MiB); "
            "peak of the whole run %.1f MiB\n",
            MiB(rssAfterMinute), MiB(peakAfterMinute), MiB(peak));
    } else {
        std::printf("memory: peak of the whole run %.1f MiB\n", MiB(peak));
    }
    // Growth is measured from the peak after the first minute, so whatever the first minute
    // reached is not counted.
    if (options->maxGrowthMiB && peakAfterMinute >= 0) {
        const double growth = MiB(peak - peakAfterMinute);
        Check(growth <= *options->maxGrowthMiB,
              QStringLiteral("memory: the peak grew by %1 MiB after the first minute, limit %2")
                  .arg(growth, 0, 'f', 1)
                  .arg(*options->maxGrowthMiB));
    }
    std::printf("%s\n", failures == 0 ? "PASS" : "FAIL");
    // The exit code is 0 only when no check failed.
    return failures == 0 ? 0 : 1;
}
