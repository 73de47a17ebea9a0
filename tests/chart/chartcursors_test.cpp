/*
 * Tests a strip chart's A/B cursor pair: setting it by keys, modifier clicks and the context menu,
 * a readout whose figures are worked out here from the readings fed, lines that keep their times
 * while the view zooms and scrolls, Escape clearing, optional inclusion in pictures, saving the
 * readings between the cursors, and partial repaints that must match a whole render. The Fixture
 * feeds a predictable warming trace on a clock the test drives and keeps each reading, so expected
 * times, values and rows can be computed without the chart. ColumnsWith finds the pair's lines in
 * rendered images by exact colour. RunChartCursorsTests runs the class from argc and argv instead
 * of through QTEST_MAIN.
 */
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QImage>
#include <QKeyEvent>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "chart/chartexport.h"
#include "chart/chartmenu.h"
#include "chart/stripchart.h"
#include "chartfixture.h"
#include "logformat/logreader.h"
#include "widgets/commondialog.h"

namespace {

using chartfixture::Start;
// Colour of the pair's lines and readout frame; pixels are matched to it exactly.
const QColor PairColour(128, 0, 128);

// One fed reading: its time in ms on the fixture clock and the temperature sent.
struct Reading {
    std::int64_t timeMs;
    float temperature;
};

// A chart with its menu on a clock the test drives, fed a warming temperature: up a sensor
// step every second, with a step more on every seventh reading.
struct Fixture : chartfixture::ChartFixture {
    // Every reading in the order fed, ascending in time, from which expected readouts and saved
    // rows are worked out.
    std::vector<Reading> fed;
    // The chart gets its menu, whose actions the tests trigger and inspect by name.
    Fixture() { AddChartMenu(chart); }
    void Feed(double seconds) {
        // One reading per refresh falling within the given seconds.
        for (int i = RefreshesIn(seconds); i > 0; --i) {
            const auto n = static_cast<int>(fed.size());
            // Multiples of 0.0625 are exact in float and double, so values compare exactly; n = 0
            // gives 20.0625, n = 13 still 20.0625, n = 14 gives 20.125.
            const double t = 20 + 0.0625 * (n / 10) + (n % 7 == 0 ? 0.0625 : 0);
            // now is in seconds; the reading keeps it as whole milliseconds.
            fed.push_back({std::llround(now * 1000), static_cast<float>(t)});
            Refresh(t);
        }
    }
    QPoint AtColumn(int column) const {
        const QRect plot = chart.PlotRect();
        // A third of the way down the plot, column pixels in from its left edge.
        return {plot.left() + column, plot.top() + plot.height() / 3};
    }
    std::int64_t ColumnMs() const {
        // Whole milliseconds per pixel column; the division truncates, as the expected cursor
        // times assume.
        return (chart.ViewEndMs() - chart.ViewStartMs()) / chart.PlotRect().width();
    }
    // The newest reading at or before the time.
    std::optional<float> ValueAt(std::int64_t timeMs) const {
        std::optional<float> value;
        for (const Reading& r : fed) {
            // No break: fed is in time order, so the last match is the newest; no value when every
            // reading is later.
            if (r.timeMs <= timeMs) value = r.temperature;
        }
        return value;
    }
};

QString Fixed(double value) { return QString::number(value, 'f', 4); }

// The readout worked out from the readings fed, for A and B both set within the readings.
QStringList ExpectedReadout(const Fixture& f, std::int64_t a, std::int64_t b) {
    const QString format = QStringLiteral("HH:mm:ss.zzz");
    QStringList lines;
    // First line: both times of day to the millisecond and the span in seconds, negative when B is
    // before A.
    lines << QStringLiteral("A %1  B %2  B-A %3 s")
                 .arg(QDateTime::fromMSecsSinceEpoch(a).toString(format),
                      QDateTime::fromMSecsSinceEpoch(b).toString(format),
                      QString::number(static_cast<double>(b - a) / 1000.0, 'f', 3));
    const double atA = *f.ValueAt(a);
    const double atB = *f.ValueAt(b);
    // Second line: the trace's values at A and B, their difference and the rate per minute, e.g.
    // 0.125 over 20000 ms gives 0.375 per minute.
    lines << QStringLiteral("A %1  B %2  B-A %3 \u00b0C  %4 \u00b0C/min")
                 .arg(QString::number(atA, 'g', 10), QString::number(atB, 'g', 10),
                      Fixed(atB - atA), Fixed((atB - atA) * 60'000.0 / static_cast<double>(b - a)));
    std::vector<double> between;
    for (const Reading& r : f.fed) {
        // Readings from the earlier cursor to the later, both ends included, whichever of them is
        // A.
        if (r.timeMs >= std::min(a, b) && r.timeMs <= std::max(a, b))
            between.push_back(r.temperature);
    }
    double sum = 0;
    for (double v : between) sum += v;
    const double mean = sum / static_cast<double>(between.size());
    double squares = 0;
    for (double v : between) squares += (v - mean) * (v - mean);
    // Sample deviation with n - 1, which needs at least two readings between the cursors.
    const double sd = std::sqrt(squares / static_cast<double>(between.size() - 1));
    lines << QStringLiteral("Min %1  Max %2  Mean %3  SD %4 \u00b0C  (%5)")
                 .arg(Fixed(*std::min_element(between.begin(), between.end())),
                      Fixed(*std::max_element(between.begin(), between.end())), Fixed(mean),
                      Fixed(sd))
                 .arg(between.size());
    // The other two traces stay at 75 and 80, so their lines show no change.
    lines << QStringLiteral("A 75  B 75  B-A 0.0000 \u00b0C  0.0000 \u00b0C/min");
    lines << QStringLiteral("A 80  B 80  B-A 0.0000 \u00b0C  0.0000 \u00b0C/min");
    return lines;
}

// Columns of one image row holding exactly the colour.
QList<int> ColumnsWith(const QImage& image, int y, QColor colour) {
    QList<int> columns;
    for (int x = 0; x < image.width(); ++x) {
        // Exact equality: blended pixels of another shade are not counted.
        if (image.pixelColor(x, y) == colour) columns.append(x);
    }
    return columns;
}

// Opens the context menu at a point and closes it again, as a user who changed their mind.
void OpenMenuAt(StripChart& chart, QPoint at) {
    // Queued before the event: if the menu runs its own event loop, the timer fires inside it and
    // closes the popup, so sendEvent can return.
    QTimer::singleShot(0, [] {
        if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    });
    // The global position goes with the local one, as a real right-click would carry.
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, chart.mapToGlobal(at));
    QApplication::sendEvent(&chart, &event);
}

}  // namespace

class ChartCursorsTest : public QObject {
    Q_OBJECT
private slots:
    void readoutMeasuresTheTraceBetweenTheCursors_data();
    void readoutMeasuresTheTraceBetweenTheCursors();
    void thePairStaysOnItsTimesWhileTheViewMoves();
    void escapeClearsThePair();
    void picturesShowThePairOnlyWhenAsked();
    void savesTheDataBetweenTheCursors();
    void theScreenAgreesWithAWholeRepaintWhileThePairScrolls();
};

void ChartCursorsTest::readoutMeasuresTheTraceBetweenTheCursors_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("columnA");
    QTest::addColumn<int>("columnB");
    // Each way of setting the pair is checked on the same columns; the last row puts B left of A.
    QTest::newRow("keys") << "keys" << 100 << 300;
    QTest::newRow("clicks") << "clicks" << 100 << 300;
    QTest::newRow("menu") << "menu" << 100 << 300;
    QTest::newRow("B before A") << "keys" << 320 << 40;
}

