#include "chart/stripchart.h"

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QPaintEvent>
#include <QScreen>
#include <QTest>
#include <QWheelEvent>
#include <cmath>

#include "chartfixture.h"

namespace {

using chartfixture::Start;

struct Fixture : chartfixture::ChartFixture {
    // One value per channel every 0.1 s for the given time.
    void Feed(double seconds, double temperature = 25, double thyst = 75, double tos = 80) {
        for (int i = RefreshesIn(seconds); i > 0; --i) Refresh(temperature, thyst, tos);
    }
};

QString Description(const QString& a, const QString& b, const QString& c) {
    return QStringList({a, b, c}).join(QLatin1Char('\n'));
}

// Rows of one image column holding exactly the given colour.
QList<int> RowsOf(const QImage& image, int x, QColor colour, const QRect& within) {
    QList<int> rows;
    for (int y = within.top(); y <= within.bottom(); ++y) {
        if (image.pixelColor(x, y) == colour) rows.append(y);
    }
    return rows;
}

int RowOfValue(const QRect& plot, double value, double bottom = -55, double top = 127) {
    return plot.top() +
           static_cast<int>(std::lround((top - value) * (plot.height() - 1) / (top - bottom)));
}

// Adds up the area of the chart's paint events.
struct PaintedArea : QObject {
    qint64 pixels = 0;
    bool counting = true;
    bool eventFilter(QObject*, QEvent* event) override {
        if (counting && event->type() == QEvent::Paint) {
            for (const QRect& r : static_cast<QPaintEvent*>(event)->region()) {
                pixels += qint64(r.width()) * r.height();
            }
        }
        return false;
    }
};

}  // namespace

class StripChartTest : public QObject {
    Q_OBJECT
private slots:
    void startsBlank();
    void captionWritesGoToTheSelectedCaption_data();
    void captionWritesGoToTheSelectedCaption();
    void accessibleTextFollowsCaptions();
    void addValueOnlyOnChannelsZeroToTwo();
    void zoomStaysBetweenMinimumAndWholeRun();
    void zoomingOutEarlyFollowsTheRun();
    void draggingHandlesZooms_data();
    void draggingHandlesZooms();
    void wheelZooms();
    void tracesAtTheirRows_data();
    void tracesAtTheirRows();
    void spikeShownWhenWholeDayIsShown_data();
    void spikeShownWhenWholeDayIsShown();
    void partialRepaintsAddUpToTheWholePicture();
    void aRefreshPaintsOnce();
};

// The chart knows nothing of the sensor: captions and scale come from whoever places it.
void StripChartTest::startsBlank() {
    StripChart chart;
    QCOMPARE(chart.CaptionIndex(), 0);
    for (int i = 0; i < StripChart::CaptionCount; ++i) QCOMPARE(chart.Caption(i), QString());
    QCOMPARE(chart.accessibleName(), QString());
    QCOMPARE(chart.ScaleBottom(), 0.0);
    QCOMPARE(chart.ScaleTop(), 100.0);
    QCOMPARE(chart.font().family(), QStringLiteral("Arial"));
    QCOMPARE(chart.font().pointSizeF(), 8.25);
    QVERIFY(chart.font().bold());
    QCOMPARE(chart.sizeHint(), QSize(441, 385));
}

void StripChartTest::captionWritesGoToTheSelectedCaption_data() {
    QTest::addColumn<QList<int>>("indexes");  // successive SetCaptionIndex calls
    QTest::addColumn<int>("selected");        // the index they leave
    QTest::newRow("title") << QList<int>{0} << 0;
    QTest::newRow("last legend line") << QList<int>{3} << 3;
    QTest::newRow("index too high ignored") << QList<int>{2, 4} << 2;
    QTest::newRow("negative index ignored") << QList<int>{1, -1} << 1;
}

void StripChartTest::captionWritesGoToTheSelectedCaption() {
    QFETCH(QList<int>, indexes);
    QFETCH(int, selected);
    StripChart chart;
    QStringList before;
    for (int i = 0; i < StripChart::CaptionCount; ++i) before << chart.Caption(i);
    for (int index : indexes) chart.SetCaptionIndex(index);
    QCOMPARE(chart.CaptionIndex(), selected);
    chart.SetCaption(QStringLiteral("TOS = -.5°C"));
    for (int i = 0; i < StripChart::CaptionCount; ++i) {
        QCOMPARE(chart.Caption(i), i == selected ? QStringLiteral("TOS = -.5°C") : before[i]);
    }
    QCOMPARE(chart.Caption(-1), QString());
    QCOMPARE(chart.Caption(StripChart::CaptionCount), QString());
}

