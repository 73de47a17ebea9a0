#include "chart/extrasensors.h"

#include <QAccessible>
#include <QAction>
#include <QImage>
#include <QMenu>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "chart/chartexport.h"
#include "chart/chartmenu.h"
#include "chart/logviewer.h"
#include "chart/stripchart.h"
#include "chartcore/chartstore.h"
#include "chartfixture.h"
#include "logformat/sensorcsv.h"

namespace {

using chartfixture::Start;

// The window's chart on a clock the test drives, its three channels fed every 0.1 s and the
// extra sensors right after them, as a refresh hands them over.
struct Fixture : chartfixture::ChartFixture {
    Fixture() {
        SetCaptions(
            {"RQ561 Temperature (°C)", "Temperature = 25.000°C", "THYST = 75°C", "TOS = 80°C"});
    }
    void Feed(double seconds, double temperature, const QList<std::optional<double>>& extras) {
        for (int i = RefreshesIn(seconds); i > 0; --i) {
            chart.AddValue(0, temperature);
            chart.AddValue(1, 75);
            chart.AddValue(2, 80);
            for (qsizetype k = 0; k < extras.size(); ++k)
                chart.AddExtraValue(static_cast<int>(k), extras[k]);
            now += 0.1;
        }
    }
};

int RowOfValue(const QRect& plot, double value, double bottom = -55, double top = 127) {
    return plot.top() +
           static_cast<int>(std::lround((top - value) * (plot.height() - 1) / (top - bottom)));
}

// Columns of the plot holding the colour anywhere.
int ColumnsWith(const QImage& image, const QRect& plot, const QColor& colour) {
    int columns = 0;
    for (int x = plot.left(); x <= plot.right(); ++x) {
        for (int y = plot.top(); y <= plot.bottom(); ++y) {
            if (image.pixelColor(x, y) == colour) {
                ++columns;
                break;
            }
        }
    }
    return columns;
}

}  // namespace

class ExtraSensorsTest : public QObject {
    Q_OBJECT
private slots:
    void legendEntries_data();
    void legendEntries();
    void addedTraceIsDrawnAndRemovedLeavesTheChartAsItWas();
    void noAnswerLeavesAGap();
    void readoutAndStatisticsHaveARowPerSensor();
    void cursorPairMeasuresEverySensor();
    void comparedWithTheReference();
    void fitKeepsEverySensorInView();
    void differenceViewDrawsTheDifferences();
    void savedDataHasAColumnPerSensor();
    void differenceViewIsInTheMenuWhileSensorsAreShown();
    void sensorCsvLogShowsEverySensor();
    void differenceViewReadoutsGiveTheDifferences();
    void logChartChoosesItsReference();
    void legendIsWrittenOnlyWhenItsTextChanges();
};

void ExtraSensorsTest::legendEntries_data() {
    QTest::addColumn<QList<std::optional<double>>>("values");
    QTest::addColumn<QString>("legend");
    QTest::newRow("none yet") << QList<std::optional<double>>{} << "0x49 LM75";
    QTest::newRow("a value") << QList<std::optional<double>>{24.5} << "0x49 LM75 = 24.500°C";
    QTest::newRow("below zero") << QList<std::optional<double>>{-0.0625} << "0x49 LM75 = -0.062°C";
    QTest::newRow("no answer") << QList<std::optional<double>>{24.5, std::nullopt}
                               << "0x49 LM75 = no answer";
    QTest::newRow("answers again")
        << QList<std::optional<double>>{std::nullopt, 31.0} << "0x49 LM75 = 31.000°C";
}

// The entry names the sensor and its last value, and is part of what assistive technology
// reads as the chart's description, after the channels' entries.
void ExtraSensorsTest::legendEntries() {
    QFETCH(QList<std::optional<double>>, values);
    QFETCH(QString, legend);
    Fixture f;
    f.chart.SetExtraSensors({"0x49 LM75"});
    for (const auto& value : values) f.chart.AddExtraValue(0, value);
    QCOMPARE(f.chart.ExtraLegend(0), legend);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&f.chart);
    QCOMPARE(accessible->text(QAccessible::Description),
             QStringLiteral("Temperature = 25.000°C\nTHYST = 75°C\nTOS = 80°C\n") + legend);
}

