// Sampling on the simulated board: the tick's schedule under a scripted clock, the masks, the
// one-shot reading, the captions and chart feed, the bus traffic of a refresh and the fatal path.
#include <QFile>
#include <QtTest>
#include <cmath>
#include <optional>

#include "board/usbstuff.h"
#include "chart/chartexport.h"
#include "chart/stripchart.h"
#include "common/appstate.h"
#include "form/extratraces.h"
#include "form/frmmain.h"
#include "measure/measure.h"
#include "sensor/sensor.h"
#include "simsession.h"

namespace {

double AsClock(double seconds) { return double(float(seconds)); }

QStringList WordReadsOf(const QStringList& transfers) {
    QStringList out;
    for (const QString& t : transfers) {
        if (t.startsWith(QLatin1String("VendorIORequest 223 "))) out << t.section(u' ', 1, 5);
    }
    return out;
}

}  // namespace

class MeasureTests : public QObject {
    Q_OBJECT

private slots:
    void tickSchedule_data();
    void tickSchedule();
    void logLinesRepeatTheLatestRefresh();
    void ticksHeldBackUntilEnabled();
    void resolutionMask_data();
    void resolutionMask();
    void oneShotIsUnmasked();
    void captions_data();
    void captions();
    void failedReadEndsTheTick();
    void chartSensorReads_data();
    void chartSensorReads();
    void chartSensorLostMidRun();
    void referenceIsASensorOnTheChart_data();
    void referenceIsASensorOnTheChart();
    void chartShowsTheSensorsBeside();
};

void MeasureTests::tickSchedule_data() {
    QTest::addColumn<double>("lastRefresh");
    QTest::addColumn<double>("lastLog");
    QTest::addColumn<int>("logIntervalMs");
    QTest::addColumn<QList<double>>("readings");  // the tick's reading, then the fresh ones
    QTest::addColumn<bool>("refreshes");
    QTest::addColumn<bool>("logs");
    QTest::addColumn<double>("newLastRefresh");
    QTest::addColumn<double>("newLastLog");

    // The stamps come from readings taken after the work, not from the tick's reading.
    QTest::newRow("first tick") << 0.0 << 0.0 << 250 << QList<double>{36000, 36000.5, 36000.75}
                                << true << true << 36000.5 << 36000.75;
    // 1000.4 + 0.1 and 1000.25 + 0.25 are exactly 1000.5 in double precision.
    QTest::newRow("equal to the period does nothing")
        << 1000.4 << 1000.25 << 250 << QList<double>{1000.5} << false << false << 1000.4 << 1000.25;
    const double above = double(std::nextafter(1000.5f, 2000.0f));
    QTest::newRow("one step past both")
        << 1000.4 << 1000.25 << 250 << QList<double>{above, 1001, 1002} << true << true << 1001.0
        << 1002.0;
    QTest::newRow("midnight") << AsClock(86399.95) << AsClock(86399.9) << 250
                              << QList<double>{0.05, 0.0625, 0.078125} << true << true << 0.0625
                              << 0.078125;
    QTest::newRow("refresh only") << 1000.0 << 1000.0 << 250 << QList<double>{1000.125, 1000.25}
                                  << true << false << 1000.25 << 1000.0;
    QTest::newRow("log period shorter than the refresh spacing")
        << 1000.0 << 1000.0 << 50 << QList<double>{1000.0625, 1000.125} << false << true << 1000.0
        << 1000.125;
    QTest::newRow("interval 0, clock not moved")
        << 1000.0 << 1000.0 << 0 << QList<double>{1000} << false << false << 1000.0 << 1000.0;
    QTest::newRow("interval 0, clock moved")
        << 1000.0 << 1000.0 << 0 << QList<double>{1000.0625, 1000.125} << false << true << 1000.0
        << 1000.125;
    QTest::newRow("negative interval logs every tick")
        << 1000.0 << 1000.0 << -10 << QList<double>{1000, 1000.125} << false << true << 1000.0
        << 1000.125;
}