void StripChartTest::accessibleTextFollowsCaptions() {
    StripChart chart;
    const QStringList first{"RQ561 Temperature (°C)", "Temperature", "THYST Setpoint",
                            "TOS Setpoint"};
    for (int i = 0; i < StripChart::CaptionCount; ++i) {
        chart.SetCaptionIndex(i);
        chart.SetCaption(first[i]);
    }
    QCOMPARE(chart.accessibleName(), first[0]);
    QCOMPARE(chart.accessibleDescription(), Description(first[1], first[2], first[3]));
    chart.SetCaptionIndex(0);
    chart.SetCaption(QStringLiteral("LM75 Temperature (°C)"));
    chart.SetCaptionIndex(2);
    chart.SetCaption(QStringLiteral("THYST = 75°C"));
    // What assistive technology is told, not just the widget's properties.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&chart);
    QVERIFY(accessible != nullptr);
    QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("LM75 Temperature (°C)"));
    QCOMPARE(accessible->text(QAccessible::Description),
             Description("Temperature", "THYST = 75°C", "TOS Setpoint"));
}

void StripChartTest::addValueOnlyOnChannelsZeroToTwo() {
    Fixture f;
    f.chart.AddValue(0, 25.0625);
    f.chart.AddValue(2, -0.5);
    f.chart.AddValue(2, -0.5);
    f.chart.AddValue(3, 1);
    f.chart.AddValue(-1, 1);
    QCOMPARE(f.chart.PointCount(0), 1);
    QCOMPARE(f.chart.PointCount(1), 0);
    QCOMPARE(f.chart.PointCount(2), 2);
    QCOMPARE(f.chart.PointCount(3), 0);
}

void StripChartTest::zoomStaysBetweenMinimumAndWholeRun() {
    Fixture f;
    QCOMPARE(f.chart.VisibleSpan(), StripChart::DefaultSpanSeconds);
    QVERIFY(!f.chart.ShowsWholeRun());
    f.Feed(3600);
    QCOMPARE(f.chart.VisibleSpan(), StripChart::DefaultSpanSeconds);
    f.chart.Zoom(0.5);
    QCOMPARE(f.chart.VisibleSpan(), 60.0);
    f.chart.Zoom(1e-6);
    QCOMPARE(f.chart.VisibleSpan(), StripChart::MinSpanSeconds);

    f.chart.Zoom(1e9);
    QVERIFY(f.chart.ShowsWholeRun());
    const double run = f.now - Start;
    QVERIFY(std::abs(f.chart.VisibleSpan() - run) < 0.01);
    f.Feed(600);  // the whole run stays in view as it grows
    QVERIFY(std::abs(f.chart.VisibleSpan() - (run + 600)) < 0.01);

    f.chart.Zoom(0.5);
    QVERIFY(!f.chart.ShowsWholeRun());
    QVERIFY(std::abs(f.chart.VisibleSpan() - (run + 600) / 2) < 0.01);
}

// While the run is shorter than the default span, zooming out cannot shrink the view, and the
// whole run stays in view once it outgrows the default span.
void StripChartTest::zoomingOutEarlyFollowsTheRun() {
    Fixture f;
    f.Feed(30);
    f.chart.Zoom(4);
    QCOMPARE(f.chart.VisibleSpan(), StripChart::DefaultSpanSeconds);
    QVERIFY(f.chart.ShowsWholeRun());
    f.Feed(300);
    QVERIFY(std::abs(f.chart.VisibleSpan() - (f.now - Start)) < 0.01);
}

void StripChartTest::draggingHandlesZooms_data() {
    QTest::addColumn<Qt::Edge>("edge");
    QTest::addColumn<int>("dx");
    QTest::addColumn<double>("factor");
    QTest::newRow("left handle outwards") << Qt::LeftEdge << -50 << 0.5;
    QTest::newRow("left handle inwards") << Qt::LeftEdge << 100 << 4.0;
    QTest::newRow("right handle outwards") << Qt::RightEdge << 50 << 0.5;
    QTest::newRow("right handle inwards") << Qt::RightEdge << -100 << 4.0;
}

