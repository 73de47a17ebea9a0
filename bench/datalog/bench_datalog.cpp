#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include "common/appstate.h"
#include "common/clock.h"
#include "datalog/datalog.h"

// One log step as the timer runs it, against the bare cost of the file work it cannot avoid:
// open for appending, write a line of the same length, close. The step brings the file to the
// disk at most every 10 s: BM_LogSampleUnsynced never gets there, BM_LogSampleSynced does at
// every line (its monotonic clock moves 10 s per reading). Their ratio is what one sync costs;
// at 250 ms one line in 40 pays it. The files live in the temporary folder (TMPDIR), which
// should be on a disk: on a RAM file system a sync costs nothing.

namespace {

double monotonicNow = 0.0;
double monotonicStep = 0.0;

void RunLogSamples(benchmark::State& state, double secondsPerReading) {
    QTemporaryDir dir;
    AppState& app = App();
    ResetAppState();
    app.LogFileName = dir.filePath(QStringLiteral("log.csv"));
    app.LogFileNumber = 1;
    app.LogIntervalMs = 250;
    app.SampleCount = QStringLiteral("0");
    app.Temperature = 25.0625f;
    app.THYSTValue = 75.0f;
    app.TOSValue = 80.0f;
    app.Logging = true;
    // The first line may sync (the logger was never started); the rest follow the clock.
    monotonicNow = 1e6;
    monotonicStep = secondsPerReading;
    SetClockForTest([] { return 36000.0f; }, {}, [] { return monotonicNow += monotonicStep; });
    LogSample();
    for (auto _ : state) {
        LogSample();
    }
    if (!app.Logging) state.SkipWithError("the log step failed");
    SetClockForTest({});
    ResetAppState();
}

void BM_LogSampleUnsynced(benchmark::State& state) { RunLogSamples(state, 0.0); }
BENCHMARK(BM_LogSampleUnsynced);

void BM_LogSampleSynced(benchmark::State& state) { RunLogSamples(state, 10.0); }
BENCHMARK(BM_LogSampleSynced);

void BM_BareAppendLine(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bare.csv"));
    const QByteArray line = QByteArrayLiteral("0, 25.062, 75, 80,\r\n");  // 20 bytes
    for (auto _ : state) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
            state.SkipWithError("cannot open the file");
            break;
        }
        benchmark::DoNotOptimize(file.write(line));
        file.close();
    }
}
BENCHMARK(BM_BareAppendLine);

}  // namespace

BENCHMARK_MAIN();