void ExtraSensorsTest::addedTraceIsDrawnAndRemovedLeavesTheChartAsItWas() {
    Fixture plain;
    plain.Feed(30, 25, {});
    const QImage before = plain.Render();

    Fixture f;
    f.chart.SetExtraSensors({"0x49 LM75", "0x4c LM75"});
    f.Feed(30, 25, {40.0, 10.0});
    const QRect plot = f.chart.PlotRect();
    QVERIFY(plot.height() < plain.chart.PlotRect().height());  // room for the statistics rows
    const QImage shown = f.Render();
    const int x = plot.right() - 20;
    for (const auto& [index, value] : {std::pair{0, 40.0}, std::pair{1, 10.0}}) {
        QCOMPARE(shown.pixelColor(x, RowOfValue(plot, value)), chart::ExtraColour(index));
    }
    QVERIFY(chart::ExtraColour(0) != chart::ExtraColour(1));
    QCOMPARE(f.chart.accessibleDescription().count(QLatin1Char('\n')), 4);

    f.chart.SetExtraSensors({"0x4c LM75"});
    QCOMPARE(f.chart.ExtraSensorCount(), 1);
    QCOMPARE(f.chart.ExtraLegend(0), QStringLiteral("0x4c LM75 = 10.000°C"));  // kept its points
    QCOMPARE(f.chart.ExtraStore(0).Count(), std::size_t(300));

    f.chart.SetExtraSensors({});
    QCOMPARE(f.chart.PlotRect(), plain.chart.PlotRect());
    QCOMPARE(f.chart.accessibleDescription(), plain.chart.accessibleDescription());
    QCOMPARE(f.chart.StatisticsText(), plain.chart.StatisticsText());
    QCOMPARE(f.Render(), before);
}

// A sensor that stops answering: its legend says so, the readout too where a refresh found it
// silent, and no line joins its last value to its next one.
void ExtraSensorsTest::noAnswerLeavesAGap() {
    Fixture f;
    f.chart.SetExtraSensors({"0x49 LM75"});
    // The view's two minutes: a third with the sensor, a third without, a third with it again.
    f.Feed(40, 25, {40.0});
    f.Feed(40, 25, {std::nullopt});
    QCOMPARE(f.chart.ExtraLegend(0), QStringLiteral("0x49 LM75 = no answer"));
    const QRect plot = f.chart.PlotRect();
    f.chart.SetCursorColumn(plot.width() - 10);
    QCOMPARE(f.chart.CursorReadout().split(QLatin1Char('\n')).last(), QStringLiteral("no answer"));
    f.Feed(40, 25, {40.0});
    const QImage image = f.Render();
    const int withColour = ColumnsWith(image, plot, chart::ExtraColour(0));
    QVERIFY2(withColour < plot.width() * 3 / 4, qPrintable(QString::number(withColour)));
    QVERIFY(withColour > plot.width() / 2);

    // Missed for a moment only, too short for the store to take it as a pause of the readings:
    // still a gap.
    Fixture brief;
    brief.chart.SetExtraSensors({"0x49 LM75"});
    brief.Feed(1, 25, {40.0});
    brief.Feed(0.3, 25, {std::nullopt});
    brief.Feed(1, 25, {40.0});
    const chart::ChannelStore& store = brief.chart.ExtraStore(0);
    std::vector<chart::ColumnSummary> columns;
    store.Reduce(store.FirstTime(), store.LastTime() + 1, 20, columns);
    QCOMPARE(std::count_if(columns.begin(), columns.end(),
                           [](const chart::ColumnSummary& c) { return c.gapBefore; }),
             1);
}

void ExtraSensorsTest::readoutAndStatisticsHaveARowPerSensor() {
    Fixture f;
    f.chart.SetExtraSensors({"0x49 LM75", "0x4d RQ561"});
    f.Feed(10, 25, {24.5, 25.0625});
    f.chart.SetCursorColumn(f.chart.PlotRect().width() - 3);
    const QStringList readout = f.chart.CursorReadout().split(QLatin1Char('\n'));
    QCOMPARE(readout.mid(1), QStringList({"25", "75", "80", "24.5", "25.0625"}));
    const QStringList rows = f.chart.StatisticsText().split(QLatin1Char('\n'));
    QCOMPARE(rows.size(), 3);
    QVERIFY(rows[0].startsWith(QStringLiteral("Min 25.0000  Max 25.0000")));
    QCOMPARE(rows[1], QStringLiteral("0x49 LM75: Min 24.5000  Max 24.5000  Mean 24.5000 °C"));
    QCOMPARE(rows[2], QStringLiteral("0x4d RQ561: Min 25.0625  Max 25.0625  Mean 25.0625 °C"));
}

