// Memory of a long rq561-cli log run: a simulated day at 100 ms (864000 samples of two sensors)
// on a test clock, against the simulated board; peak RSS after the first hour and after the
// whole day. Usage: cli_memory [HOURS] (default 24).
#include <sys/resource.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

#include "board/usbstuff.h"
#include "cli/args.h"
#include "cli/logoutput.h"
#include "cli/logrun.h"
#include "common/clock.h"
#include "usbfunctions/sim/simboard.h"

namespace {

long PeakRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Moves only when the run waits; the simulated board's time moves with it.
struct DayClock final : LogClock {
    int64_t mono = 0;
    int64_t samples = 0;
    int64_t hourMark = 0;
    long rssAfterHour = 0;
    int64_t MonotonicUs() override { return mono; }
    int64_t WallMs() override { return 1765602000000 + mono / 1000; }
    bool SleepUntil(int64_t deadline) override {
        usbfn::AdvanceSimClockForTest(deadline - mono);
        mono = deadline;
        if (++samples == hourMark) rssAfterHour = PeakRssKb();
        return true;
    }
    bool StopRequested() override { return false; }
};

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const double hours = argc > 1 ? std::atof(argv[1]) : 24.0;
    qputenv("RQ561_BOARD", "sim");
    qputenv("RQ561_SIM", "");
    usbfn::UseManualSimClockForTest();
    float timeOfDay = 36000.0f;
    SetClockForTest([&timeOfDay] { return timeOfDay; }, [&timeOfDay] { timeOfDay += 0.01f; });
    BoardBringUp();

    // On a memory file system where there is one: the day's syncs would otherwise measure the
    // disk, not the logger.
    QTemporaryDir dir(QDir("/dev/shm").exists() ? QStringLiteral("/dev/shm/cli_memory-XXXXXX")
                                                : QDir::tempPath() + "/cli_memory-XXXXXX");
    const QString path = dir.filePath("day.csv");
    const ParseResult parsed = ParseCommandLine(
        {"log", "--address", "0x48,0x49", "--interval", "100ms", "--duration",
         QStringLiteral("%1h").arg(hours), "--output", path, "--metrics", dir.filePath("m.prom")});
    LogOutput output;
    QString reason;
    if (!parsed.options || !output.Open(path, reason)) {
        std::fprintf(stderr, "cannot start: %s\n", qPrintable(parsed.error + reason));
        return 1;
    }
    DayClock clock;
    clock.hourMark = 36'000;
    const long before = PeakRssKb();
    QElapsedTimer wall;
    wall.start();
    const LogResult result = RunLog(*parsed.options, output, clock);
    const long after = PeakRssKb();
    std::printf("%.1f h at 100 ms: %llu rows, %llu missed, %.1f s of real time\n", hours,
                static_cast<unsigned long long>(result.rows),
                static_cast<unsigned long long>(result.missed), wall.elapsed() / 1000.0);
    std::printf(
        "peak RSS: %ld kB before, %ld kB after 1 h, %ld kB after %.1f h (%+.2f %%)\n", before,
        clock.rssAfterHour, after, hours,
        clock.rssAfterHour > 0 ? 100.0 * (after - clock.rssAfterHour) / clock.rssAfterHour : 0.0);
    return result.exitCode;
}
