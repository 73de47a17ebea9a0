// Reading back a day's log (864,000 lines, 100 ms apart) in the classic format and as a data
// CSV, against a plain line reader of the same file: std::getline into a string, line by line.
// The files are written to the temporary folder first. Prints the ratios last. Also the whole
// "Open log...": reading, the viewer's chart filled and painted once. With --gui-hold=MB instead:
// the longest stand-still of the event loop while a log of that size is opened.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "chart/logviewer.h"
#include "chart/stripchart.h"
#include "logformat/datacsv.h"
#include "logformat/logreader.h"
#include "logformat/sensorcsv.h"
#include "support/ratioreporter.h"

namespace {

constexpr int DayLines = 864'000;
constexpr std::int64_t Start = 1'700'000'000'000;

// A noisy swing around room temperature on the sensor's grid, as the logger rounds it.
float Temperature(int i) {
    const int noise = static_cast<int>((static_cast<unsigned>(i) * 2654435761u) >> 30);
    return static_cast<float>(std::round((25 + 10 * std::sin(i * 1e-4)) * 16 + noise) / 16);
}

// The classic logger's text of a number: a blank or minus, no leading zero, shortest form.
std::string Classic(double value, bool blank) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", std::fabs(value));
    std::string s = text;
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    if (s.rfind("0.", 0) == 0) s.erase(0, 1);
    if (s.empty()) s = "0";
    return (value < 0 ? "-" : (blank ? " " : "")) + s;
}

std::string Path(const char* name) {
    return (std::filesystem::temp_directory_path() /
            (std::string("rq561_logread_bench_") + std::to_string(getpid()) + name))
        .string();
}

const std::string& ClassicFile() {
    static const std::string path = [] {
        const std::string p = Path(".classic.csv");
        std::ofstream out(p, std::ios::binary);
        out << "\r\nRQ561 Log File,\r\n\r\nTime,Temp \xb0"
               "C,THYST \xb0"
               "C,TOS \xb0"
               "C\r\n";
        for (int i = 0; i < DayLines; ++i) {
            out << Classic(i * 0.1, false) << ',' << Classic(Temperature(i), true)
                << ", 75, 80,\r\n";
        }
        return p;
    }();
    return path;
}

const std::string& CsvFile() {
    static const std::string path = [] {
        const std::string p = Path(".data.csv");
        std::ofstream out(p, std::ios::binary);
        out << logformat::DataCsvHeader();
        for (int i = 0; i < DayLines; ++i) {
            out << logformat::DataCsvRow({Start + i * 100LL, Temperature(i), 75, 80});
        }
        return p;
    }();
    return path;
}

// The logger's csv log of one sensor, as `rq561-cli log` writes it.
const std::string& SensorCsvFile() {
    static const std::string path = [] {
        const std::string p = Path(".sensor.csv");
        std::ofstream out(p, std::ios::binary);
        out << SensorCsvHeader().toStdString();
        for (int i = 0; i < DayLines; ++i) {
            out << SensorCsvRow({Start + i * 100LL, i * 100'000LL, 0x48, "rq561", Temperature(i),
                                 75, 80, false})
                       .toStdString();
        }
        return p;
    }();
    return path;
}

void PlainLineReader(benchmark::State& state, const std::string& path) {
    for (auto _ : state) {
        std::ifstream in(path, std::ios::binary);
        std::string line;
        std::size_t lines = 0;
        std::size_t bytes = 0;
        while (std::getline(in, line)) {
            ++lines;
            bytes += line.size();
        }
        benchmark::DoNotOptimize(bytes);
        state.counters["lines"] = static_cast<double>(lines);
    }
}

void Parse(benchmark::State& state, const std::string& path) {
    std::size_t rows = 0;
    for (auto _ : state) {
        const logformat::LogReadResult result = logformat::ReadLogFile(path);
        if (!result.ok) {
            state.SkipWithError(result.error.c_str());
            return;
        }
        rows = result.content.runs.at(0).rows.size();
        benchmark::DoNotOptimize(result.content.runs.data());
    }
    state.counters["rows"] = static_cast<double>(rows);
}