void MeasureTests::tickSchedule() {
    QFETCH(double, lastRefresh);
    QFETCH(double, lastLog);
    QFETCH(int, logIntervalMs);
    QFETCH(QList<double>, readings);
    QFETCH(bool, refreshes);
    QFETCH(bool, logs);
    QFETCH(double, newLastRefresh);
    QFETCH(double, newLastLog);

    SimSession sim("temp_word=0x1910,thyst=-10.5,tos=80");
    QVERIFY(sim.BoardUp());
    frmMain& f = sim.Form();
    f.LastRefreshTime = lastRefresh;
    f.LastLogTime = lastLog;
    App().LogIntervalMs = int16_t(logIntervalMs);
    sim.Clock().Script(readings);
    SetTicksEnabled(true);
    sim.Transfers();

    tmrMain_Timer();

    QCOMPARE(sim.Clock().Readings(), 1 + int(refreshes) + int(logs));
    QCOMPARE(f.LastRefreshTime, newLastRefresh);
    QCOMPARE(f.LastLogTime, newLastLog);
    const QStringList transfers = sim.Transfers();
    if (refreshes) {
        // Temperature, THYST, TOS: three word reads and nothing else.
        QCOMPARE(WordReadsOf(transfers),
                 (QStringList{"223 72 0 1 2", "223 72 2 1 2", "223 72 3 1 2"}));
        QCOMPARE(transfers.size(), 3);
        QCOMPARE(f.Strip2->PointCount(0), 1);
        QCOMPARE(f.Strip2->Caption(1), QStringLiteral("Temperature = 25.062°C"));
        // Plotted in channel order, temperature unrounded (the caption shows it rounded).
        QCOMPARE(f.Strip2->LastValue(0), std::optional<float>(25.0625f));
        QCOMPARE(f.Strip2->LastValue(1), std::optional<float>(-10.5f));
        QCOMPARE(f.Strip2->LastValue(2), std::optional<float>(80.0f));
    } else {
        QCOMPARE(transfers, QStringList{});
        QCOMPARE(f.Strip2->PointCount(0), 0);
    }
}

void MeasureTests::logLinesRepeatTheLatestRefresh() {
    SimSession sim("temp_word=0x1910");
    QVERIFY(sim.BoardUp());
    frmMain& f = sim.Form();
    sim.Transfers();
    App().Logging = true;
    App().LogFileName = sim.Folder() + QStringLiteral("/log.csv");
    App().SampleCount = QStringLiteral("0");
    App().LogIntervalMs = 50;
    // Ticks 1/64 s apart keep every comparison exact: a refresh every 7 ticks (> 0.1 s), a log
    // line every 4 (> 0.05 s).
    SetTicksEnabled(true);

    for (int k = 0; k < 28; ++k) {
        sim.Clock().Set(1000.0 + k / 64.0);
        if (k == 10) App().ResolutionIndex = 4;  // between the refreshes of ticks 7 and 14
        tmrMain_Timer();
    }

    QCOMPARE(f.Strip2->PointCount(0), 4);
    QCOMPARE(WordReadsOf(sim.Transfers()).size(), 12);
    QFile log(App().LogFileName);
    QVERIFY(log.open(QIODevice::ReadOnly));
    QStringList temperatures;
    for (const QByteArray& line : log.readAll().split('\n')) {
        if (!line.isEmpty()) temperatures << QString::fromLatin1(line.split(',').value(1));
    }
    // Ticks 0, 4, 8, 12 use the readings of the refreshes at 0 and 7 (12-bit); 16, 20, 24 those
    // of the refreshes at 14 and 21 (8-bit).
    QCOMPARE(temperatures,
             (QStringList{" 25.062", " 25.062", " 25.062", " 25.062", " 25", " 25", " 25"}));
}

void MeasureTests::ticksHeldBackUntilEnabled() {
    SimSession sim;
    QVERIFY(sim.BoardUp());
    frmMain& f = sim.Form();
    sim.Transfers();
    sim.Clock().Script({36000});

    QVERIFY(!TicksEnabled());
    tmrMain_Timer();
    QCOMPARE(sim.Clock().Readings(), 0);
    QCOMPARE(sim.Transfers(), QStringList{});
    QCOMPARE(f.LastRefreshTime, 0.0);

    SetTicksEnabled(true);
    QVERIFY(TicksEnabled());
    tmrMain_Timer();
    QCOMPARE(WordReadsOf(sim.Transfers()).size(), 3);
    QCOMPARE(f.LastRefreshTime, 36000.0);
}

void MeasureTests::resolutionMask_data() {
    QTest::addColumn<QByteArray>("word");
    QTest::addColumn<QList<float>>("degrees");  // at resolution index 0..4

    // The masks' own table sits with the sensor's rules; this word tells each index apart.
    QTest::newRow("0x1A70") << QByteArray("0x1A70")
                            << QList<float>{26.4375f, 26.375f, 26.25f, 26.0f, 26.0f};
}

