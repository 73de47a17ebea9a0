// Strip chart costs: repaint with a day of history against Qt Charts on the same points (at the
// window's size and at 1920 x 1080, from the column cache and first after a zoom), repaint at
// 10,000 against 864,000 points, append at 1,000 against 864,000 points, a cursor move at 1920 x
// 1080, statistics, fit and a pan step at 1 min, 1 h and 24 h of data, and stored bytes per sample;
// eight sensors' temperatures of a day each at 1920 x 1080 against Qt Charts, and their stores.
// Run with QT_QPA_PLATFORM=offscreen (set here when unset); prints the ratios last.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "chart/stripchart.h"
#include "chartcore/chartstore.h"
#include "support/ratioreporter.h"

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
constexpr QSize FullHd(1920, 1080);

// The readings, the same for both charts: a swing of the temperature with sensor noise of up
// to one degree, and setpoints that step now and then. The swing and the steps scale with the
// run's length, so each history length draws the same picture and the repaint ratio shows what
// the length costs, not how much ink the picture takes. Busy: a full swing every 2,000 points,
// so at a day's length each pixel column spans the whole swing (the most ink).
struct Shape {
    int points;
    bool busy = false;
    QSize size = ChartSize;
    bool operator<(const Shape& o) const {
        return std::make_tuple(points, busy, size.width(), size.height()) <
               std::make_tuple(o.points, o.busy, o.size.width(), o.size.height());
    }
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

// An empty chart of the given size on the fed clock, with the window's scale.
std::unique_ptr<Fed> EmptyChart(QSize size) {
    auto fed = std::make_unique<Fed>();
    fed->chart = std::make_unique<StripChart>();
    fed->chart->resize(size);
    Fed* raw = fed.get();
    fed->chart->SetTimeSource([raw] { return raw->now; });
    fed->chart->SetScale(-55, 127);
    return fed;
}

// A chart holding shape.points per channel, 0.1 s apart.
std::unique_ptr<Fed> MakeChart(const Shape& shape) {
    auto fed = EmptyChart(shape.size);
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

// Eight sensors' temperatures on one chart, as the window shows them beside its own: the own
// temperature on channel 0 (no setpoints fed, so both charts draw the same eight lines) and seven
// beside it, each the same swing a little apart with noise of its own.
constexpr int EightSensors = 8;

double SensorReading(const Shape& shape, int sensor, int i) {
    const auto noise =
        static_cast<double>((static_cast<unsigned>(i + 7919 * sensor) * 2654435761u) >> 28) / 16.0;
    return 25 + 10 * std::sin(i * 2 * M_PI / (shape.points / 3.0)) + 0.75 * sensor + noise;
}

std::unique_ptr<Fed> MakeEightSensorChart(int points) {
    const Shape shape{points, false, FullHd};
    auto fed = EmptyChart(FullHd);
    QStringList names;
    for (int k = 1; k < EightSensors; ++k)
        names << QStringLiteral("0x%1 LM75").arg(0x48 + k, 0, 16);
    fed->chart->SetExtraSensors(names);
    for (int i = 0; i < points; ++i) {
        fed->chart->AddValue(0, SensorReading(shape, 0, i));
        for (int k = 1; k < EightSensors; ++k) {
            fed->chart->AddExtraValue(k - 1, SensorReading(shape, k, i));
        }
        fed->now += 0.1;
    }
    fed->now -= 0.1;
    return fed;
}

// Kept until the end of main, as Charts().
std::map<int, std::unique_ptr<Fed>>& EightSensorCharts() {
    static std::map<int, std::unique_ptr<Fed>> charts;
    return charts;
}

Fed& EightSensorChart(int points) {
    auto& slot = EightSensorCharts()[points];
    if (!slot) slot = MakeEightSensorChart(points);
    return *slot;
}

// Repaints the widget into an image of the given size, once per iteration.
void RenderEach(benchmark::State& state, QWidget& widget, QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        widget.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}

void RepaintWholeRun(benchmark::State& state, const Shape& shape) {
    Fed& fed = ChartWith(shape);
    fed.chart->Zoom(1e12);
    RenderEach(state, *fed.chart, shape.size);
    state.counters["shown_s"] = fed.chart->VisibleSpan();
}

// The first repaint after a zoom, when every column is summarised afresh: the span alternates
// between the whole run and a hair less, so no column is kept from the repaint before.
void RepaintAfterZoom(benchmark::State& state, const Shape& shape) {
    Fed& fed = ChartWith(shape);
    QImage image(shape.size, QImage::Format_ARGB32_Premultiplied);
    bool whole = false;
    for (auto _ : state) {
        whole = !whole;
        fed.chart->Zoom(whole ? 1e12 : 0.999);
        fed.chart->render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}

// The chart shown for the length of a benchmark whose repaints the event loop delivers, as on
// screen; hidden again after it.
class Shown {
public:
    explicit Shown(QWidget& widget) : widget_(widget) {
        widget_.show();
        QCoreApplication::processEvents();
    }
    ~Shown() {
        widget_.hide();
        QCoreApplication::processEvents();
    }
    Shown(const Shown&) = delete;
    Shown& operator=(const Shown&) = delete;

private:
    QWidget& widget_;
};

void BM_StripChartRepaintWholeRun(benchmark::State& state) {
    RepaintWholeRun(state, {static_cast<int>(state.range(0))});
}
BENCHMARK(BM_StripChartRepaintWholeRun)->Arg(10'000)->Arg(DayPoints)->Unit(benchmark::kMillisecond);

void BM_StripChartRepaintWholeRunAfterZoom(benchmark::State& state) {
    RepaintAfterZoom(state, {static_cast<int>(state.range(0))});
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
    RenderEach(state, *fed.chart, ChartSize);
    state.counters["shown_s"] = fed.chart->VisibleSpan();
}
BENCHMARK(BM_StripChartRepaintDefaultSpan)->Arg(DayPoints)->Unit(benchmark::kMillisecond);

// One sampling tick: a value on each channel. The chart is shown, as in the window, so each
// call also schedules a repaint; the event loop does not run, so no repaint happens here. The
// history is put back to its size whenever the ticks have grown it by a tenth (or by 100 ticks),
// outside the timing, so each size is measured at that size.
void BM_StripChartAppend(benchmark::State& state) {
    const Shape shape{static_cast<int>(state.range(0))};
    const int batch = std::max(100, shape.points / 10);
    std::unique_ptr<Fed> fed;
    int i = 0;
    int left = 0;
    qsizetype most = 0;
    for (auto _ : state) {
        if (left == 0) {
            state.PauseTiming();
            fed.reset();
            QCoreApplication::processEvents();
            fed = MakeChart(shape);
            fed->chart->show();
            i = shape.points;
            left = batch;
            state.ResumeTiming();
        }
        fed->now += 0.1;
        for (int channel = 0; channel < StripChart::ChannelCount; ++channel) {
            fed->chart->AddValue(channel, Reading(shape, channel, i));
        }
        ++i;
        --left;
        most = std::max(most, fed->chart->PointCount(0));
    }
    state.counters["points_at_most"] = static_cast<double>(most);
    fed.reset();
    QCoreApplication::processEvents();
}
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

// The whole day on a full-HD chart, against Qt Charts at the same size.
void BM_StripChartRepaint1080p(benchmark::State& state) {
    Fed& fed = ChartWith({static_cast<int>(state.range(0)), false, FullHd});
    fed.chart->Zoom(1e12);
    RenderEach(state, *fed.chart, FullHd);
}
BENCHMARK(BM_StripChartRepaint1080p)->Arg(DayPoints)->Unit(benchmark::kMillisecond);

// The first repaint after a zoom on a full-HD chart: every column summarised afresh.
void BM_StripChartRepaint1080pAfterZoom(benchmark::State& state) {
    RepaintAfterZoom(state, {static_cast<int>(state.range(0)), false, FullHd});
}
BENCHMARK(BM_StripChartRepaint1080pAfterZoom)->Arg(DayPoints)->Unit(benchmark::kMillisecond);

// Eight temperature traces of a day each on a full-HD chart: from the column cache, and first
// after a zoom (every column of every trace summarised afresh).
void BM_EightSensorsRepaint1080p(benchmark::State& state) {
    Fed& fed = EightSensorChart(static_cast<int>(state.range(0)));
    fed.chart->Zoom(1e12);
    RenderEach(state, *fed.chart, FullHd);
}
BENCHMARK(BM_EightSensorsRepaint1080p)->Arg(DayPoints)->Unit(benchmark::kMillisecond);

void BM_EightSensorsRepaint1080pAfterZoom(benchmark::State& state) {
    Fed& fed = EightSensorChart(static_cast<int>(state.range(0)));
    QImage image(FullHd, QImage::Format_ARGB32_Premultiplied);
    bool whole = false;
    for (auto _ : state) {
        whole = !whole;
        fed.chart->Zoom(whole ? 1e12 : 0.999);
        fed.chart->render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_EightSensorsRepaint1080pAfterZoom)->Arg(DayPoints)->Unit(benchmark::kMillisecond);

// Heap held by the stores of the seven sensors beside the own temperature, per stored sample
// and sensor, after a day of them.
void BM_ExtraStoreBytesPerSample(benchmark::State& state) {
    Fed& fed = EightSensorChart(DayPoints);
    double perSample = 0;
    for (auto _ : state) {
        double bytes = 0;
        double samples = 0;
        for (int k = 0; k < fed.chart->ExtraSensorCount(); ++k) {
            bytes += static_cast<double>(fed.chart->ExtraStore(k).AllocatedBytes());
            samples += static_cast<double>(fed.chart->ExtraStore(k).Count());
        }
        perSample = bytes / samples;
    }
    state.counters["extra_bytes_per_sample"] = perSample;
}
BENCHMARK(BM_ExtraStoreBytesPerSample)->Iterations(1)->Unit(benchmark::kMillisecond);

// Moving the cursor by a column over a full-HD chart holding a day: the chart is shown and the
// event loop delivers the repaint of what the move dirtied, as on screen.
void BM_StripChartCursorMove1080p(benchmark::State& state) {
    Fed& fed = ChartWith({static_cast<int>(state.range(0)), false, FullHd});
    fed.chart->Zoom(1e12);
    const Shown shown(*fed.chart);
    int column = 500;
    for (auto _ : state) {
        column = column == 500 ? 501 : 500;
        fed.chart->SetCursorColumn(column);
        QCoreApplication::processEvents();
    }
    fed.chart->SetCursorColumn(-1);
}
BENCHMARK(BM_StripChartCursorMove1080p)->Arg(DayPoints)->Unit(benchmark::kMicrosecond);

// The same, but repainting the whole chart each time: what the move would cost without
// repainting only the cursor's strip.
void BM_StripChartFullRepaint1080pShown(benchmark::State& state) {
    Fed& fed = ChartWith({static_cast<int>(state.range(0)), false, FullHd});
    fed.chart->Zoom(1e12);
    const Shown shown(*fed.chart);
    for (auto _ : state) {
        fed.chart->update();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_StripChartFullRepaint1080pShown)->Arg(DayPoints)->Unit(benchmark::kMicrosecond);

// The statistics line of the whole run (every sample in view).
void BM_StripChartStatistics(benchmark::State& state) {
    Fed& fed = ChartWith({static_cast<int>(state.range(0))});
    fed.chart->Zoom(1e12);
    for (auto _ : state) benchmark::DoNotOptimize(fed.chart->StatisticsText());
}
BENCHMARK(BM_StripChartStatistics)
    ->Arg(600)
    ->Arg(36'000)
    ->Arg(DayPoints)
    ->Unit(benchmark::kMicrosecond);

// "Fit to data" over the whole run.
void BM_StripChartFitToData(benchmark::State& state) {
    Fed& fed = ChartWith({static_cast<int>(state.range(0))});
    fed.chart->Zoom(1e12);
    for (auto _ : state) {
        fed.chart->FitToData();
        fed.chart->ShowFullScale();
    }
}
BENCHMARK(BM_StripChartFitToData)
    ->Arg(600)
    ->Arg(36'000)
    ->Arg(DayPoints)
    ->Unit(benchmark::kMicrosecond);

// A pan step of one column back and forth in a two-minute view of the run's middle, with the
// repaint it causes (every column summarised afresh).
void BM_StripChartPanStep(benchmark::State& state) {
    Fed& fed = ChartWith({static_cast<int>(state.range(0))});
    fed.chart->Zoom(1e-12);
    fed.chart->Zoom(StripChart::DefaultSpanSeconds / StripChart::MinSpanSeconds);
    fed.chart->PanColumns(-fed.chart->PlotRect().width() * (state.range(0) / 2400));
    QImage image(ChartSize, QImage::Format_ARGB32_Premultiplied);
    int step = -1;
    for (auto _ : state) {
        step = -step;
        fed.chart->PanColumns(step);
        fed.chart->render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
    fed.chart->FollowLive();
}
BENCHMARK(BM_StripChartPanStep)
    ->Arg(600)
    ->Arg(36'000)
    ->Arg(DayPoints)
    ->Unit(benchmark::kMicrosecond);

#ifdef RQ561_HAVE_QTCHARTS
struct QtChartsView {
    std::unique_ptr<QChartView> view;
};

std::map<std::pair<int, int>, std::unique_ptr<QtChartsView>>& QtViews() {
    static std::map<std::pair<int, int>, std::unique_ptr<QtChartsView>> views;
    return views;
}

// Three line series of the same points, axes on the same ranges, the same size.
QtChartsView& QtChartsWith(int points, QSize size = ChartSize) {
    const Shape shape{points};
    auto& slot = QtViews()[{points, size.width()}];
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
    slot->view->resize(size);
    slot->view->show();
    QImage warmUp(size, QImage::Format_ARGB32_Premultiplied);
    slot->view->QWidget::render(&warmUp);  // lays out and maps the points once, outside the timing
    return *slot;
}

// Eight line series of the eight sensors' points, as on the strip chart above.
std::map<int, std::unique_ptr<QtChartsView>>& QtEightSensorViews() {
    static std::map<int, std::unique_ptr<QtChartsView>> views;
    return views;
}

QtChartsView& QtChartsEightSensors(int points) {
    const Shape shape{points, false, FullHd};
    auto& slot = QtEightSensorViews()[points];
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
    for (int k = 0; k < EightSensors; ++k) {
        QList<QPointF> data;
        data.reserve(points);
        for (int i = 0; i < points; ++i) {
            data.append(QPointF((Start + i * 0.1) * 1000, SensorReading(shape, k, i)));
        }
        auto* series = new QLineSeries;
        series->setPen(QPen(QColor::fromHsv(k * 45, 255, 160), 1));
        series->replace(data);
        chart->addSeries(series);
        series->attachAxis(timeAxis);
        series->attachAxis(valueAxis);
    }
    slot->view = std::make_unique<QChartView>(chart);
    slot->view->resize(FullHd);
    slot->view->show();
    QImage warmUp(FullHd, QImage::Format_ARGB32_Premultiplied);
    slot->view->QWidget::render(&warmUp);
    return *slot;
}

void BM_QtChartsEightSensors1080p(benchmark::State& state) {
    QtChartsView& qt = QtChartsEightSensors(static_cast<int>(state.range(0)));
    RenderEach(state, *qt.view, FullHd);
}
BENCHMARK(BM_QtChartsEightSensors1080p)
    ->Arg(DayPoints)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

void BM_QtChartsRepaint(benchmark::State& state) {
    QtChartsView& qt = QtChartsWith(static_cast<int>(state.range(0)));
    RenderEach(state, *qt.view, ChartSize);
}
BENCHMARK(BM_QtChartsRepaint)->Arg(DayPoints)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_QtChartsRepaint1080p(benchmark::State& state) {
    QtChartsView& qt = QtChartsWith(static_cast<int>(state.range(0)), FullHd);
    RenderEach(state, *qt.view, FullHd);
}
BENCHMARK(BM_QtChartsRepaint1080p)->Arg(DayPoints)->Iterations(3)->Unit(benchmark::kMillisecond);
#endif

void PrintRatio(const RatioReporter& r, const char* what, const std::string& slow,
                const std::string& fast, const char* limit) {
    if (const auto ratio = r.Ratio(slow, fast))
        std::printf("%-52s %10.3g  (%s)\n", what, *ratio, limit);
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
    PrintRatio(reporter, "  the same, first repaint after a zoom",
               "BM_QtChartsRepaint" + day + "/iterations:3",
               "BM_StripChartRepaintWholeRunAfterZoom" + day, "want >= 50");
    PrintRatio(reporter, "Qt Charts / strip chart, repaint at 1920 x 1080",
               "BM_QtChartsRepaint1080p" + day + "/iterations:3", "BM_StripChartRepaint1080p" + day,
               "want >= 50");
    PrintRatio(reporter, "  the same, first repaint after a zoom",
               "BM_QtChartsRepaint1080p" + day + "/iterations:3",
               "BM_StripChartRepaint1080pAfterZoom" + day, "want >= 50");
    PrintRatio(reporter, "Qt Charts / strip chart, 8 sensors at 1920 x 1080",
               "BM_QtChartsEightSensors1080p" + day + "/iterations:2",
               "BM_EightSensorsRepaint1080p" + day, "want >= 100");
    PrintRatio(reporter, "  the same, first repaint after a zoom",
               "BM_QtChartsEightSensors1080p" + day + "/iterations:2",
               "BM_EightSensorsRepaint1080pAfterZoom" + day, "want >= 100");
    PrintRatio(reporter, "full repaint / cursor move, 1920 x 1080",
               "BM_StripChartFullRepaint1080pShown" + day, "BM_StripChartCursorMove1080p" + day,
               "for information");
    for (const char* name :
         {"BM_StripChartStatistics", "BM_StripChartFitToData", "BM_StripChartPanStep"}) {
        const std::string n = name;
        PrintRatio(reporter, (n.substr(13) + ", 24 h / 1 min of data").c_str(), n + day, n + "/600",
                   "want flat, about 1");
        PrintRatio(reporter, (n.substr(13) + ", 24 h / 1 h of data").c_str(), n + day, n + "/36000",
                   "want flat, about 1");
    }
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
    if (const auto bytes = reporter.Counter("bytes_per_sample")) {
        std::printf("%-52s %10.3g  (want <= 8)\n", "stored bytes per sample", *bytes);
    }
    if (const auto bytes = reporter.Counter("extra_bytes_per_sample")) {
        std::printf("%-52s %10.3g  (want <= the above)\n",
                    "  per sample of each sensor beside the own", *bytes);
    }

    Charts().clear();
    EightSensorCharts().clear();
#ifdef RQ561_HAVE_QTCHARTS
    QtViews().clear();
    QtEightSensorViews().clear();
#endif
    benchmark::Shutdown();
    return 0;
}