// Cursors A and B give each sensor beside the selected one its values, difference, rate and
// statistics, named, from its own readings.
void ExtraSensorsTest::cursorPairMeasuresEverySensor() {
    Fixture f;
    f.chart.SetExtraSensors({"0x49 LM75"});
    for (int i = 0; i < 600; ++i) f.Feed(0.1, 25, {20.0 + 0.0625 * (i / 10)});
    const chart::ChannelStore& store = f.chart.ExtraStore(0);
    const std::int64_t first = store.FirstTime();
    const std::int64_t a = first + 10'000;
    const std::int64_t b = first + 40'000;
    f.chart.SetCursorA(a);
    f.chart.SetCursorB(b);
    const std::optional<chart::Sample> atA = store.LastBefore(a + 1);
    const std::optional<chart::Sample> atB = store.LastBefore(b + 1);
    QVERIFY(atA && atB);
    const double delta = double(atB->value) - double(atA->value);
    const double minutes = double(b - a) / 60'000.0;
    const chart::Statistics between = store.Summarise(a, b + 1);
    const QStringList lines = f.chart.CursorPairReadout().split(QLatin1Char('\n'));
    // The time line, three channel lines and the temperature's statistics, then the sensor's two.
    QCOMPARE(lines.size(), 7);
    QCOMPARE(lines[5], QStringLiteral("0x49 LM75: A %1  B %2  B-A %3 °C  %4 °C/min")
                           .arg(double(atA->value))
                           .arg(double(atB->value))
                           .arg(delta, 0, 'f', 4)
                           .arg(delta / minutes, 0, 'f', 4));
    QCOMPARE(lines[6], QStringLiteral("0x49 LM75: Min %1  Max %2  Mean %3  SD %4 °C  (%5)")
                           .arg(double(between.min), 0, 'f', 4)
                           .arg(double(between.max), 0, 'f', 4)
                           .arg(between.Mean(), 0, 'f', 4)
                           .arg(between.StandardDeviation(), 0, 'f', 4)
                           .arg(between.count));
    QVERIFY(between.min < between.max);  // the span holds a ramp, not one value
}

void ExtraSensorsTest::comparedWithTheReference() {
    Fixture f;
    f.chart.SetExtraSensors({"0x49 LM75", "0x4d RQ561"});
    f.Feed(5, 25, {24.5, 26.0});
    f.Feed(5, 25, {24.0, 26.0});
    f.chart.SetReference(chart::ExtraSensors::OwnTemperature);
    QStringList rows = f.chart.StatisticsText().split(QLatin1Char('\n'));
    QCOMPARE(rows.mid(1), QStringList({"0x49 LM75: Mean 24.2500 °C  vs ref: mean -0.7500  largest "
                                       "-1.0000",
                                       "0x4d RQ561: Mean 26.0000 °C  vs ref: mean 1.0000  largest "
                                       "1.0000"}));

    const int plotHeight = f.chart.PlotRect().height();
    f.chart.SetReference(1);  // 0x4d
    rows = f.chart.StatisticsText().split(QLatin1Char('\n'));
    QCOMPARE(rows.mid(1), QStringList({"0x49 LM75: Mean 24.2500 °C  vs ref: mean -1.7500  largest "
                                       "-2.0000",
                                       "0x4d RQ561: Mean 26.0000 °C  (reference)",
                                       "Temperature: vs ref: mean -1.0000  largest -1.0000"}));
    QCOMPARE(f.chart.PlotRect().height(), plotHeight - f.chart.fontMetrics().height());

    // The reference's sensor removed: nothing is compared any more.
    f.chart.SetExtraSensors({"0x49 LM75"});
    QCOMPARE(f.chart.Reference(), chart::ExtraSensors::NoReference);
    QVERIFY(!f.chart.StatisticsText().contains(QStringLiteral("reference")));
}

void ExtraSensorsTest::fitKeepsEverySensorInView() {
    Fixture f;
    f.chart.SetExtraSensors({"0x49 LM75"});
    f.Feed(10, 25, {40.0});
    f.chart.FitToData();
    const chart::ValueRange range = f.chart.ValueRange();
    QVERIFY(range.bottom <= 25 && range.top >= 40);
    QVERIFY(range.Span() < 60);
}