void MeasureTests::resolutionMask() {
    QFETCH(QByteArray, word);
    QFETCH(QList<float>, degrees);

    SimSession sim("temp_word=" + word);
    QVERIFY(sim.BoardUp());
    // Setpoints with a fraction: never masked.
    WriteRegisterWord(72, RegTHYST, int16_t(0xF580));  // -10.5
    WriteRegisterWord(72, RegTOS, 0x0A10);             // 10.0625
    for (int16_t index = 0; index < 5; ++index) {
        App().ResolutionIndex = index;
        ReadSensor();
        QCOMPARE(App().Temperature, degrees.at(index));
        QCOMPARE(App().THYSTValue, -10.5f);
        QCOMPARE(App().TOSValue, 10.0625f);
    }
}

void MeasureTests::oneShotIsUnmasked() {
    SimSession sim("config=0x20,temp_word=0x1910");
    QVERIFY(sim.BoardUp());
    frmMain& f = sim.Form();
    TestClock& clock = sim.Clock();
    App().ResolutionIndex = 4;
    SetTicksEnabled(true);
    tmrMain_Timer();
    QCOMPARE(App().Temperature, 25.0f);
    sim.Transfers();

    const double start = clock.Seconds();
    cmdOneShot_Click();
    QCOMPARE(App().Temperature, 25.0625f);
    QVERIFY(clock.Seconds() - start >= 0.1);
    QCOMPARE(sim.Transfers(), (QStringList{ByteWriteLine(72, RegOneShot, 0),
                                           WordReadLine(72, RegTemperature, 0x19, 0x10)}));
    // Neither the display nor the setpoints are touched.
    QCOMPARE(f.Strip2->PointCount(0), 1);
    QCOMPARE(f.Strip2->Caption(1), QStringLiteral("Temperature = 25.000°C"));

    clock.Advance(0.2);
    tmrMain_Timer();
    QCOMPARE(App().Temperature, 25.0f);
}

void MeasureTests::captions_data() {
    QTest::addColumn<float>("temperature");
    QTest::addColumn<float>("thyst");
    QTest::addColumn<float>("tos");
    QTest::addColumn<QString>("temperatureCaption");
    QTest::addColumn<QString>("thystCaption");
    QTest::addColumn<QString>("tosCaption");
    QTest::addColumn<float>("rounded");

    QTest::newRow("25.0625") << 25.0625f << 75.0f << -0.5f << "Temperature = 25.062°C"
                             << "THYST = 75°C"
                             << "TOS = -.5°C" << 25.062f;
    QTest::newRow("-0.0625") << -0.0625f << 74.5f << 0.0625f << "Temperature = -0.062°C"
                             << "THYST = 74.5°C"
                             << "TOS = .0625°C" << -0.062f;
    QTest::newRow("-10.25") << -10.25f << -55.0625f << 0.0f << "Temperature = -10.250°C"
                            << "THYST = -55.0625°C"
                            << "TOS = 0°C" << -10.25f;
    QTest::newRow("no reading yet") << 0.0f << 0.0f << 0.0f << "Temperature = 0.000°C"
                                    << "THYST = 0°C"
                                    << "TOS = 0°C" << 0.0f;
    QTest::newRow("ties to even upward")
        << 25.1875f << 127.0f << -128.9375f << "Temperature = 25.188°C"
        << "THYST = 127°C"
        << "TOS = -128.9375°C" << 25.188f;
    QTest::newRow("extremes") << -128.9375f << 1.5f << 100.0f << "Temperature = -128.938°C"
                              << "THYST = 1.5°C"
                              << "TOS = 100°C" << -128.938f;
    // Rounds to zero from below: no minus sign before 0.000.
    QTest::newRow("rounds to -0") << -0.0004f << 0.0f << 0.0f << "Temperature = 0.000°C"
                                  << "THYST = 0°C"
                                  << "TOS = 0°C" << 0.0f;
}