void StripChartTest::draggingHandlesZooms() {
    QFETCH(Qt::Edge, edge);
    QFETCH(int, dx);
    QFETCH(double, factor);
    Fixture f;
    f.Feed(3600);
    const double span = f.chart.VisibleSpan();
    const QPoint grip = f.chart.ZoomHandleRect(edge).center();
    QTest::mousePress(&f.chart, Qt::LeftButton, {}, grip);
    QTest::mouseMove(&f.chart, grip + QPoint(dx / 2, 0));
    QTest::mouseMove(&f.chart, grip + QPoint(dx, 0));
    QTest::mouseRelease(&f.chart, Qt::LeftButton, {}, grip + QPoint(dx, 0));
    QVERIFY(std::abs(f.chart.VisibleSpan() - span * factor) < 0.01);

    // Once released, moving the mouse changes nothing; dragging the plot pans, keeping the span.
    QTest::mouseMove(&f.chart, grip);
    const QPoint middle = f.chart.PlotRect().center();
    QTest::mousePress(&f.chart, Qt::LeftButton, {}, middle);
    QTest::mouseMove(&f.chart, middle + QPoint(80, 0));
    QTest::mouseRelease(&f.chart, Qt::LeftButton, {}, middle + QPoint(80, 0));
    QVERIFY(std::abs(f.chart.VisibleSpan() - span * factor) < 0.01);
}

void StripChartTest::wheelZooms() {
    Fixture f;
    f.Feed(3600);
    auto turn = [&f](int delta) {
        const QPointF at = f.chart.PlotRect().center();
        QWheelEvent event(at, f.chart.mapToGlobal(at), {}, {0, delta}, Qt::NoButton, {},
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(&f.chart, &event);
    };
    turn(240);
    QVERIFY(std::abs(f.chart.VisibleSpan() - 60) < 0.01);
    turn(-480);
    QVERIFY(std::abs(f.chart.VisibleSpan() - 240) < 0.01);
}

void StripChartTest::tracesAtTheirRows_data() {
    QTest::addColumn<double>("bottom");
    QTest::addColumn<double>("top");
    QTest::newRow("the window's -55..127") << -55.0 << 127.0;
    QTest::newRow("0..100") << 0.0 << 100.0;
    QTest::newRow("20..80") << 20.0 << 80.0;
}

// 25 and 75 land on their rows of the scale in their channels' colours.
void StripChartTest::tracesAtTheirRows() {
    QFETCH(double, bottom);
    QFETCH(double, top);
    Fixture f;
    f.chart.SetScale(bottom, top);
    f.Feed(150, 25, 75, 80);
    const QImage image = f.Render();
    const QRect plot = f.chart.PlotRect();
    // Columns left of the legend, whose text is drawn in the same colours.
    for (int x : {plot.left() + 40, plot.center().x(), plot.center().x() + 50}) {
        const QList<int> red = RowsOf(image, x, QColor(255, 0, 0), plot);
        QCOMPARE(red.size(), 1);
        QVERIFY(std::abs(red.front() - RowOfValue(plot, 25, bottom, top)) <= 1);
        const QList<int> green = RowsOf(image, x, QColor(0, 128, 0), plot);
        QCOMPARE(green.size(), 1);
        QVERIFY(std::abs(green.front() - RowOfValue(plot, 75, bottom, top)) <= 1);
    }
}

void StripChartTest::spikeShownWhenWholeDayIsShown_data() {
    QTest::addColumn<int>("spikeIndex");
    QTest::newRow("first point") << 0;
    QTest::newRow("middle") << 500'000;
    QTest::newRow("newest point") << 863'999;
}

// A day of flat readings with one short peak, zoomed out to the whole day: the peak still
// reaches its row, in the column its time maps to, also at the very ends of the run.
void StripChartTest::spikeShownWhenWholeDayIsShown() {
    QFETCH(int, spikeIndex);
    constexpr int Count = 864'000;
    Fixture f;
    for (int i = 0; i < Count; ++i) {
        f.chart.AddValue(0, i == spikeIndex ? 100.0 : 20.0);
        if (i + 1 < Count) f.now += 0.1;
    }
    f.chart.Zoom(1e9);
    QVERIFY(f.chart.ShowsWholeRun());
    const QImage image = f.Render();
    const QRect plot = f.chart.PlotRect();
    const int peakRow = RowOfValue(plot, 100);
    QList<int> columns;
    for (int x = plot.left(); x <= plot.right(); ++x) {
        if (RowsOf(image, x, QColor(255, 0, 0), plot).contains(peakRow)) columns.append(x);
    }
    QCOMPARE(columns.size(), 1);
    // The whole-run view may leave up to 1 % of its width blank on the left.
    const double expectedX = plot.left() + static_cast<double>(spikeIndex) / Count * plot.width();
    QVERIFY2(std::abs(columns.front() - expectedX) <= 2 + plot.width() / 100.0,
             qPrintable(QString::number(columns.front())));
}

// Two minutes of ticks on a shown chart, each with its event loop pass as in the window: the
// picture scrolls a column at a time, strips and captions are repainted alone, and what is on
// the screen is exactly what a repaint of the whole chart gives.
void StripChartTest::partialRepaintsAddUpToTheWholePicture() {
    Fixture f;
    f.Feed(60);
    f.chart.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.chart));
    PaintedArea painted;
    f.chart.installEventFilter(&painted);
    // What is on the screen against a repaint of the whole chart; empty when they agree.
    auto differences = [&f, &painted] {
        const QImage shown = f.chart.screen()
                                 ->grabWindow(f.chart.winId())
                                 .toImage()
                                 .convertToFormat(QImage::Format_RGB32);
        painted.counting = false;
        const QImage whole = f.Render();
        painted.counting = true;
        QRect wrong;
        for (int y = 0; y < whole.height(); ++y) {
            for (int x = 0; x < whole.width(); ++x) {
                if (shown.pixel(x, y) != whole.pixel(x, y)) wrong |= QRect(x, y, 1, 1);
            }
        }
        return wrong;
    };
    constexpr int Ticks = 1200;
    for (int i = 0; i < Ticks; ++i) {
        const double temperature = 25 + 30 * std::sin(i / 40.0);
        f.chart.AddValue(0, temperature);
        f.chart.AddValue(1, 70 + (i / 300) * 5);
        // The last half minute with TOS off the scale (an arrow), the last ten seconds with the
        // cursor in the middle.
        f.chart.AddValue(2, i < 900 ? 80 : 150);
        if (i == 1100) f.chart.SetCursorColumn(f.chart.PlotRect().width() / 2);
        f.chart.SetCaptionIndex(1);
        f.chart.SetCaption(QStringLiteral("Temperature = %1°C").arg(temperature, 0, 'f', 3));
        // The repaint comes a little after the append, when the clock may have crossed into
        // the next column: the picture on screen is the one of the append's moment.
        const double appended = f.now;
        f.now += 0.05;
        QCoreApplication::processEvents();
        f.now = appended + 0.1;
        // Every few seconds, so that time labels are caught entering and leaving the view.
        if (i % 25 != 24) continue;
        f.now = appended;
        const QRect wrong = differences();
        f.now = appended + 0.1;
        QVERIFY2(wrong.isEmpty(),
                 qPrintable(QStringLiteral("tick %1: pixels differ within %2,%3 %4x%5")
                                .arg(i)
                                .arg(wrong.x())
                                .arg(wrong.y())
                                .arg(wrong.width())
                                .arg(wrong.height())));
    }
    f.chart.removeEventFilter(&painted);
    // Drawing the whole chart three times a second, as it scrolls, would be about a third; the
    // strips, captions, statistics line and a scroll's edges come to about a twentieth.
    const qint64 area = qint64(f.chart.width()) * f.chart.height();
    QVERIFY2(painted.pixels < Ticks * area / 10,
             qPrintable(QString::number(double(painted.pixels) / (Ticks * area))));
}

