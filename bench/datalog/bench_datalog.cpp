#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include "common/appstate.h"
#include "datalog/datalog.h"

// One log step as the timer runs it, against the bare cost of the file work it cannot avoid:
// open for appending, write a line of the same length, close.

namespace {

void BM_LogSample(benchmark::State& state) {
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
    for (auto _ : state) {
        LogSample();
    }
    if (!app.Logging) state.SkipWithError("the log step failed");
    ResetAppState();
}
BENCHMARK(BM_LogSample);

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