void ExtraSensorsTest::differenceViewDrawsTheDifferences() {
    Fixture f;
    f.chart.SetExtraSensors({"0x49 LM75"});
    f.Feed(30, 25, {30.0});
    f.chart.SetReference(chart::ExtraSensors::OwnTemperature);
    f.chart.SetDifferenceView(true);
    const QRect plot = f.chart.PlotRect();
    const int x = plot.right() - 20;
    QImage image = f.Render();
    QCOMPARE(image.pixelColor(x, RowOfValue(plot, 5)), chart::ExtraColour(0));
    QVERIFY(image.pixelColor(x, RowOfValue(plot, 30)) != chart::ExtraColour(0));
    QVERIFY(image.pixelColor(x, RowOfValue(plot, 25)) != QColor(255, 0, 0));  // the reference
    f.chart.FitToData();
    QVERIFY(f.chart.ValueRange().bottom <= 5 && f.chart.ValueRange().top >= 5);
    QVERIFY(f.chart.ValueRange().top < 25);

    f.chart.SetDifferenceView(false);
    image = f.Render();
    const QRect same = f.chart.PlotRect();
    f.chart.ShowFullScale();
    image = f.Render();
    QCOMPARE(image.pixelColor(x, RowOfValue(same, 30)), chart::ExtraColour(0));
}

// The data CSV's four columns as before, then one per sensor with its reading of the same
// refresh, empty where it had none.
void ExtraSensorsTest::savedDataHasAColumnPerSensor() {
    Fixture f;
    f.chart.SetExtraSensors({"0x49 LM75", "0x4d RQ561"});
    f.Feed(0.2, 25, {24.5, std::nullopt});
    f.Feed(0.1, 25.0625, {std::nullopt, 26.125});
    const std::string text =
        VisibleDataWithExtras(f.chart, f.chart.ViewStartMs(), f.chart.ViewEndMs());
    const QStringList lines = QString::fromStdString(text).split(QStringLiteral("\r\n"));
    QCOMPARE(lines.size(), 5);  // with the empty one after the last CR LF
    QCOMPARE(lines[0], QStringLiteral("Time,Temperature (°C),THYST (°C),TOS (°C),0x49 LM75 (°C),"
                                      "0x4d RQ561 (°C)"));
    QVERIFY(lines[1].endsWith(QStringLiteral(",25,75,80,24.5,")));
    QVERIFY(lines[2].endsWith(QStringLiteral(",25,75,80,24.5,")));
    QVERIFY(lines[3].endsWith(QStringLiteral(",25.0625,75,80,,26.125")));
    QCOMPARE(lines[4], QString());
}

void ExtraSensorsTest::differenceViewIsInTheMenuWhileSensorsAreShown() {
    Fixture f;
    AddChartMenu(f.chart);
    const qsizetype entries = f.chart.actions().size();
    auto action = [&f] { return f.chart.findChild<QAction*>(QStringLiteral("actDifferenceView")); };
    QVERIFY(!f.chart.actions().contains(action()));
    f.chart.SetExtraSensors({"0x49 LM75"});
    QVERIFY(f.chart.actions().contains(action()));
    QCOMPARE(f.chart.actions().size(), entries + 1);
    action()->trigger();
    QVERIFY(f.chart.DifferenceView());
    QVERIFY(action()->isChecked());
    f.chart.SetExtraSensors({});
    QCOMPARE(f.chart.actions().size(), entries);
}