void BM_PlainLineReaderClassic(benchmark::State& state) { PlainLineReader(state, ClassicFile()); }
void BM_ReadClassicLog(benchmark::State& state) { Parse(state, ClassicFile()); }
void BM_PlainLineReaderCsv(benchmark::State& state) { PlainLineReader(state, CsvFile()); }
void BM_ReadDataCsv(benchmark::State& state) { Parse(state, CsvFile()); }
void BM_PlainLineReaderSensorCsv(benchmark::State& state) {
    PlainLineReader(state, SensorCsvFile());
}
void BM_ReadSensorCsv(benchmark::State& state) { Parse(state, SensorCsvFile()); }
// What the user waits for: the file read, the viewer made, and its first picture.
void BM_OpenClassicLogInViewer(benchmark::State& state) {
    const QString path = QString::fromStdString(ClassicFile());
    for (auto _ : state) {
        QString error;
        std::unique_ptr<LogViewer> viewer(OpenLogViewer(path, nullptr, error));
        if (!viewer) {
            state.SkipWithError(error.toStdString().c_str());
            return;
        }
        viewer->resize(1280, 720);
        QImage image(viewer->size(), QImage::Format_ARGB32_Premultiplied);
        viewer->render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}

BENCHMARK(BM_PlainLineReaderClassic)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadClassicLog)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainLineReaderCsv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadDataCsv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainLineReaderSensorCsv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadSensorCsv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenClassicLogInViewer)->Unit(benchmark::kMillisecond);

// The longest time the event loop stands still while "Open log..." opens a classic log of about
// `megabytes` MB and shows it, with the read on a thread of its own (LoadLogViewer) and, for
// reference, read and filled while the window waits (OpenLogViewer).
void MeasureGuiHold(int megabytes) {
    const std::string path = Path(".hold.csv");
    {
        std::ofstream out(path, std::ios::binary);
        out << "\r\nRQ561 Log File,\r\n\r\nTime,Temp \xb0"
               "C,THYST \xb0"
               "C,TOS \xb0"
               "C\r\n";
        for (int i = 0; static_cast<long long>(out.tellp()) < megabytes * 1'000'000LL; ++i) {
            out << Classic(i * 0.1, false) << ',' << Classic(Temperature(i), true)
                << ", 75, 80,\r\n";
        }
    }
    const QString name = QString::fromStdString(path);
    for (const bool background : {true, false}) {
        QWidget window;
        window.resize(400, 300);
        window.show();
        QElapsedTimer clock;
        qint64 last = 0;
        qint64 longest = 0;
        QTimer beat;
        beat.setInterval(1);
        QObject::connect(&beat, &QTimer::timeout, [&] {
            longest = std::max(longest, clock.elapsed() - last);
            last = clock.elapsed();
        });
        clock.start();
        beat.start();
        QString error;
        std::unique_ptr<LogViewer> viewer(background ? LoadLogViewer(name, &window, error)
                                                     : OpenLogViewer(name, &window, error));
        if (!viewer) {
            std::printf("%s\n", qPrintable(error));
            break;
        }
        const qint64 loaded = clock.elapsed();
        viewer->show();
        QElapsedTimer wait;
        wait.start();
        while (wait.elapsed() < 1000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        longest = std::max(longest, clock.elapsed() - last);
        std::printf("%-44s %6lld ms longest hold, %6lld ms to open, %lld readings\n",
                    background ? "Open log..., read in the background" : "the same read at once",
                    static_cast<long long>(longest), static_cast<long long>(loaded),
                    static_cast<long long>(viewer->Chart()->PointCount(0)));
    }
    std::remove(path.c_str());
}

void PrintRatio(const RatioReporter& r, const char* what, const std::string& slow,
                const std::string& fast) {
    const auto seconds = r.Seconds(slow);
    const auto ratio = r.Ratio(slow, fast);
    if (!seconds || !ratio) return;
    std::printf("%-44s %6.3f s  %6.2f x the line reader  (want <= 1.3 x)\n", what, *seconds,
                *ratio);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--gui-hold=", 11) == 0) {
            MeasureGuiHold(std::atoi(argv[i] + 11));
            return 0;
        }
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    PrintRatio(reporter, "classic log, 864,000 lines", "BM_ReadClassicLog",
               "BM_PlainLineReaderClassic");
    PrintRatio(reporter, "data CSV, 864,000 lines", "BM_ReadDataCsv", "BM_PlainLineReaderCsv");
    PrintRatio(reporter, "sensor csv, 864,000 lines", "BM_ReadSensorCsv",
               "BM_PlainLineReaderSensorCsv");
    if (const auto open = reporter.Seconds("BM_OpenClassicLogInViewer")) {
        std::printf("%-44s %6.3f s  (want < 2 s)\n", "Open log... of the classic log, shown",
                    *open);
    }
    std::remove(Path(".classic.csv").c_str());
    std::remove(Path(".data.csv").c_str());
    std::remove(Path(".sensor.csv").c_str());
    benchmark::Shutdown();
    return 0;
}