// A refresh as the program makes it: three appends and a new temperature caption. All the
// updates they ask for come to one paint: a second would cost a second wake-up and X round trip.
void StripChartTest::aRefreshPaintsOnce() {
    Fixture f;
    f.Feed(60);
    f.chart.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.chart));
    struct PaintCount : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            paints += event->type() == QEvent::Paint;
            return false;
        }
    } count;
    f.chart.installEventFilter(&count);
    constexpr int Ticks = 600;
    int most = 0;
    int total = 0;
    for (int i = 0; i < Ticks; ++i) {
        const double temperature = 25 + i * 0.0625;
        f.chart.AddValue(0, temperature);
        f.chart.AddValue(1, 75);
        f.chart.AddValue(2, 80);
        f.chart.SetCaptionIndex(1);
        f.chart.SetCaption(QStringLiteral("Temperature = %1°C").arg(temperature, 0, 'f', 3));
        f.now += 0.1;
        count.paints = 0;
        QCoreApplication::processEvents();
        most = std::max(most, count.paints);
        total += count.paints;
    }
    f.chart.removeEventFilter(&count);
    QCOMPARE(most, 1);
    QVERIFY2(total > Ticks * 9 / 10, qPrintable(QString::number(total)));
}

int RunStripChartTests(int argc, char** argv) {
    StripChartTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "stripchart_test.moc"