void ChartCursorsTest::readoutMeasuresTheTraceBetweenTheCursors() {
    QFETCH(QString, how);
    QFETCH(int, columnA);
    QFETCH(int, columnB);
    Fixture f;
    // 300 s of readings, so the view is full before any cursor is set.
    f.Feed(300);
    f.chart.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.chart));
    // No cursor yet: no readout, no frame, and clearing and saving are disabled.
    QCOMPARE(f.chart.CursorPairReadout(), QString());
    QVERIFY(f.chart.CursorPairRect().isEmpty());
    QVERIFY(!f.Action("actClearCursors")->isEnabled());
    QVERIFY(!f.Action("actSaveDataBetweenCursors")->isEnabled());
    QSignalSpy changed(&f.chart, &StripChart::CursorsChanged);
    const std::int64_t columnMs = f.ColumnMs();
    QVERIFY(columnMs < 1000);
    for (const bool b : {false, true}) {
        const int column = b ? columnB : columnA;
        // Keys act at the hover cursor, so the mouse moves there first; Shift-click sets A and
        // Ctrl-click sets B; the menu route opens at the column and triggers the action.
        if (how == QLatin1String("keys")) {
            QTest::mouseMove(&f.chart, f.AtColumn(column));
            QTest::keyClick(&f.chart, b ? Qt::Key_B : Qt::Key_A);
        } else if (how == QLatin1String("clicks")) {
            QTest::mouseClick(&f.chart, Qt::LeftButton, b ? Qt::ControlModifier : Qt::ShiftModifier,
                              f.AtColumn(column));
        } else {
            OpenMenuAt(f.chart, f.AtColumn(column));
            f.Action(b ? "actSetCursorB" : "actSetCursorA")->trigger();
        }
    }
    // One CursorsChanged per cursor set.
    QCOMPARE(changed.count(), 2);
    // The start of the column, as the hover readout shows it; a click with a modifier does not
    // pan the view.
    QVERIFY(f.chart.FollowsLive());
    // A cursor lands on its column's start time: view start plus whole columns.
    const std::int64_t a = f.chart.ViewStartMs() + columnA * columnMs;
    const std::int64_t b = f.chart.ViewStartMs() + columnB * columnMs;
    QCOMPARE(f.chart.CursorA(), std::optional<std::int64_t>(a));
    QCOMPARE(f.chart.CursorB(), std::optional<std::int64_t>(b));
    QCOMPARE(f.chart.CursorPairReadout().split(QLatin1Char('\n')), ExpectedReadout(f, a, b));
    QVERIFY(f.Action("actClearCursors")->isEnabled());
    QVERIFY(f.Action("actSaveDataBetweenCursors")->isEnabled());

    // Drawn: a line at each cursor's column and the readout's frame in the plot.
    f.chart.SetCursorColumn(-1);  // the hover cursor's dotted line would cross one of them
    const QRect plot = f.chart.PlotRect();
    const QRect box = f.chart.CursorPairRect();
    QVERIFY(plot.contains(box));
    const QImage image = f.Render();
    // The middle row crosses the pair's lines at exactly two columns, left to right whichever is
    // A.
    QCOMPARE(ColumnsWith(image, plot.center().y(), PairColour),
             QList<int>({plot.left() + std::min(columnA, columnB),
                         plot.left() + std::max(columnA, columnB)}));
    // The readout frame's left and right edges are drawn in the pair's colour.
    QCOMPARE(image.pixelColor(box.left(), box.center().y()), PairColour);
    QCOMPARE(image.pixelColor(box.right(), box.center().y()), PairColour);
}