void MeasureTests::captions() {
    QFETCH(float, temperature);
    QFETCH(float, thyst);
    QFETCH(float, tos);
    QFETCH(QString, temperatureCaption);
    QFETCH(QString, thystCaption);
    QFETCH(QString, tosCaption);
    QFETCH(float, rounded);

    SimSession sim;
    QVERIFY(sim.BoardUp());
    sim.Transfers();
    StripChart& chart = *sim.Form().Strip2;
    const QString title = chart.Caption(0);
    App().Temperature = temperature;
    App().THYSTValue = thyst;
    App().TOSValue = tos;

    UpdateDisplay();

    QCOMPARE(App().RoundedTemperature, rounded);
    QCOMPARE(chart.Caption(1), temperatureCaption);
    QCOMPARE(chart.Caption(2), thystCaption);
    QCOMPARE(chart.Caption(3), tosCaption);
    QCOMPARE(chart.CaptionIndex(), 3);
    QCOMPARE(chart.Caption(0), title);
    for (int channel = 0; channel < 3; ++channel) QCOMPARE(chart.PointCount(channel), 1);
    QCOMPARE(sim.Transfers(), QStringList{});
}

void MeasureTests::failedReadEndsTheTick() {
    // The temperature read succeeds, the THYST read fails.
    SimSession sim("temp_word=0x1910,fail_after=1");
    QVERIFY(sim.BoardUp());
    frmMain& f = sim.Form();
    sim.Transfers();
    App().THYSTValue = 1.0f;
    App().TOSValue = 2.0f;
    sim.Clock().Script({36000});
    SetTicksEnabled(true);

    sim.ExpectFatal([] { tmrMain_Timer(); }, 3,
                    QStringLiteral("Communications Interrupted - Check USB connections"));
    if (QTest::currentTestFailed()) return;
    // The tick ends at the failed read: nothing after it is stored or shown.
    QCOMPARE(App().Temperature, 25.0625f);
    QCOMPARE(App().THYSTValue, 1.0f);
    QCOMPARE(App().TOSValue, 2.0f);
    QCOMPARE(f.Strip2->PointCount(0), 0);
    QCOMPARE(f.LastRefreshTime, 0.0);
    QCOMPARE(f.LastLogTime, 0.0);
    QCOMPARE(sim.Transfers().size(), 2);

    // Ticks and the one-shot button arriving while the message is up do nothing.
    sim.ExpectQuietAfterFatal([] { tmrMain_Timer(); });
    sim.ExpectQuietAfterFatal([] { cmdOneShot_Click(); });
}

// Sensors shown beside the selected one: after its three reads, one temperature word each, by
// ascending address, whatever order they were shown in; none for a hidden one or for the
// selected one itself; a sensor that is not there reads 0xFFFF, is handed over as no answer
// and ends nothing.
void MeasureTests::chartSensorReads_data() {
    QTest::addColumn<QList<int>>("shown");
    QTest::addColumn<QStringList>("extraReads");
    QTest::addColumn<QList<double>>("values");  // NaN: no answer

    const double none = std::nan("");
    QTest::newRow("none shown") << QList<int>{} << QStringList{} << QList<double>{};
    QTest::newRow("two") << QList<int>{0x4d, 0x49} << QStringList{"223 73 0 1 2", "223 77 0 1 2"}
                         << QList<double>{24.5, 25.0625};
    QTest::newRow("the selected one is not read twice")
        << QList<int>{0x48, 0x4d} << QStringList{"223 77 0 1 2"} << QList<double>{25.0625};
    QTest::newRow("one not there")
        << QList<int>{0x4e, 0x49} << QStringList{"223 73 0 1 2", "223 78 0 1 2"}
        << QList<double>{24.5, none};
}