// A csv log of several sensors, as the window writes it (the sensors beside the selected one
// with their temperature alone): one run, a trace per sensor at its own times.
void ExtraSensorsTest::sensorCsvLogShowsEverySensor() {
    const std::int64_t t = 1'774'744'200'000;
    std::string text = SensorCsvHeader().toStdString();
    for (int i = 0; i < 50; ++i) {
        const std::int64_t at = t + i * 100;
        text += SensorCsvRow({at, i * 100'000LL, 0x48, "rq561", 25, 75, 80, false}).toStdString();
        for (const auto& [address, device, value] :
             {std::tuple{0x49, "lm75", 24.5}, std::tuple{0x4d, "rq561", 26.0625}}) {
            text += SensorCsvRow({at + 3, i * 100'000LL + 3000, address, device, value,
                                  std::nullopt, std::nullopt, std::nullopt})
                        .toStdString();
        }
    }
    const logformat::LogReadResult read = logformat::ParseLog(text);
    QVERIFY2(read.ok, read.error.c_str());
    LogViewer viewer(QStringLiteral("window.csv"), read.content);
    StripChart& chart = *viewer.Chart();
    QCOMPARE(chart.PointCount(0), 50);
    QCOMPARE(chart.ExtraSensorCount(), 2);
    QCOMPARE(chart.ExtraLegend(0), QStringLiteral("0x49 LM75 = 24.500°C"));
    QCOMPARE(chart.ExtraLegend(1), QStringLiteral("0x4d RQ561 = 26.062°C"));
    QCOMPARE(chart.ExtraStore(1).Count(), std::size_t(50));
    QCOMPARE(chart.ExtraStore(1).FirstTime(), t + 3);
    QCOMPARE(chart.StatisticsText().split(QLatin1Char('\n')).size(), 3);
}

// In the difference view the hover readout and the pair's readout give the differences for the
// traces drawn as differences (marked as such) and the temperature for the reference; the
// setpoints and the view without differences read as before.
void ExtraSensorsTest::differenceViewReadoutsGiveTheDifferences() {
    Fixture f;
    f.chart.SetExtraSensors({"0x49 LM75", "0x4d RQ561"});
    for (int i = 0; i < 300; ++i) f.Feed(0.1, 25, {24.5, 26.0 + 0.0625 * (i / 10)});
    f.Feed(0.1, 25, {24.5, 26.0});  // settles the newest pairs
    auto hover = [&f] {
        for (int column = f.chart.PlotRect().width() - 8;; --column) {
            f.chart.SetCursorColumn(column);
            const QStringList lines = f.chart.CursorReadout().split(QLatin1Char('\n'));
            if (lines.at(1) != QStringLiteral("-") && !lines.at(5).endsWith(u'-')) return lines;
        }
    };
    const std::int64_t a = f.chart.ExtraStore(1).FirstTime() + 5'000;
    const std::int64_t b = a + 20'000;
    f.chart.SetCursorA(a);
    f.chart.SetCursorB(b);

    // The temperatures, with or without a reference, while the view shows temperatures.
    f.chart.SetReference(0);
    QCOMPARE(hover().mid(1, 2), QStringList({"25", "75"}));
    QCOMPARE(hover().at(4), QStringLiteral("24.5"));
    const QStringList before = f.chart.CursorPairReadout().split(QLatin1Char('\n'));
    QVERIFY(before.at(5).startsWith(QStringLiteral("0x49 LM75: A 24.5")));

    f.chart.SetDifferenceView(true);
    QStringList lines = hover();
    QCOMPARE(lines.at(1), QStringLiteral("\u03940.5"));  // 25 minus 0x49's 24.5
    QCOMPARE(lines.at(2), QStringLiteral("75"));         // setpoints as they were
    QCOMPARE(lines.at(4), QStringLiteral("24.5"));       // the reference itself
    QVERIFY2(lines.at(5).startsWith(QStringLiteral("\u03943.")), qPrintable(lines.at(5)));

    // The pair: 0x4d minus 0x49 at A and B and their difference against the stored differences.
    const chart::ChannelStore& sensor = f.chart.ExtraStore(1);
    const double atA = double(sensor.LastBefore(a + 1)->value) - 24.5;
    const double atB = double(sensor.LastBefore(b + 1)->value) - 24.5;
    const QStringList pair = f.chart.CursorPairReadout().split(QLatin1Char('\n'));
    QCOMPARE(pair.at(1).left(QStringLiteral("Temperature - ref: A 0.5").size()),
             QStringLiteral("Temperature - ref: A 0.5"));
    QVERIFY2(std::any_of(pair.begin(), pair.end(),
                         [&](const QString& line) {
                             return line.startsWith(QStringLiteral("0x4d RQ561 - ref: A %1  B %2  "
                                                                   "B-A %3 °C")
                                                        .arg(atA)
                                                        .arg(atB)
                                                        .arg(atB - atA, 0, 'f', 4));
                         }),
             qPrintable(pair.join(u'|')));
    QVERIFY(std::any_of(pair.begin(), pair.end(), [](const QString& line) {
        return line.startsWith(QStringLiteral("0x49 LM75: A 24.5"));
    }));

    // The own temperature as reference: the others read as differences to it.
    f.chart.SetReference(chart::ExtraSensors::OwnTemperature);
    lines = hover();
    QCOMPARE(lines.at(1), QStringLiteral("25"));
    QCOMPARE(lines.at(4), QStringLiteral("\u0394-0.5"));
}

// A saved log's chart of several sensors offers the reference among the log's sensors (its own
// temperature's first), and with it the statistics' comparison and the difference view; the
// window's chart, which has the sensors menu, does not get the choice.
void ExtraSensorsTest::logChartChoosesItsReference() {
    const std::int64_t t = 1'774'744'200'000;
    std::string text = SensorCsvHeader().toStdString();
    for (int i = 0; i < 50; ++i) {
        const std::int64_t at = t + i * 100;
        text += SensorCsvRow({at, i * 100'000LL, 0x48, "rq561", 25, 75, 80, false}).toStdString();
        text += SensorCsvRow({at + 3, i * 100'000LL + 3000, 0x49, "lm75", 24.5, std::nullopt,
                              std::nullopt, std::nullopt})
                    .toStdString();
    }
    const logformat::LogReadResult read = logformat::ParseLog(text);
    QVERIFY2(read.ok, read.error.c_str());
    LogViewer viewer(QStringLiteral("two.csv"), read.content, nullptr, AddChartMenu);
    StripChart& chart = *viewer.Chart();
    auto* menu = chart.findChild<QMenu*>(QStringLiteral("mnuLogReference"));
    QVERIFY(menu);
    const QList<QAction*> entries = chart.actions();
    const qsizetype choice = entries.indexOf(menu->menuAction());
    QVERIFY(choice >= 0);
    QCOMPARE(entries.value(choice + 1)->objectName(), QStringLiteral("actDifferenceView"));
    emit menu->aboutToShow();
    QStringList texts;
    for (const QAction* action : menu->actions()) texts << action->text();
    QCOMPARE(texts, QStringList({"None", "0x48 RQ561", "0x49 LM75"}));
    QVERIFY(menu->actions().at(0)->isChecked());

    // What the menu offers as it opens.
    auto entry = [menu](const char* name) -> QAction* {
        emit menu->aboutToShow();
        for (QAction* action : menu->actions()) {
            if (action->objectName() == QLatin1String(name)) return action;
        }
        return nullptr;
    };
    auto pick = [&entry](const char* name) {
        QAction* action = entry(name);
        QVERIFY2(action, name);
        action->trigger();
    };
    pick("actReference49");
    QCOMPARE(chart.Reference(), 0);
    QCOMPARE(chart.StatisticsText().split(QLatin1Char('\n')).mid(1),
             QStringList({"0x49 LM75: Mean 24.5000 °C  (reference)",
                          "Temperature: vs ref: mean 0.5000  largest 0.5000"}));
    QVERIFY(entry("actReference49")->isChecked());
    chart.findChild<QAction*>(QStringLiteral("actDifferenceView"))->trigger();
    QVERIFY(chart.DifferenceView());
    chart.SetCursorColumn(chart.PlotRect().width() / 2);
    QCOMPARE(chart.CursorReadout().split(QLatin1Char('\n')).at(1), QStringLiteral("\u03940.5"));

    pick("actReference48");
    QCOMPARE(chart.Reference(), chart::ExtraSensors::OwnTemperature);
    QVERIFY(chart.StatisticsText().contains(QStringLiteral("vs ref: mean -0.5000")));
    pick("actReferenceNone");
    QCOMPARE(chart.Reference(), chart::ExtraSensors::NoReference);

    // The window's chart chooses in its sensors menu.
    Fixture f;
    AddChartMenu(f.chart);
    AddSensorsMenu(f.chart, {});
    f.chart.SetOwnSensorName(QStringLiteral("0x48 RQ561"));
    f.chart.SetExtraSensors({"0x49 LM75"});
    auto* none = f.chart.findChild<QMenu*>(QStringLiteral("mnuLogReference"));
    QVERIFY(none);
    QVERIFY(!f.chart.actions().contains(none->menuAction()));
}

// A refresh whose reading shows as the legend already does writes no new legend text.
void ExtraSensorsTest::legendIsWrittenOnlyWhenItsTextChanges() {
    Fixture f;
    f.chart.SetExtraSensors({"0x49 LM75"});
    f.Feed(0.1, 25, {24.5});
    const QString first = f.chart.ExtraLegend(0);
    f.Feed(0.1, 25, {24.50001});
    QVERIFY(f.chart.ExtraLegend(0).isSharedWith(first));
    f.Feed(0.1, 25, {24.75});
    QCOMPARE(f.chart.ExtraLegend(0), QStringLiteral("0x49 LM75 = 24.750°C"));
    f.Feed(0.1, 25, {std::nullopt});
    QCOMPARE(f.chart.ExtraLegend(0), QStringLiteral("0x49 LM75 = no answer"));
    f.Feed(0.1, 25, {24.75});
    QCOMPARE(f.chart.ExtraLegend(0), QStringLiteral("0x49 LM75 = 24.750°C"));
}

int RunExtraSensorsTests(int argc, char** argv) {
    ExtraSensorsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "extrasensors_test.moc"
