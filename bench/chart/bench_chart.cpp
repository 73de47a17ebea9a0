// Strip chart costs: repaint with a day of history against Qt Charts on the same points, repaint
// at 10,000 against 864,000 points, append at 1,000 against 864,000 points, and stored bytes per
// sample. Run with QT_QPA_PLATFORM=offscreen (set here when unset); prints the ratios last.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QImage>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "chartcore/chartstore.h"
#include "widgets/stripchart.h"

#ifdef RQ561_HAVE_QTCHARTS
#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QValueAxis>
#endif

namespace {

constexpr int DayPoints = 864'000;  // 24 h at 10 points a second
constexpr double Start = 1'700'000'000.0;
constexpr QSize ChartSize(441, 385);

// The readings, the same for both charts: a swing of the temperature with sensor noise of up
// to one degree, and setpoints that step now and then. The swing and the steps scale with the
// run's length, so each history length draws the same picture and the repaint ratio shows what
// the length costs, not how much ink the picture takes. Busy: a full swing every 2,000 points,
// so at a day's length each pixel column spans the whole swing (the most ink).
struct Shape {
    int points;
    bool busy = false;
    auto operator<=>(const Shape&) const = default;
};

double Reading(const Shape& shape, int channel, int i) {
    const auto noise = static_cast<double>((static_cast<unsigned>(i) * 2654435761u) >> 28) / 16.0;
    const double period = shape.busy ? 2'000.0 : shape.points / 3.0;
    switch (channel) {
        case 0:
            return 25 + 10 * std::sin(i * 2 * M_PI / period) + noise;
        case 1:
            return 70 + 5 * (static_cast<int>(i / (period / 2)) % 2);
        default:
            return 80 + 5 * (static_cast<int>(i / (period / 3)) % 2);
    }
}

struct Fed {
    std::unique_ptr<StripChart> chart;
    double now = Start;
};

// A chart of the window's size holding shape.points per channel, 0.1 s apart.
std::unique_ptr<Fed> MakeChart(const Shape& shape) {
    auto fed = std::make_unique<Fed>();
    fed->chart = std::make_unique<StripChart>();
    fed->chart->resize(ChartSize);
    Fed* raw = fed.get();
    fed->chart->SetTimeSource([raw] { return raw->now; });
    fed->chart->SetScale(-55, 127);  // the window's scale
    for (int i = 0; i < shape.points; ++i) {
        for (int channel = 0; channel < StripChart::ChannelCount; ++channel) {
            fed->chart->AddValue(channel, Reading(shape, channel, i));
        }
        fed->now += 0.1;
    }
    fed->now -= 0.1;
    return fed;
}

// Charts live until the end of main, before the application goes.
std::map<Shape, std::unique_ptr<Fed>>& Charts() {
    static std::map<Shape, std::unique_ptr<Fed>> charts;
    return charts;
}

Fed& ChartWith(const Shape& shape) {
    auto& slot = Charts()[shape];
    if (!slot) slot = MakeChart(shape);
    return *slot;
}

void RepaintWholeRun(benchmark::State& state, const Shape& shape) {
    Fed& fed = ChartWith(shape);
    fed.chart->Zoom(1e12);
    QImage image(ChartSize, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        fed.chart->render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["shown_s"] = fed.chart->VisibleSpan();
}

void BM_StripChartRepaintWholeRun(benchmark::State& state) {
    RepaintWholeRun(state, {static_cast<int>(state.range(0))});
}
BENCHMARK(BM_StripChartRepaintWholeRun)->Arg(10'000)->Arg(DayPoints)->Unit(benchmark::kMillisecond);

// The first repaint after a zoom, when every column is summarised afresh: the span alternates
// between the whole run and a hair less, so no column is kept from the repaint before.
void BM_StripChartRepaintWholeRunAfterZoom(benchmark::State& state) {
    Fed& fed = ChartWith({static_cast<int>(state.range(0))});
    QImage image(ChartSize, QImage::Format_ARGB32_Premultiplied);
    bool whole = false;
    for (auto _ : state) {
        whole = !whole;
        fed.chart->Zoom(whole ? 1e12 : 0.999);
        fed.chart->render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_StripChartRepaintWholeRunAfterZoom)
    ->Arg(10'000)
    ->Arg(DayPoints)
    ->Unit(benchmark::kMillisecond);

void BM_StripChartRepaintWholeRunBusy(benchmark::State& state) {
    RepaintWholeRun(state, {static_cast<int>(state.range(0)), true});
}
BENCHMARK(BM_StripChartRepaintWholeRunBusy)
    ->Arg(10'000)
    ->Arg(DayPoints)
    ->Unit(benchmark::kMillisecond);

// After a tick: three new points, then the repaint, as the window does ten times a second.
void BM_StripChartTickAndRepaintWholeRun(benchmark::State& state) {
    const Shape shape{static_cast<int>(state.range(0))};
    Fed& fed = ChartWith(shape);
    fed.chart->Zoom(1e12);
    QImage image(ChartSize, QImage::Format_ARGB32_Premultiplied);
    int i = shape.points;
    for (auto _ : state) {
        fed.now += 0.1;
        for (int channel = 0; channel < StripChart::ChannelCount; ++channel) {
            fed.chart->AddValue(channel, Reading(shape, channel, i));
        }
        ++i;
        fed.chart->render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_StripChartTickAndRepaintWholeRun)
    ->Arg(10'000)
    ->Arg(DayPoints)
    ->Iterations(3000)
    ->Unit(benchmark::kMillisecond);

// The everyday view: the latest two minutes out of a day.
void BM_StripChartRepaintDefaultSpan(benchmark::State& state) {
    Fed& fed = ChartWith({static_cast<int>(state.range(0))});
    fed.chart->Zoom(1e-12);
    fed.chart->Zoom(StripChart::DefaultSpanSeconds / StripChart::MinSpanSeconds);
    QImage image(ChartSize, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        fed.chart->render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["shown_s"] = fed.chart->VisibleSpan();
}
BENCHMARK(BM_StripChartRepaintDefaultSpan)->Arg(DayPoints)->Unit(benchmark::kMillisecond);

// One sampling tick: a value on each channel. The chart is shown, as in the window, so each
// call also schedules a repaint; the event loop does not run, so no repaint happens here.
void BM_StripChartAppend(benchmark::State& state) {
    const Shape shape{static_cast<int>(state.range(0))};
    std::unique_ptr<Fed> fed = MakeChart(shape);
    fed->chart->show();
    int i = shape.points;
    for (auto _ : state) {
        fed->now += 0.1;
        for (int channel = 0; channel < StripChart::ChannelCount; ++channel) {
            fed->chart->AddValue(channel, Reading(shape, channel, i));
        }
        ++i;
    }
    state.counters["points_at_end"] = static_cast<double>(fed->chart->PointCount(0));
    fed.reset();
    QCoreApplication::processEvents();
}
// A fixed number of ticks so the history stays near its starting size while measured.
BENCHMARK(BM_StripChartAppend)->Arg(1'000)->Arg(DayPoints)->Iterations(200'000);

// Heap actually held by one channel's store for a day of points, per point.
void BM_StoreBytesPerSample(benchmark::State& state) {
    double perSample = 0;
    for (auto _ : state) {
        chart::ChannelStore store;
        for (int i = 0; i < DayPoints; ++i) {
            store.Append(static_cast<std::int64_t>(Start * 1000) + i * 100LL,
                         static_cast<float>(Reading({DayPoints}, 0, i)));
        }
        perSample =
            static_cast<double>(store.AllocatedBytes()) / static_cast<double>(store.Count());
    }
    state.counters["bytes_per_sample"] = perSample;
}
BENCHMARK(BM_StoreBytesPerSample)->Iterations(1)->Unit(benchmark::kMillisecond);

#ifdef RQ561_HAVE_QTCHARTS
struct QtChartsView {
    std::unique_ptr<QChartView> view;
};

std::map<int, std::unique_ptr<QtChartsView>>& QtViews() {
    static std::map<int, std::unique_ptr<QtChartsView>> views;
    return views;
}

// Three line series of the same points, axes on the same ranges, the same size.
QtChartsView& QtChartsWith(int points) {
    const Shape shape{points};
    auto& slot = QtViews()[points];
    if (slot) return *slot;
    slot = std::make_unique<QtChartsView>();
    auto* chart = new QChart;
    chart->legend()->hide();
    auto* timeAxis = new QValueAxis;
    auto* valueAxis = new QValueAxis;
    timeAxis->setRange(Start * 1000, (Start + (points - 1) * 0.1) * 1000);
    valueAxis->setRange(-55, 127);
    chart->addAxis(timeAxis, Qt::AlignBottom);
    chart->addAxis(valueAxis, Qt::AlignLeft);
    const QColor colours[] = {QColor(255, 0, 0), QColor(0, 128, 0), QColor(0, 0, 255)};
    for (int channel = 0; channel < StripChart::ChannelCount; ++channel) {
        QList<QPointF> data;
        data.reserve(points);
        for (int i = 0; i < points; ++i) {
            data.append(QPointF((Start + i * 0.1) * 1000, Reading(shape, channel, i)));
        }
        auto* series = new QLineSeries;
        series->setPen(QPen(colours[channel], 1));
        series->replace(data);
        chart->addSeries(series);
        series->attachAxis(timeAxis);
        series->attachAxis(valueAxis);
    }
    slot->view = std::make_unique<QChartView>(chart);
    slot->view->resize(ChartSize);
    slot->view->show();
    QImage warmUp(ChartSize, QImage::Format_ARGB32_Premultiplied);
    slot->view->QWidget::render(&warmUp);  // lays out and maps the points once, outside the timing
    return *slot;
}

void BM_QtChartsRepaint(benchmark::State& state) {
    QtChartsView& qt = QtChartsWith(static_cast<int>(state.range(0)));
    QImage image(ChartSize, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        qt.view->QWidget::render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_QtChartsRepaint)->Arg(DayPoints)->Iterations(3)->Unit(benchmark::kMillisecond);
#endif

// Keeps each run's CPU time per iteration in seconds so the ratios can be printed at the end.
// CPU time rather than wall time: the ratios should not depend on what else the machine runs.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}
    std::map<std::string, double> seconds;
    double bytesPerSample = 0;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const std::string name = run.benchmark_name();
            seconds[name] =
                run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            const auto it = run.counters.find("bytes_per_sample");
            if (it != run.counters.end() && run.run_type == Run::RT_Iteration) {
                bytesPerSample = it->second.value;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

void PrintRatio(const RatioReporter& r, const char* what, const std::string& slow,
                const std::string& fast, const char* limit) {
    // With --benchmark_repetitions, compare the medians.
    auto find = [&r](const std::string& name) {
        const auto median = r.seconds.find(name + "_median");
        return median != r.seconds.end() ? median : r.seconds.find(name);
    };
    const auto s = find(slow);
    const auto f = find(fast);
    if (s == r.seconds.end() || f == r.seconds.end() || f->second <= 0) return;
    std::printf("%-52s %10.3g  (%s)\n", what, s->second / f->second, limit);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const std::string day = "/" + std::to_string(DayPoints);
    std::printf("\n");
    PrintRatio(reporter, "Qt Charts / strip chart, repaint, 864,000 points",
               "BM_QtChartsRepaint" + day + "/iterations:3", "BM_StripChartRepaintWholeRun" + day,
               "want >= 50");
    PrintRatio(reporter, "strip chart repaint, 864,000 / 10,000 points",
               "BM_StripChartRepaintWholeRun" + day, "BM_StripChartRepaintWholeRun/10000",
               "want <= 1.5");
    PrintRatio(reporter, "  the same, first repaint after a zoom",
               "BM_StripChartRepaintWholeRunAfterZoom" + day,
               "BM_StripChartRepaintWholeRunAfterZoom/10000", "for information");
    PrintRatio(reporter, "  the same, busy picture", "BM_StripChartRepaintWholeRunBusy" + day,
               "BM_StripChartRepaintWholeRunBusy/10000", "for information");
    PrintRatio(reporter, "  the same, a tick's three points and the repaint",
               "BM_StripChartTickAndRepaintWholeRun" + day + "/iterations:3000",
               "BM_StripChartTickAndRepaintWholeRun/10000/iterations:3000", "for information");
    PrintRatio(reporter, "append, 864,000 / 1,000 points",
               "BM_StripChartAppend" + day + "/iterations:200000",
               "BM_StripChartAppend/1000/iterations:200000", "want <= 2");
    if (reporter.bytesPerSample > 0) {
        std::printf("%-52s %10.3g  (want <= 8)\n", "stored bytes per sample",
                    reporter.bytesPerSample);
    }

    Charts().clear();
#ifdef RQ561_HAVE_QTCHARTS
    QtViews().clear();
#endif
    benchmark::Shutdown();
    return 0;
}