void MeasureTests::chartSensorReads() {
    QFETCH(QList<int>, shown);
    QFETCH(QStringList, extraReads);
    QFETCH(QList<double>, values);
    SimSession sim("temp=24.5,temp_word=0x1910,extra=0x4d:rq561");
    QVERIFY(sim.BoardUp());
    frmMain& f = sim.Form();
    for (const int address : {0x48, 0x49, 0x4c, 0x4d, 0x4e})
        AddChartSensor(address, SensorKind::LM75);
    for (const int address : shown) {
        for (ChartSensor& sensor : App().ChartSensors) {
            if (sensor.address == address) sensor.shown = true;
        }
    }
    QSignalSpy changed(f.Strip2Traces, &ExtraTraces::TracesChanged);
    QSignalSpy handed(f.Strip2Traces, &ExtraTraces::ValueShown);
    sim.Clock().Script({36000});
    SetTicksEnabled(true);
    sim.Transfers();

    tmrMain_Timer();

    const QStringList transfers = sim.Transfers();
    QCOMPARE(WordReadsOf(transfers),
             QStringList({"223 72 0 1 2", "223 72 2 1 2", "223 72 3 1 2"}) + extraReads);
    QCOMPARE(transfers.size(), 3 + extraReads.size());
    QVERIFY(sim.FatalMessages().isEmpty());
    QCOMPARE(f.Strip2->LastValue(0), std::optional<float>(25.0625f));

    const std::vector<ExtraTrace>& traces = f.Strip2Traces->Traces();
    QCOMPARE(int(traces.size()), values.size());
    QCOMPARE(changed.size(), values.isEmpty() ? 0 : 1);
    QCOMPARE(handed.size(), values.size());
    for (qsizetype i = 0; i < values.size(); ++i) {
        QCOMPARE(handed[i][0].toInt(), int(i));
        QCOMPARE(traces[std::size_t(i)].address, int(extraReads[i].section(u' ', 1, 1).toInt()));
        QCOMPARE(traces[std::size_t(i)].value.has_value(), !std::isnan(values[i]));
        if (!std::isnan(values[i])) QCOMPARE(*traces[std::size_t(i)].value, values[i]);
    }
    // Named by address and the kind they were found as (all as LM75 here).
    for (const ExtraTrace& trace : traces) {
        QCOMPARE(trace.name, QStringLiteral("0x%1 LM75").arg(trace.address, 2, 16));
    }

    // Hidden again: the next refresh reads the three words alone and the chart drops the traces.
    for (ChartSensor& sensor : App().ChartSensors) sensor.shown = false;
    sim.Clock().Script({36001});
    tmrMain_Timer();
    QCOMPARE(sim.Transfers().size(), 3);
    QVERIFY(f.Strip2Traces->Traces().empty());
}

// A shown sensor that stops answering mid-run: from then on it is handed over as no answer,
// its read is still made on every refresh (it may come back), and the selected sensor goes on.
void MeasureTests::referenceIsASensorOnTheChart_data() {
    QTest::addColumn<int>("selected");
    QTest::addColumn<int>("reference");
    QTest::addColumn<int>("expected");  // 0: none
    QTest::newRow("the selected sensor") << 0x48 << 0x48 << 0x48;
    QTest::newRow("a sensor shown beside it") << 0x48 << 0x49 << 0x49;
    // The device changed: 0x48 is neither selected nor shown, so it is no reference.
    QTest::newRow("the sensor selected before") << 0x49 << 0x48 << 0;
    QTest::newRow("a sensor not shown") << 0x48 << 0x4c << 0;
}

void MeasureTests::referenceIsASensorOnTheChart() {
    QFETCH(int, selected);
    QFETCH(int, reference);
    QFETCH(int, expected);
    SimSession sim("extra=0x4c:lm75");
    QVERIFY(sim.BoardUp());
    frmMain& f = sim.Form();
    AddChartSensor(0x49, SensorKind::LM75);
    AddChartSensor(0x4c, SensorKind::LM75);
    for (ChartSensor& sensor : App().ChartSensors) sensor.shown = sensor.address == 0x49;
    App().DeviceAddress = selected;
    App().ReferenceAddress = reference;
    ReadSensor();
    UpdateDisplay();
    const std::optional<int32_t> chosen = f.Strip2Traces->Reference();
    QCOMPARE(chosen.value_or(0), expected);
}

void MeasureTests::chartSensorLostMidRun() {
    // Four register transfers a refresh: the fourth refresh's read of 0x4c is its first
    // unanswered one.
    SimSession sim("temp=24.5,extra=0x4c:lm75,lose=0x4c:12");
    QVERIFY(sim.BoardUp());
    frmMain& f = sim.Form();
    AddChartSensor(0x4c, SensorKind::LM75);
    App().ChartSensors.front().shown = true;
    sim.Transfers();
    QList<bool> answered;
    for (int refresh = 0; refresh < 6; ++refresh) {
        ReadSensor();
        UpdateDisplay();
        answered << f.Strip2Traces->Traces().at(0).value.has_value();
    }
    QCOMPARE(answered, (QList<bool>{true, true, true, false, false, false}));
    const QStringList transfers = sim.Transfers();
    QCOMPARE(transfers.size(), 24);
    QVERIFY(transfers.last().endsWith(QLatin1String("-> 0 ff ff")));
    QCOMPARE(f.Strip2Traces->Traces().at(0).values, uint64_t(6));
    QVERIFY(sim.FatalMessages().isEmpty());
    QCOMPARE(f.Strip2->PointCount(0), 6);
}