void ChartCursorsTest::thePairStaysOnItsTimesWhileTheViewMoves() {
    Fixture f;
    f.Feed(300);
    const std::int64_t a = *f.chart.TimeAtColumn(150);
    const std::int64_t b = *f.chart.TimeAtColumn(250);
    f.chart.SetCursorA(a);
    f.chart.SetCursorB(b);
    const QString readout = f.chart.CursorPairReadout();
    // The column each cursor time falls in, for times inside the view's half-open span; times
    // outside it give no line.
    auto expectLines = [&f, a, b] {
        const QRect plot = f.chart.PlotRect();
        QList<int> expected;
        for (const std::int64_t t : {a, b}) {
            if (t >= f.chart.ViewStartMs() && t < f.chart.ViewEndMs())
                expected.append(plot.left() +
                                static_cast<int>((t - f.chart.ViewStartMs()) / f.ColumnMs()));
        }
        return expected;
    };
    const int row = f.chart.PlotRect().center().y();
    // Zoomed out and in: the lines move to the columns of their times.
    for (const double factor : {2.0, 0.25}) {
        // Zooming changes the view, not the cursors' times.
        f.chart.Zoom(factor);
        QCOMPARE(f.chart.CursorA(), std::optional<std::int64_t>(a));
        QCOMPARE(f.chart.CursorB(), std::optional<std::int64_t>(b));
        QCOMPARE(ColumnsWith(f.Render(), row, PairColour), expectLines());
    }
    // Zoomed out once more, so both lines are in view before new readings scroll them.
    f.chart.Zoom(2.0);
    const QList<int> before = ColumnsWith(f.Render(), row, PairColour);
    QCOMPARE(before.size(), 2);
    // New readings scroll the lines to the left; the times and what they measure stay.
    f.Feed(5);
    QCOMPARE(f.chart.CursorA(), std::optional<std::int64_t>(a));
    QCOMPARE(f.chart.CursorPairReadout(), readout);
    const QList<int> after = ColumnsWith(f.Render(), row, PairColour);
    QCOMPARE(after, expectLines());
    QVERIFY(after[0] < before[0] && after[1] < before[1]);
    // Until they leave the view: then no line, but the readout stays.
    f.Feed(100);
    QCOMPARE(ColumnsWith(f.Render(), row, PairColour), QList<int>());
    QCOMPARE(f.chart.CursorPairReadout(), readout);
}

