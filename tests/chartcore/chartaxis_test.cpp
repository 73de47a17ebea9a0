/*
 * Tests the chart's time-axis helpers: floor division of millisecond values, time-of-day labels in
 * the local zone, the tick step chosen for a span and plot width, and ticks placed on local
 * multiples of that step. Rows that depend on the zone set it through SetTimeZone before calling
 * the axis code. cleanupTestCase unsets TZ, so suites run later in the same process see the
 * default zone again.
 */
#include "chartcore/chartaxis.h"

#include <QTest>
#include <cstdlib>
#include <ctime>

namespace {

// 2023-11-14 22:13:20 UTC.
constexpr std::int64_t Base = 1'700'000'000'000;

// tzset is needed so that the C library's local-time conversions pick up the new TZ before the
// next call.
void SetTimeZone(const char* zone) {
    setenv("TZ", zone, 1);
    tzset();
}

}  // namespace

class ChartAxisTest : public QObject {
    Q_OBJECT
private slots:
    void cleanupTestCase();
    void floorDivRoundsTowardsMinusInfinity_data();
    void floorDivRoundsTowardsMinusInfinity();
    void labelIsLocalTimeOfDay_data();
    void labelIsLocalTimeOfDay();
    void tickStepKeepsLabelsApart_data();
    void tickStepKeepsLabelsApart();
    void ticksFallOnLocalMultiples();
};

void ChartAxisTest::cleanupTestCase() {
    unsetenv("TZ");
    tzset();
}

// Pixel columns and ticks before 1970 depend on it: plain division would round towards zero.
void ChartAxisTest::floorDivRoundsTowardsMinusInfinity_data() {
    QTest::addColumn<qint64>("a");
    QTest::addColumn<qint64>("b");
    QTest::addColumn<qint64>("quotient");
    QTest::newRow("positive") << qint64{7} << qint64{2} << qint64{3};
    QTest::newRow("negative, remainder") << qint64{-7} << qint64{2} << qint64{-4};
    QTest::newRow("negative, exact") << qint64{-8} << qint64{2} << qint64{-4};
    QTest::newRow("zero") << qint64{0} << qint64{5} << qint64{0};
    // -1 ms falls in second -1, before the epoch; division that rounds towards zero would give 0,
    // the same second as 1 ms after it.
    QTest::newRow("just before the epoch") << qint64{-1} << qint64{1000} << qint64{-1};
    QTest::newRow("just after the epoch") << qint64{1} << qint64{1000} << qint64{0};
}

void ChartAxisTest::floorDivRoundsTowardsMinusInfinity() {
    QFETCH(qint64, a);
    QFETCH(qint64, b);
    QFETCH(qint64, quotient);
    QCOMPARE(chart::FloorDiv(a, b), quotient);
}

void ChartAxisTest::labelIsLocalTimeOfDay_data() {
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<qint64>("timeMs");
    QTest::addColumn<QString>("label");
    QTest::newRow("UTC") << QByteArray("UTC0") << qint64{Base} << "22 13 20";
    QTest::newRow("fraction of a second dropped")
        << QByteArray("UTC0") << qint64{Base + 999} << "22 13 20";
    QTest::newRow("one hour east") << QByteArray("CET-1") << qint64{Base} << "23 13 20";
    // 6 399 500 ms after 22:13:20 is 23:59:59.5, and the half second is dropped.
    QTest::newRow("last second before midnight")
        << QByteArray("UTC0") << qint64{Base + 6'399'500} << "23 59 59";
    QTest::newRow("midnight") << QByteArray("UTC0") << qint64{Base + 6'400'000} << "00 00 00";
    // Half a second before the epoch is second -1 when rounded down, the day's last second;
    // rounding towards zero would give 00 00 00.
    QTest::newRow("before 1970") << QByteArray("UTC0") << qint64{-500} << "23 59 59";
}

void ChartAxisTest::labelIsLocalTimeOfDay() {
    QFETCH(QByteArray, zone);
    QFETCH(qint64, timeMs);
    QFETCH(QString, label);
    SetTimeZone(zone.constData());
    QCOMPARE(QString::fromStdString(chart::TimeLabel(timeMs)), label);
}

void ChartAxisTest::tickStepKeepsLabelsApart_data() {
    QTest::addColumn<qint64>("spanMs");
    QTest::addColumn<int>("widthPx");
    QTest::addColumn<int>("minSpacingPx");
    QTest::addColumn<qint64>("stepMs");
    QTest::newRow("5 s") << qint64{5'000} << 400 << 60 << qint64{1'000};
    QTest::newRow("2 min") << qint64{120'000} << 400 << 66 << qint64{30'000};
    // 400 px at 40 px apart leaves room for 10 labels, and 100 000 ms over 10 is exactly 10 000
    // ms.
    QTest::newRow("exact fit") << qint64{100'000} << 400 << 40 << qint64{10'000};
    // One millisecond more no longer fits 10 000 ms steps, and the expected step jumps to 15 000
    // ms.
    QTest::newRow("one past a fit") << qint64{100'001} << 400 << 40 << qint64{15'000};
    // 400 / 66 leaves room for 6 labels, so each step must be at least 86 400 000 / 6 = 14 400 000
    // ms; the expected 21 600 000 ms is above that.
    QTest::newRow("24 h") << qint64{86'400'000} << 400 << 66 << qint64{21'600'000};
    QTest::newRow("a week") << qint64{604'800'000} << 400 << 66 << qint64{172'800'000};
}

void ChartAxisTest::tickStepKeepsLabelsApart() {
    QFETCH(qint64, spanMs);
    QFETCH(int, widthPx);
    QFETCH(int, minSpacingPx);
    QFETCH(qint64, stepMs);
    QCOMPARE(chart::TimeTickStepMs(spanMs, widthPx, minSpacingPx), stepMs);
}

void ChartAxisTest::ticksFallOnLocalMultiples() {
    SetTimeZone("IST-5:30");  // half-hour offset: UTC multiples of an hour are not local ones
    const std::int64_t start = Base + 123;
    const std::int64_t end = start + 4 * 3'600'000;
    const std::int64_t offset = chart::UtcOffsetMs(start);
    // 5 h 30 min east is 5.5 × 3 600 000 = 19 800 000 ms.
    QCOMPARE(offset, std::int64_t{19'800'000});
    // Hourly ticks over four hours that start 123 ms past Base: four local whole hours lie in
    // [start, end).
    const auto ticks = chart::TimeTicks(start, end, 3'600'000, offset);
    QCOMPARE(ticks.size(), std::size_t{4});
    QVERIFY(ticks.front() >= start && ticks.front() < start + 3'600'000);
    for (const std::int64_t tick : ticks) {
        QVERIFY(tick < end);
        // Zero minutes and seconds in the local label show each tick is on a local hour, not just
        // a UTC one.
        QCOMPARE(QString::fromStdString(chart::TimeLabel(tick)).right(5), QStringLiteral("00 00"));
    }
}

int RunChartAxisTests(int argc, char** argv) {
    ChartAxisTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "chartaxis_test.moc"