// What the chart makes of the sensors shown beside the selected one: a trace, a legend entry that
// assistive technology reads too, a line of the readout, a row of the statistics and a column of
// the saved data each; "no answer" once one is lost; and nothing of them once they are hidden.
void MeasureTests::chartShowsTheSensorsBeside() {
    // Five register transfers a refresh: 0x4c answers the first three refreshes.
    SimSession sim("temp=24.5,extra=0x4c:lm75,lose=0x4c:15");
    QVERIFY(sim.BoardUp());
    frmMain& f = sim.Form();
    StripChart& chart = *f.Strip2;
    double now = 1'800'000'000.0;
    chart.SetTimeSource([&now] { return now; });
    AddChartSensor(0x49, SensorKind::LM75);
    AddChartSensor(0x4c, SensorKind::LM75);
    for (ChartSensor& sensor : App().ChartSensors) sensor.shown = true;
    for (int refresh = 0; refresh < 3; ++refresh) {
        ReadSensor();
        UpdateDisplay();
        now += 0.1;
    }
    QCOMPARE(chart.ExtraSensorCount(), 2);
    QCOMPARE(chart.ExtraSensorName(1), QStringLiteral("0x4c LM75"));
    const QStringList legends = {"0x49 LM75 = 24.500°C", "0x4c LM75 = 24.500°C"};
    QCOMPARE(chart.ExtraLegend(0), legends[0]);
    QCOMPARE(
        chart.accessibleDescription(),
        QStringLiteral("Temperature = 24.500°C\nTHYST = 75°C\nTOS = 80°C\n") + legends.join(u'\n'));
    // The readout's lines of the sensors beside, on the newest column with a reading.
    auto newestReadout = [&chart] {
        for (int column = chart.PlotRect().width() - 1; column > 0; --column) {
            chart.SetCursorColumn(column);
            const QStringList lines = chart.CursorReadout().split(u'\n');
            if (lines.at(1) != QStringLiteral("-")) return lines.mid(4);
        }
        return QStringList();
    };
    QCOMPARE(newestReadout(), QStringList({"24.5", "24.5"}));
    QCOMPARE(chart.StatisticsText().split(u'\n').mid(1),
             QStringList({"0x49 LM75: Min 24.5000  Max 24.5000  Mean 24.5000 °C",
                          "0x4c LM75: Min 24.5000  Max 24.5000  Mean 24.5000 °C"}));

    for (int refresh = 0; refresh < 2; ++refresh) {
        ReadSensor();
        UpdateDisplay();
        now += 0.1;
    }
    QVERIFY(sim.FatalMessages().isEmpty());
    QCOMPARE(chart.ExtraLegend(1), QStringLiteral("0x4c LM75 = no answer"));
    QVERIFY(chart.accessibleDescription().endsWith(QStringLiteral("\n0x4c LM75 = no answer")));
    now += 0.5;  // the newest column holds the two refreshes without 0x4c alone
    ReadSensor();
    UpdateDisplay();
    now += 0.1;
    QCOMPARE(newestReadout(), QStringList({"24.5", "no answer"}));

    const QString path = sim.Folder() + QStringLiteral("/visible.csv");
    QString error;
    QVERIFY2(SaveVisibleData(chart, path, error), qPrintable(error));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    QCOMPARE(lines.size(), 8);  // the header, six refreshes and the empty end
    QCOMPARE(lines[0], QByteArray("Time,Temperature (\xc2\xb0"
                                  "C),THYST (\xc2\xb0"
                                  "C),TOS "
                                  "(\xc2\xb0"
                                  "C),0x49 LM75 (\xc2\xb0"
                                  "C),0x4c LM75 "
                                  "(\xc2\xb0"
                                  "C)\r"));
    for (int row = 1; row <= 6; ++row) {
        QVERIFY2(lines[row].endsWith(row <= 3 ? ",24.5,24.5\r" : ",24.5,\r"), lines[row].data());
    }

    for (ChartSensor& sensor : App().ChartSensors) sensor.shown = false;
    ReadSensor();
    UpdateDisplay();
    QCOMPARE(chart.ExtraSensorCount(), 0);
    QCOMPARE(chart.accessibleDescription().count(u'\n'), 2);
    QCOMPARE(chart.StatisticsText().count(u'\n'), 0);
}

QTEST_MAIN(MeasureTests)
#include "measure_tests.moc"