void ChartCursorsTest::escapeClearsThePair() {
    Fixture f;
    f.Feed(120);
    // A picture with no cursor set, for comparison once Escape has cleared the pair.
    const QImage without = f.Render();
    f.chart.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.chart));
    // Focus, so the key clicks reach the chart.
    f.chart.setFocus();
    QTest::mouseMove(&f.chart, f.AtColumn(50));
    QTest::keyClick(&f.chart, Qt::Key_A);
    QVERIFY(f.chart.CursorA());
    QVERIFY(!f.chart.CursorB());
    // A alone: its time and each trace's value there.
    QCOMPARE(f.chart.CursorPairReadout().split(QLatin1Char('\n')).size(), 4);
    QVERIFY(f.chart.CursorPairReadout().startsWith(QStringLiteral("A ")));
    QVERIFY(!f.Action("actSaveDataBetweenCursors")->isEnabled());
    QString error;
    QTemporaryDir dir;
    // Saving needs both cursors; it fails and says why.
    QVERIFY(!SaveDataBetweenCursors(f.chart, dir.filePath(QStringLiteral("x.csv")), error));
    QVERIFY(!error.isEmpty());
    // The keys set nothing while the hover cursor is away.
    QEvent leave(QEvent::Leave);
    // A Leave event takes the hover cursor away.
    QApplication::sendEvent(&f.chart, &leave);
    QTest::keyClick(&f.chart, Qt::Key_B);
    QVERIFY(!f.chart.CursorB());

    // Sent directly rather than by keyClick, so the event's accepted flag can be read afterwards.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&f.chart, &escape);
    QVERIFY(escape.isAccepted());
    QVERIFY(!f.chart.CursorA() && !f.chart.CursorB());
    QCOMPARE(f.chart.CursorPairReadout(), QString());
    QVERIFY(!f.Action("actClearCursors")->isEnabled());
    // Nothing left to clear: Escape goes on to whoever else wants it.
    QKeyEvent again(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&f.chart, &again);
    // Not accepted, so it passes on to the parent widgets.
    QVERIFY(!again.isAccepted());
    f.chart.hide();
    // Hidden and cleared, the chart renders as before any cursor was set.
    QCOMPARE(f.Render(), without);
}

void ChartCursorsTest::picturesShowThePairOnlyWhenAsked() {
    Fixture f;
    f.Feed(120);
    const QImage plain = f.Picture();
    f.chart.SetCursorA(*f.chart.TimeAtColumn(100));
    f.chart.SetCursorB(*f.chart.TimeAtColumn(200));
    // With the option off, set cursors leave pictures unchanged.
    QCOMPARE(f.Picture(), plain);
    QAction* option = f.Action("actCursorsInPictures");
    QVERIFY(option->isCheckable() && !option->isChecked());
    // The menu option and the chart's setting are one switch.
    option->setChecked(true);
    QVERIFY(f.chart.CursorsInPictures());
    QTemporaryDir dir;
    QString error;
    const QString png = dir.filePath(QStringLiteral("pair.png"));
    QVERIFY2(SaveChartPicture(f.chart, png, error), qPrintable(error));
    // Read back in one pixel format with Picture so the two images can compare equal.
    const QImage saved = QImage(png).convertToFormat(QImage::Format_RGB32);
    QCOMPARE(saved, f.Picture());
    QVERIFY(saved != plain);
    const QRect plot = f.chart.PlotRect();
    QCOMPARE(ColumnsWith(saved, plot.center().y(), PairColour),
             QList<int>({plot.left() + 100, plot.left() + 200}));
    // The hover cursor and the handles still stay out.
    f.chart.SetCursorColumn(150);
    QCOMPARE(f.Picture(), saved);
    option->setChecked(false);
    QCOMPARE(f.Picture(), plain);
}

void ChartCursorsTest::savesTheDataBetweenTheCursors() {
    Fixture f;
    f.Feed(300);
    const std::int64_t a = *f.chart.TimeAtColumn(300);
    // A later than B, so the saved span runs from b to a.
    const std::int64_t b = *f.chart.TimeAtColumn(100);  // B before A: the same span
    f.chart.SetCursorA(a);
    f.chart.SetCursorB(b);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("between.csv"));
    // The file dialog answers with the path and acceptance instead of waiting for a user.
    CommonDialog::SetResponderForTest([&](const QString&, const QString&, QString& name) {
        name = path;
        return true;
    });
    f.Action("actSaveDataBetweenCursors")->trigger();
    // An empty responder removes the substitute again.
    CommonDialog::SetResponderForTest({});
    const logformat::LogReadResult result = logformat::ReadLogFile(path.toStdString());
    QVERIFY2(result.ok, result.error.c_str());
    // The saved file holds one run, whose rows are the readings between the cursors.
    const auto& rows = result.content.runs.at(0).rows;
    std::vector<Reading> expected;
    for (const Reading& r : f.fed) {
        // Both ends included, as in the saved span.
        if (r.timeMs >= b && r.timeMs <= a) expected.push_back(r);
    }
    // More than 100 readings, so the comparison covers a real span.
    QVERIFY(expected.size() > 100);
    QCOMPARE(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        QCOMPARE(rows[i].timeMs, expected[i].timeMs);
        QCOMPARE(rows[i].temperature, expected[i].temperature);
        // The two constant traces are saved as THYST and TOS at 75 and 80.
        QCOMPARE(rows[i].thyst, 75.0f);
        QCOMPARE(rows[i].tos, 80.0f);
    }
}

// The chart repaints only strips and scrolls the rest: the pair's lines scroll with the data,
// and its readout, which stands still and changes while B is on the newest readings, must be
// repainted whole each time.
void ChartCursorsTest::theScreenAgreesWithAWholeRepaintWhileThePairScrolls() {
    Fixture f;
    f.Feed(60);
    f.chart.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.chart));
    const int last = f.chart.PlotRect().width() - 1;
    f.chart.SetCursorA(*f.chart.TimeAtColumn(last - 150));
    // B on the last column, so its value and the readout change with every new reading.
    f.chart.SetCursorB(*f.chart.TimeAtColumn(last));
    QCoreApplication::processEvents();
    // 400 appends, 0.1 s apart on the fixture clock, the temperature swinging between -5 and 55.
    for (int i = 0; i < 400; ++i) {
        const double temperature = 25 + 30 * std::sin(i / 40.0);
        f.chart.AddValue(0, temperature);
        f.chart.AddValue(1, 75);
        f.chart.AddValue(2, 80);
        // Compared with the picture of the append's moment, as the chart paints it.
        const double appended = f.now;
        // The paint during processEvents sees a clock 50 ms after the append; then the clock moves
        // to the next append's time.
        f.now += 0.05;
        QCoreApplication::processEvents();
        f.now = appended + 0.1;
        // Compared every 25th tick, 16 times in all.
        if (i % 25 != 24) continue;
        f.now = appended;
        // The pixels actually on screen, built up by the chart's partial repaints.
        const QImage shown = f.chart.screen()
                                 ->grabWindow(f.chart.winId())
                                 .toImage()
                                 .convertToFormat(QImage::Format_RGB32);
        const QImage whole = f.Render();
        QRect wrong;
        for (int y = 0; y < whole.height(); ++y) {
            for (int x = 0; x < whole.width(); ++x) {
                // Grows one rectangle around every differing pixel for the failure message;
                // uniting with the initial null rectangle gives the pixel's own.
                if (shown.pixel(x, y) != whole.pixel(x, y)) wrong |= QRect(x, y, 1, 1);
            }
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("tick %1: pixels differ within %2,%3 "
                                                            "%4x%5")
                                                 .arg(i)
                                                 .arg(wrong.x())
                                                 .arg(wrong.y())
                                                 .arg(wrong.width())
                                                 .arg(wrong.height())));
        // Back to the next append's time after comparing at the append's moment.
        f.now = appended + 0.1;
    }
}

// Runs the tests with the given arguments; qExec returns nonzero when any test failed.
int RunChartCursorsTests(int argc, char** argv) {
    ChartCursorsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "chartcursors_test.moc"
