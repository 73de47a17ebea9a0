#include <sys/stat.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPaintEvent>
#include <QPainter>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QStandardPaths>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <cmath>
#include <functional>

#include "chart/chartexport.h"
#include "chart/chartmenu.h"
#include "chart/logviewer.h"
#include "chart/sensorchart.h"
#include "chart/stripchart.h"
#include "chartcore/chartstore.h"
#include "chartfixture.h"
#include "logformat/logreader.h"
#include "widgets/commondialog.h"

namespace {

using chartfixture::Start;
// The scale and captions the window gives the chart.
constexpr chart::ValueRange FullScale{-55, 127};
const QStringList Captions = {QStringLiteral("RQ561 Temperature (°C)"),
                              QStringLiteral("Temperature"), QStringLiteral("THYST Setpoint"),
                              QStringLiteral("TOS Setpoint")};

struct Fixture : chartfixture::ChartFixture {
    std::vector<float> temperatures;  // every value fed to channel 0
    Fixture() {
        chart.SetScale(FullScale.bottom, FullScale.top);
        SetCaptions(Captions);
        AddChartMenu(chart);
    }
    // One reading per channel every 0.1 s; the temperature wobbles by a sensor step.
    void Feed(double seconds, double base = 25, double thyst = 75, double tos = 80) {
        const int rows = RefreshesIn(seconds);
        for (int i = 0; i < rows; ++i) {
            const double t = base + (i % 3 == 0 ? 0.0625 : 0);
            temperatures.push_back(static_cast<float>(t));
            Refresh(t, thyst, tos);
        }
    }
    void Wheel(QPoint at, int delta, Qt::KeyboardModifiers modifiers) {
        QWheelEvent event(at, chart.mapToGlobal(at), {}, {0, delta}, Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(&chart, &event);
    }
    void Drag(QPoint from, QPoint to) {
        QTest::mousePress(&chart, Qt::LeftButton, {}, from);
        QTest::mouseMove(&chart, (from + to) / 2);
        QTest::mouseMove(&chart, to);
        QTest::mouseRelease(&chart, Qt::LeftButton, {}, to);
    }
    double ValueAtRow(int y) const {
        const QRect plot = chart.PlotRect();
        const chart::ValueRange r = chart.ValueRange();
        return r.top - (y - plot.top()) * r.Span() / (plot.height() - 1);
    }
};

// Rows of the plot that hold the colour anywhere in its left half (clear of the legend).
QList<int> RowsWith(const QImage& image, const QRect& plot, QColor colour) {
    QList<int> rows;
    for (int y = plot.top(); y <= plot.bottom(); ++y) {
        for (int x = plot.left(); x <= plot.center().x(); ++x) {
            if (image.pixelColor(x, y) == colour) {
                rows.append(y);
                break;
            }
        }
    }
    return rows;
}

// Answers the modal dialogs that come up while `action` runs: the picture size with 800 x 600, a
// message box with `answer` where it has that button and OK otherwise. Returns the message
// boxes' texts in order.
QStringList AnswerDialogsDuring(QMessageBox::StandardButton answer,
                                const std::function<void()>& action) {
    QStringList texts;
    QSet<QWidget*> answered;
    // A dialog runs its own event loop, so only a timer gets to it while it is open.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || answered.contains(modal)) return;
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            answered.insert(box);
            texts << box->text();
            QAbstractButton* button = box->button(answer);
            (button ? button : box->button(QMessageBox::Ok))->click();
        } else if (auto* input = qobject_cast<QInputDialog*>(modal)) {
            answered.insert(input);
            input->setTextValue(QStringLiteral("800 x 600"));
            input->accept();
        }
    });
    poll.start(5);
    action();
    return texts;
}

// Pixels that belong to a trace (red, green or blue, also where a rasteriser smoothed them)
// in rows [top, bottom] between columns left and right.
int TracePixels(const QImage& image, int left, int right, int top, int bottom) {
    int n = 0;
    for (int y = top; y <= bottom; ++y) {
        for (int x = left; x <= right; ++x) {
            const QColor c = image.pixelColor(x, y);
            const int strongest = std::max({c.red(), c.green(), c.blue()});
            const int weakest = std::min({c.red(), c.green(), c.blue()});
            n += strongest - weakest > 90;
        }
    }
    return n;
}

// Records the region of every paint the chart receives.
class PaintSpy : public QObject {
public:
    QRegion painted;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted += static_cast<QPaintEvent*>(event)->region();
        return false;
    }
};

}  // namespace

class ChartViewTest : public QObject {
    Q_OBJECT
private slots:
    void defaultViewAndContextMenu();
    void fitToDataMakesSensorStepsVisibleAndFollows();
    void alertBandActionAndChartAgree();
    void sensorChartSetUpAndItsMenuAreTheMakersChoice();
    void ctrlWheelZoomsTheScaleAboutThePointer();
    void draggingTheAxisPansTheScale();
    void setpointsOffTheScaleAreMarkedAtTheEdge();
    void draggingThePlotPansBackInTime();
    void panStopsAtTheOldestData();
    void cursorReadoutFollowsMouseAndKeys();
    void cursorMoveRepaintsOnlyItsStrip();
    void statisticsOfTheVisibleWindow();
    void savesPicturesAndCopiesThem();
    void savesTheVisibleDataAsCsv();
    void opensAClassicLogBesideTheLiveChart();
    void opensTheLoggersCsvLogOfTwoSensorsAsOneRun();
    void opensTheVisibleDataItSaved();
    void aFileThatIsNoLogIsRefusedNamingTheLine();
    void aLongLogIsOpenedWhileTheWindowKeepsTurning();
    void cancellingTheOpeningLeavesNoHalfRun_data();
    void cancellingTheOpeningLeavesNoHalfRun();
    void savingAsksBeforeReplacingAndRefusesWhatIsNoFile_data();
    void savingAsksBeforeReplacingAndRefusesWhatIsNoFile();
    void svgPictureCutsTracesToThePlotLikeThePng_data();
    void svgPictureCutsTracesToThePlotLikeThePng();
    void picturesLeaveOutTheCursorAndTheZoomHandles();
    void tracesDoNotRunThroughTheLegend();
    void missingReadingsLeaveAGap_data();
    void missingReadingsLeaveAGap();
    void aLogLongerThanTheLiveStoreIsShownWhole();
    void aLogIsFittedToTheView_data();
    void aLogIsFittedToTheView();
    void theViewerOpensOverItsWindow();
};

void ChartViewTest::defaultViewAndContextMenu() {
    Fixture f;
    QCOMPARE(f.chart.ValueRange(), FullScale);
    QVERIFY(f.chart.FollowsLive());
    QVERIFY(!f.chart.FitsToData());
    QCOMPARE(f.chart.CursorColumn(), -1);
    QCOMPARE(f.chart.focusPolicy(), Qt::ClickFocus);  // out of the Tab order
    QCOMPARE(f.chart.contextMenuPolicy(), Qt::ActionsContextMenu);
    const QStringList texts = {QStringLiteral("Fit to data"),
                               QStringLiteral("Full scale"),
                               QStringLiteral("Follow live\tEnd"),
                               QString(),
                               QStringLiteral("Save picture..."),
                               QStringLiteral("Save picture at size..."),
                               QStringLiteral("Copy picture"),
                               QStringLiteral("Save visible data..."),
                               QStringLiteral("Save data between cursors..."),
                               QString(),
                               QStringLiteral("Open log..."),
                               QStringLiteral("Shade where the OS output was active"),
                               QString(),
                               QStringLiteral("Set cursor A here\tA"),
                               QStringLiteral("Set cursor B here\tB"),
                               QStringLiteral("Clear cursors\tEsc"),
                               QStringLiteral("Cursors in pictures")};
    QStringList actual;
    for (QAction* action : f.chart.actions()) actual << action->text();
    QCOMPARE(actual, texts);
    QVERIFY(!f.Action("actFollowLive")->isEnabled());
    // On the full scale a sensor step is lost, which is why the scale can be changed.
    f.Feed(120);
    const QRect plot = f.chart.PlotRect();
    const QImage image = f.Render();
    const QColor red(255, 0, 0);
    const QList<int> rows = RowsWith(image, plot, red);
    QVERIFY(!rows.isEmpty());
    QVERIFY(rows.last() - rows.first() <= 1);  // a 1/16 degree wobble is lost on this scale
}

// The menu's switch and the chart's own state stay one, whichever side changes.
void ChartViewTest::alertBandActionAndChartAgree() {
    Fixture f;
    QAction* band = f.Action("actAlertBand");
    QVERIFY(band != nullptr && band->isCheckable());
    for (const bool on : {true, false}) {
        band->trigger();
        QCOMPARE(f.chart.AlertBandShown(), on);
        QCOMPARE(band->isChecked(), on);
    }
    for (const bool on : {true, false, false, true}) {
        f.chart.SetAlertBandShown(on);
        QCOMPARE(band->isChecked(), on);
    }
}

// A bare chart has no menu; the one set-up gives scale, captions and tooltip without a menu.
void ChartViewTest::sensorChartSetUpAndItsMenuAreTheMakersChoice() {
    StripChart chart;
    QVERIFY(chart.actions().isEmpty());
    chart.SetCaptionIndex(2);
    SetUpSensorChart(chart, FullScale.bottom, FullScale.top, Captions[0]);
    QVERIFY(chart.actions().isEmpty());
    QCOMPARE(chart.ValueRange(), FullScale);
    for (int i = 0; i < Captions.size(); ++i) QCOMPARE(chart.Caption(i), Captions[i]);
    QCOMPARE(chart.CaptionIndex(), 2);
    QCOMPARE(chart.toolTip(),
             QStringLiteral("Drag the arrows at the edges of this graph to zoom in and out"));
    QCOMPARE(chart.accessibleName(), Captions[0]);
}

void ChartViewTest::fitToDataMakesSensorStepsVisibleAndFollows() {
    Fixture f;
    f.Feed(60);
    f.Action("actFitToData")->trigger();
    QVERIFY(f.chart.FitsToData());
    QVERIFY(f.Action("actFitToData")->isChecked());
    const chart::ValueRange fitted = f.chart.ValueRange();
    QVERIFY(fitted.bottom < 25 && fitted.top > 25.0625);
    QVERIFY(fitted.Span() <= 0.5);
    // The wobble of one sensor step now spans many rows.
    const QRect plot = f.chart.PlotRect();
    const QList<int> rows = RowsWith(f.Render(), plot, QColor(255, 0, 0));
    QVERIFY2(rows.last() - rows.first() > plot.height() / 10,
             qPrintable(QString::number(rows.last() - rows.first())));
    // Captions and legend stay as they are.
    QCOMPARE(f.chart.Caption(0), QStringLiteral("RQ561 Temperature (°C)"));

    // New data drives the fit while it stays on.
    f.chart.show();
    f.Feed(130, 30);
    QVERIFY(f.chart.ValueRange().bottom < 30 && f.chart.ValueRange().top > 30.0625);
    QVERIFY(f.chart.ValueRange().Span() <= 0.5);

    f.Action("actFullScale")->trigger();
    QCOMPARE(f.chart.ValueRange(), FullScale);
    QVERIFY(!f.chart.FitsToData());
    QVERIFY(!f.Action("actFitToData")->isChecked());
}

void ChartViewTest::ctrlWheelZoomsTheScaleAboutThePointer() {
    Fixture f;
    f.Feed(60);
    f.chart.FitToData();
    const QRect plot = f.chart.PlotRect();
    const QPoint at(plot.center().x(), plot.top() + plot.height() / 4);
    const double before = f.ValueAtRow(at.y());
    const double span = f.chart.ValueRange().Span();
    const double timeSpan = f.chart.VisibleSpan();
    f.Wheel(at, -120, Qt::ControlModifier);  // towards the user: more of the scale
    QVERIFY(!f.chart.FitsToData());          // a hand-made scale stops the fit
    QVERIFY(std::abs(f.chart.ValueRange().Span() - span * 1.25) < 1e-9);
    QVERIFY(std::abs(f.ValueAtRow(at.y()) - before) < 1e-9);
    f.Wheel(at, 240, Qt::ControlModifier);
    QVERIFY(std::abs(f.chart.ValueRange().Span() - span / 1.25) < 1e-9);
    QVERIFY(std::abs(f.ValueAtRow(at.y()) - before) < 1e-9);
    QCOMPARE(f.chart.VisibleSpan(), timeSpan);  // time untouched
    // Without Ctrl the wheel still zooms time, not the scale.
    const chart::ValueRange range = f.chart.ValueRange();
    f.Wheel(at, 240, {});
    QCOMPARE(f.chart.ValueRange(), range);
    QVERIFY(std::abs(f.chart.VisibleSpan() - timeSpan / 2) < 0.01);
}

void ChartViewTest::draggingTheAxisPansTheScale() {
    Fixture f;
    f.Feed(10);
    const QRect axis = f.chart.ValueAxisRect();
    const double perRow = FullScale.Span() / (f.chart.PlotRect().height() - 1);
    f.Drag(axis.center(), axis.center() + QPoint(0, 40));
    // Dragged down: the scale goes with the pointer, showing higher values.
    QVERIFY(std::abs(f.chart.ValueRange().bottom - (-55 + 40 * perRow)) < 1e-9);
    QVERIFY(std::abs(f.chart.ValueRange().Span() - FullScale.Span()) < 1e-9);
    QVERIFY(f.chart.FollowsLive());  // time untouched
}

void ChartViewTest::setpointsOffTheScaleAreMarkedAtTheEdge() {
    Fixture f;
    f.Feed(60, 25, 20, 80);  // THYST below the fitted range, TOS above
    f.chart.FitToData();
    const QRect plot = f.chart.PlotRect();
    const QImage image = f.Render();
    auto count = [&](QColor colour, int top, int bottom) {
        int n = 0;
        for (int y = top; y <= bottom; ++y) {
            for (int x = plot.left(); x <= plot.left() + 200; ++x)
                n += image.pixelColor(x, y) == colour;
        }
        return n;
    };
    const QColor green(0, 128, 0);
    const QColor blue(0, 0, 255);
    QVERIFY(count(blue, plot.top(), plot.top() + 8) > 10);         // TOS: arrow at the top
    QVERIFY(count(green, plot.bottom() - 8, plot.bottom()) > 10);  // THYST: at the bottom
    QCOMPARE(count(blue, plot.bottom() - 8, plot.bottom()), 0);
    QCOMPARE(count(green, plot.top(), plot.top() + 8), 0);
    // On the full scale they are lines, not markers.
    f.chart.ShowFullScale();
    const QImage full = f.Render();
    QVERIFY(RowsWith(full, plot, blue).size() <= 2);
}

void ChartViewTest::draggingThePlotPansBackInTime() {
    Fixture f;
    f.Feed(600);
    f.chart.show();
    const std::int64_t end = f.chart.ViewEndMs();
    const std::int64_t columnMs = (end - f.chart.ViewStartMs()) / f.chart.PlotRect().width();
    const QPoint middle = f.chart.PlotRect().center();
    f.Drag(middle, middle + QPoint(100, 0));
    QVERIFY(!f.chart.FollowsLive());
    QVERIFY(f.Action("actFollowLive")->isEnabled());
    const std::int64_t panned = f.chart.ViewEndMs();
    QVERIFY2(std::abs(panned - (end - 100 * columnMs)) <= columnMs,
             qPrintable(QString::number(panned - end)));
    // The view stays put while data arrives; the time zoom still works there.
    f.Feed(30);
    QCOMPARE(f.chart.ViewEndMs(), panned);
    const double span = f.chart.VisibleSpan();
    f.Wheel(middle, 240, {});
    QVERIFY(std::abs(f.chart.VisibleSpan() - span / 2) < 0.01);
    QVERIFY(!f.chart.FollowsLive());
    // End returns to the live view.
    f.chart.setFocus();
    QTest::keyClick(&f.chart, Qt::Key_End);
    QVERIFY(f.chart.FollowsLive());
    QVERIFY(f.chart.ViewEndMs() >= static_cast<std::int64_t>(f.now * 1000));
    // Dragging left past the present also ends in the live view.
    f.Drag(middle, middle + QPoint(60, 0));
    QVERIFY(!f.chart.FollowsLive());
    f.Drag(middle, middle - QPoint(200, 0));
    QVERIFY(f.chart.FollowsLive());
}

void ChartViewTest::panStopsAtTheOldestData() {
    Fixture f;
    f.Feed(300);
    const std::int64_t oldest = static_cast<std::int64_t>(Start * 1000);
    f.chart.PanColumns(-1'000'000);
    QVERIFY(!f.chart.FollowsLive());
    // The oldest reading is in view, and the span is kept.
    QVERIFY(f.chart.ViewStartMs() <= oldest);
    QVERIFY(f.chart.ViewEndMs() > oldest);
    QVERIFY(std::abs(f.chart.VisibleSpan() - 120) < 0.01);
    f.chart.PanColumns(1'000'000);
    QVERIFY(f.chart.FollowsLive());
}

void ChartViewTest::cursorReadoutFollowsMouseAndKeys() {
    Fixture f;
    f.Feed(600);
    f.chart.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.chart));
    const QRect plot = f.chart.PlotRect();
    QTest::mouseMove(&f.chart, QPoint(plot.left() + 200, plot.center().y()));
    QCOMPARE(f.chart.CursorColumn(), 200);
    // Each column holds several readings here: the temperature shows its min and max, the
    // steady setpoints one value.
    const std::int64_t columnMs = (f.chart.ViewEndMs() - f.chart.ViewStartMs()) / plot.width();
    QVERIFY(columnMs > 200);
    const std::int64_t columnStart = f.chart.ViewStartMs() + 200 * columnMs;
    const QStringList lines = f.chart.CursorReadout().split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 4);
    // Columns narrower than a second give the time to the millisecond.
    QCOMPARE(lines[0],
             QDateTime::fromMSecsSinceEpoch(columnStart).toString(QStringLiteral("HH:mm:ss.zzz")));
    QCOMPARE(lines[1], QStringLiteral("25 .. 25.0625"));
    QCOMPARE(lines[2], QStringLiteral("75"));
    QCOMPARE(lines[3], QStringLiteral("80"));

    // A click gives the focus; the arrows then move the cursor, Shift by ten.
    QTest::mouseClick(&f.chart, Qt::LeftButton, {}, QPoint(plot.left() + 200, plot.center().y()));
    QVERIFY(f.chart.hasFocus());
    QTest::keyClick(&f.chart, Qt::Key_Left);
    QCOMPARE(f.chart.CursorColumn(), 199);
    QTest::keyClick(&f.chart, Qt::Key_Right, Qt::ShiftModifier);
    QCOMPARE(f.chart.CursorColumn(), 209);
    for (int i = 0; i < 100; ++i) QTest::keyClick(&f.chart, Qt::Key_Right, Qt::ShiftModifier);
    QCOMPARE(f.chart.CursorColumn(), plot.width() - 1);  // stops at the last column
    // The pointer leaving the chart takes the readout with it, focus or not.
    QVERIFY(f.chart.hasFocus());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&f.chart, &leave);
    QCOMPARE(f.chart.CursorColumn(), -1);
    QTest::keyClick(&f.chart, Qt::Key_Left);  // the keys bring it back from the right end
    QCOMPARE(f.chart.CursorColumn(), plot.width() - 2);
    // Leaving the plot hides it.
    f.chart.clearFocus();
    QTest::mouseMove(&f.chart, QPoint(2, 2));
    QCOMPARE(f.chart.CursorColumn(), -1);
    QCOMPARE(f.chart.CursorReadout(), QString());
}

void ChartViewTest::cursorMoveRepaintsOnlyItsStrip() {
    Fixture f;
    f.Feed(600);
    f.chart.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.chart));
    const QRect plot = f.chart.PlotRect();
    f.chart.SetCursorColumn(100);
    QApplication::processEvents();
    PaintSpy spy;
    f.chart.installEventFilter(&spy);
    f.chart.SetCursorColumn(101);
    QApplication::processEvents();
    f.chart.removeEventFilter(&spy);
    QVERIFY(!spy.painted.isEmpty());
    // The old and new cursor strips and readout boxes, nothing else.
    const QRect bounds = spy.painted.boundingRect();
    QVERIFY2(bounds.width() < plot.width() / 2,
             qPrintable(QStringLiteral("%1 px wide").arg(bounds.width())));
    QVERIFY(bounds.contains(QRect(plot.left() + 100, plot.top(), 2, plot.height())));
}

void ChartViewTest::statisticsOfTheVisibleWindow() {
    Fixture f;
    f.Feed(600);
    // Live, two minutes: the last 1,200 readings (give or take the edge columns).
    auto expected = [&f](std::size_t from, std::size_t to) {
        double sum = 0;
        for (std::size_t i = from; i < to; ++i) sum += f.temperatures[i];
        return sum / static_cast<double>(to - from);
    };
    const chart::Statistics stats =
        f.chart.Store(0).Summarise(f.chart.ViewStartMs(), f.chart.ViewEndMs());
    QVERIFY(stats.count >= 1190 && stats.count <= 1210);
    const std::size_t n = f.temperatures.size();
    QVERIFY(std::abs(stats.Mean() - expected(n - stats.count, n)) < 1e-9);
    const QString text = f.chart.StatisticsText();
    QVERIFY2(text.contains(QStringLiteral("Min 25.0000")) &&
                 text.contains(QStringLiteral("Max 25.0625")) &&
                 text.contains(QStringLiteral("(%1 samples)").arg(stats.count)),
             qPrintable(text));
    // It follows the view: panned into a stretch at another temperature.
    f.Feed(300, 30);
    QVERIFY(f.chart.StatisticsText().contains(QStringLiteral("Min 30.0000")));
    f.chart.PanColumns(-f.chart.PlotRect().width() * 3);
    QVERIFY2(f.chart.StatisticsText().contains(QStringLiteral("Max 25.0625")),
             qPrintable(f.chart.StatisticsText()));
    // Nothing in view.
    Fixture empty;
    QCOMPARE(empty.chart.StatisticsText(), QStringLiteral("No temperature in view"));
}

void ChartViewTest::savesPicturesAndCopiesThem() {
    Fixture f;
    f.Feed(120);
    QTemporaryDir dir;
    QString error;
    const QString png = dir.filePath(QStringLiteral("chart.png"));
    QVERIFY2(SaveChartPicture(f.chart, png, error), qPrintable(error));
    const QImage saved(png);
    QCOMPARE(saved.size(), f.chart.size());
    QCOMPARE(saved.convertToFormat(QImage::Format_RGB32), f.Picture());

    const QString svg = dir.filePath(QStringLiteral("chart.svg"));
    QVERIFY2(SaveChartPicture(f.chart, svg, error), qPrintable(error));
    QSvgRenderer renderer(svg);
    QVERIFY(renderer.isValid());
    QCOMPARE(renderer.viewBox(), QRect(QPoint(0, 0), f.chart.size()));
    QFile svgFile(svg);
    QVERIFY(svgFile.open(QIODevice::ReadOnly));
    QVERIFY(svgFile.readAll().contains("RQ561 Temperature"));

    // At a chosen size: laid out anew (not stretched), and the chart on screen is left as it was.
    const QString big = dir.filePath(QStringLiteral("big.png"));
    QVERIFY2(SaveChartPicture(f.chart, big, error, QSize(1920, 1080)), qPrintable(error));
    const QImage bigImage(big);
    QCOMPARE(bigImage.size(), QSize(1920, 1080));
    QCOMPARE(f.chart.size(), QSize(441, 385));
    QCOMPARE(f.Picture(), saved.convertToFormat(QImage::Format_RGB32));
    f.chart.resize(1920, 1080);
    QCOMPARE(f.Picture(), bigImage.convertToFormat(QImage::Format_RGB32));
    f.chart.resize(441, 385);
    const QString bigSvg = dir.filePath(QStringLiteral("big.svg"));
    QVERIFY(SaveChartPicture(f.chart, bigSvg, error, QSize(1000, 600)));
    QCOMPARE(QSvgRenderer(bigSvg).viewBox(), QRect(0, 0, 1000, 600));
    struct SizeCase {
        const char* text;
        QSize size;
    };
    for (const SizeCase& c :
         {SizeCase{"1920 x 1080", {1920, 1080}}, SizeCase{" 800x600 ", {800, 600}},
          SizeCase{"1024*768", {1024, 768}}, SizeCase{"100 x 100", {}}, SizeCase{"big", {}},
          SizeCase{"1920", {}}, SizeCase{"99999 x 600", {}}, SizeCase{"8000 x 2000", {8000, 2000}},
          SizeCase{"4000 x 4000", {4000, 4000}}, SizeCase{"8001 x 200", {}},
          SizeCase{"4001 x 4000", {}}, SizeCase{"10000 x 10000", {}}}) {
        QCOMPARE(PictureSizeFromText(QString::fromLatin1(c.text)), c.size);
    }
    // A size past the bound is refused before anything is laid out or written.
    const QString huge = dir.filePath(QStringLiteral("huge.png"));
    QVERIFY(!SaveChartPicture(f.chart, huge, error, QSize(10000, 10000)));
    QVERIFY2(error.contains(QStringLiteral("10000 x 10000")), qPrintable(error));
    QVERIFY(!QFile::exists(huge));
    QCOMPARE(f.chart.size(), QSize(441, 385));

    QVERIFY(!SaveChartPicture(f.chart, dir.filePath(QStringLiteral("no/such/folder.png")), error));
    QVERIFY(!error.isEmpty());

    f.Action("actCopyPicture")->trigger();
    QCOMPARE(QApplication::clipboard()->image().size(), f.chart.size());

    // Through the menu, the file dialog answering.
    const QString viaMenu = dir.filePath(QStringLiteral("menu.svg"));
    CommonDialog::SetResponderForTest([&](const QString&, const QString& filter, QString& name) {
        name = viaMenu;
        return filter.contains(QStringLiteral("*.svg"));
    });
    f.Action("actSavePicture")->trigger();
    CommonDialog::SetResponderForTest({});
    QVERIFY(QSvgRenderer(viaMenu).isValid());
}

void ChartViewTest::savesTheVisibleDataAsCsv() {
    Fixture f;
    f.Feed(100, 25, 75, 80);
    f.Feed(100, 26, 70, 85);      // the setpoints change halfway
    f.chart.Zoom(100.0 / 120.0);  // a little more than the second half... just the last 100 s
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("visible.csv"));
    CommonDialog::SetResponderForTest([&](const QString&, const QString&, QString& name) {
        name = path;
        return true;
    });
    f.Action("actSaveVisibleData")->trigger();
    CommonDialog::SetResponderForTest({});

    // Read back by the program's own reader: exactly the visible readings.
    const logformat::LogReadResult result = logformat::ReadLogFile(path.toStdString());
    QVERIFY2(result.ok, result.error.c_str());
    const auto& rows = result.content.runs.at(0).rows;
    const chart::Statistics stats =
        f.chart.Store(0).Summarise(f.chart.ViewStartMs(), f.chart.ViewEndMs());
    QCOMPARE(rows.size(), stats.count);
    QVERIFY(rows.size() > 900);
    for (const logformat::LogRow& row : rows) {
        QVERIFY(row.timeMs >= f.chart.ViewStartMs() && row.timeMs < f.chart.ViewEndMs());
        const bool second = row.temperature >= 26;
        QCOMPARE(row.thyst, second ? 70.0f : 75.0f);
        QCOMPARE(row.tos, second ? 85.0f : 80.0f);
    }

    // And by Python's csv module, as a consumer of the file would.
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty()) QSKIP("python3 not found");
    QProcess process;
    process.start(
        python,
        {QStringLiteral("-c"),
         QStringLiteral("import csv,sys,datetime\n"
                        "rows=list(csv.reader(open(sys.argv[1],newline='',encoding='utf-8')))\n"
                        "assert rows[0]==['Time','Temperature (\u00b0C)','THYST (\u00b0C)','TOS "
                        "(\u00b0C)'],rows[0]\n"
                        "for r in rows[1:]:\n"
                        "  datetime.datetime.fromisoformat(r[0]); [float(v) for v in r[1:]]\n"
                        "print(len(rows)-1)\n"),
         path});
    QVERIFY(process.waitForFinished(30000));
    QVERIFY2(process.exitCode() == 0, process.readAllStandardError().constData());
    QCOMPARE(process.readAllStandardOutput().trimmed().toULongLong(), rows.size());
}

namespace {

// The path written, or an empty one (which no viewer opens) when the file could not be written.
QString WriteFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return {};
    return path;
}

const QByteArray ClassicHeader =
    "\r\nRQ561 Log File,\r\n\r\nTime,Temp \xb0"
    "C,THYST \xb0"
    "C,TOS \xb0"
    "C\r\n";

}  // namespace

void ChartViewTest::opensAClassicLogBesideTheLiveChart() {
    Fixture live;
    live.Feed(60);
    live.chart.PanColumns(-50);
    const std::int64_t liveEnd = live.chart.ViewEndMs();
    QTemporaryDir dir;
    QByteArray text = ClassicHeader + "0, 20, 75, 80,\r\n.25, 21, 75, 80,\r\n" + ClassicHeader;
    for (int i = 0; i < 4000; ++i) text += QByteArray::number(i * 0.25) + ", 30.5, 70, 85,\r\n";
    text += "1000.5, 30";  // the logger was still writing this line
    const QString path = WriteFile(dir, QStringLiteral("two runs.csv"), text);

    CommonDialog::SetResponderForTest([&](const QString&, const QString&, QString& name) {
        name = path;
        return true;
    });
    live.Action("actOpenLog")->trigger();
    CommonDialog::SetResponderForTest({});
    LogViewer* viewer = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* v = qobject_cast<LogViewer*>(w)) viewer = v;
    }
    QVERIFY(viewer != nullptr);
    std::unique_ptr<LogViewer> owner(viewer);
    QVERIFY(viewer->isVisible());
    QVERIFY(viewer->windowTitle().contains(QStringLiteral("two runs.csv")));
    // Its chart on the live chart's scale, with its title.
    QCOMPARE(viewer->Chart()->ValueRange(), FullScale);
    QCOMPARE(viewer->Chart()->Caption(0), Captions[0]);
    QCOMPARE(viewer->Chart()->Caption(1), QStringLiteral("Temperature"));

    // The live chart is as it was.
    QCOMPARE(live.chart.PointCount(0), 600);
    QCOMPARE(live.chart.ViewEndMs(), liveEnd);
    QVERIFY(!live.chart.FollowsLive());

    // The latest run is shown first, the whole of it; the cut line is mentioned.
    QCOMPARE(viewer->RunList()->count(), 2);
    QCOMPARE(viewer->RunList()->currentIndex(), 1);
    QVERIFY(viewer->Note()->isVisibleTo(viewer));
    QVERIFY2(viewer->Note()->text().contains(QStringLiteral("line 4011")),
             qPrintable(viewer->Note()->text()));
    StripChart* chart = viewer->Chart();
    QCOMPARE(chart->PointCount(0), 4000);
    QVERIFY(chart->ShowsWholeRun());
    const chart::Statistics stats =
        chart->Store(0).Summarise(chart->ViewStartMs(), chart->ViewEndMs());
    QCOMPARE(stats.count, std::uint64_t{4000});
    QCOMPARE(stats.min, 30.5f);
    // A classic log has no clock time: its time axis counts from 00 00 00.
    QCOMPARE(QDateTime::fromMSecsSinceEpoch(chart->Store(0).FirstTime()).time(), QTime(0, 0));
    // The same instrument as the live chart.
    QVERIFY(chart->findChild<QAction*>(QStringLiteral("actFitToData")) != nullptr);
    chart->FitToData();
    QVERIFY(chart->ValueRange().Span() < 2);

    viewer->RunList()->setCurrentIndex(0);
    QCOMPARE(viewer->Chart()->PointCount(0), 2);
    // Another run keeps the live chart's scale and title.
    QCOMPARE(viewer->Chart()->ValueRange(), FullScale);
    QCOMPARE(viewer->Chart()->Caption(0), Captions[0]);
    QCOMPARE(viewer->Chart()->Store(0).LastTime() - viewer->Chart()->Store(0).FirstTime(), 250);
}

// The logger's csv log of several sensors is one run, shown by its first sensor's readings at
// the times the rows were taken; the others are named.
void ChartViewTest::opensTheLoggersCsvLogOfTwoSensorsAsOneRun() {
    QTemporaryDir dir;
    const QString path =
        WriteFile(dir, QStringLiteral("sensors.csv"),
                  "time,elapsed_s,address,device,temperature_c,thyst_c,tos_c,os_output\n"
                  "2026-12-13T06:00:00.000+01:00,0.000,0x48,rq561,25.0625,75,80,0\n"
                  "2026-12-13T06:00:00.000+01:00,0.000,0x49,lm75,24.5,75,80,0\n"
                  "2026-12-13T06:00:01.000+01:00,1.000,0x48,rq561,25.125,75,80,0\n"
                  "2026-12-13T06:00:01.000+01:00,1.000,0x49,lm75,24,75,80,0\n"
                  "2026-12-13T06:00:02.000+01:00,2.000,0x48,rq561,25.25,75,80,0\n");
    QString error;
    std::unique_ptr<LogViewer> viewer(OpenLogViewer(path, nullptr, error));
    QVERIFY2(viewer, qPrintable(error));
    QCOMPARE(viewer->RunList()->count(), 1);
    QCOMPARE(viewer->RunList()->itemText(0),
             QStringLiteral("Sensor 0x48 rq561: 3 readings from line 2; also in the log: 0x49 "
                            "lm75 (2 readings)"));
    const chart::ChannelStore& store = viewer->Chart()->Store(0);
    QCOMPARE(store.Count(), std::size_t{3});
    QCOMPARE(store.FirstTime(), std::int64_t{1'797'138'000'000});  // 05:00:00 UTC
    QCOMPARE(store.LastTime(), std::int64_t{1'797'138'002'000});
}

void ChartViewTest::opensTheVisibleDataItSaved() {
    Fixture f;
    f.Feed(200, 25, 75, 80);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("visible.csv"));
    QString error;
    QVERIFY2(SaveVisibleData(f.chart, path, error), qPrintable(error));
    const chart::Statistics saved =
        f.chart.Store(0).Summarise(f.chart.ViewStartMs(), f.chart.ViewEndMs());

    std::unique_ptr<LogViewer> viewer(OpenLogViewer(path, nullptr, error));
    QVERIFY2(viewer, qPrintable(error));
    QCOMPARE(viewer->RunList()->count(), 1);
    QVERIFY(!viewer->Note()->isVisibleTo(viewer.get()));
    StripChart* chart = viewer->Chart();
    const chart::Statistics shown =
        chart->Store(0).Summarise(chart->ViewStartMs(), chart->ViewEndMs());
    QCOMPARE(shown.count, saved.count);
    QCOMPARE(shown.min, saved.min);
    QCOMPARE(shown.max, saved.max);
    QCOMPARE(shown.sum, saved.sum);
    // At the times they were taken.
    QCOMPARE(chart->Store(0).LastTime(), f.chart.Store(0).LastTime());
}

void ChartViewTest::aFileThatIsNoLogIsRefusedNamingTheLine() {
    QTemporaryDir dir;
    const QString path = WriteFile(dir, QStringLiteral("bad.csv"),
                                   ClassicHeader + "0, 20, 75, 80,\r\n.25, twenty, 75, 80,\r\n");
    QString error;
    QCOMPARE(OpenLogViewer(path, nullptr, error), nullptr);
    QVERIFY2(error.contains(QStringLiteral("Line 6")) && error.contains(QStringLiteral("bad.csv")),
             qPrintable(error));
    QCOMPARE(OpenLogViewer(dir.filePath(QStringLiteral("missing.csv")), nullptr, error), nullptr);
    QVERIFY2(error.contains(QStringLiteral("could not be opened")), qPrintable(error));
}

namespace {

// A classic log long enough that reading and showing it take a while: 3,000,000 readings.
constexpr int LongLogRows = 3'000'000;

QString WriteLongClassicLog(const QTemporaryDir& dir) {
    QByteArray text = ClassicHeader;
    text.reserve(LongLogRows * 24);
    for (int i = 0; i < LongLogRows; ++i) {
        text += QByteArray::number(i / 10) + '.' + char('0' + i % 10) + ", " +
                (i % 2 == 0 ? "25.5" : "25.0625") + ", 75, 80,\r\n";
    }
    return WriteFile(dir, QStringLiteral("long.csv"), text);
}

// Every log viewer there is, shown or not.
QList<LogViewer*> Viewers(QWidget& window) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QList<LogViewer*> viewers = window.findChildren<LogViewer*>();
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* v = qobject_cast<LogViewer*>(w); v && !viewers.contains(v)) viewers += v;
    }
    return viewers;
}

}  // namespace

// The file is read and put on the chart while the event loop keeps turning: a timer on the GUI
// thread is never held up for long, the viewer's first picture included.
void ChartViewTest::aLongLogIsOpenedWhileTheWindowKeepsTurning() {
    Fixture live;
    QTemporaryDir dir;
    const QString path = WriteLongClassicLog(dir);
    QVERIFY(!path.isEmpty());
    CommonDialog::SetResponderForTest([&](const QString&, const QString&, QString& name) {
        name = path;
        return true;
    });
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    int beats = 0;
    QTimer beat;
    beat.setInterval(20);
    connect(&beat, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longest = std::max(longest, now - last);
        last = now;
        ++beats;
    });
    clock.start();
    beat.start();
    live.Action("actOpenLog")->trigger();
    const qint64 opened = clock.elapsed();
    QTest::qWait(300);  // its first picture
    beat.stop();
    longest = std::max(longest, clock.elapsed() - last);
    CommonDialog::SetResponderForTest({});

    const QList<LogViewer*> viewers = Viewers(live.chart);
    QCOMPARE(viewers.size(), 1);
    std::unique_ptr<LogViewer> viewer(viewers.front());
    QVERIFY(viewer->isVisible());
    QCOMPARE(viewer->Chart()->PointCount(0), LongLogRows);
    QVERIFY(viewer->Chart()->isVisible());
    QCOMPARE(viewer->Chart()->Caption(0), Captions[0]);
    QVERIFY2(longest < 500, qPrintable(QStringLiteral("the event loop stood still for %1 ms (%2 "
                                                      "beats, opened after %3 ms)")
                                           .arg(longest)
                                           .arg(beats)
                                           .arg(opened)));
}

void ChartViewTest::cancellingTheOpeningLeavesNoHalfRun_data() {
    QTest::addColumn<QString>("phase");
    QTest::newRow("while reading") << QStringLiteral("Reading");
    QTest::newRow("while putting it on the chart") << QStringLiteral("Showing");
}

// Cancel, however far the opening got, leaves no viewer, no message and the live chart as it was.
void ChartViewTest::cancellingTheOpeningLeavesNoHalfRun() {
    QFETCH(QString, phase);
    Fixture live;
    live.Feed(10);
    QTemporaryDir dir;
    const QString path = WriteLongClassicLog(dir);
    QVERIFY(!path.isEmpty());
    CommonDialog::SetResponderForTest([&](const QString&, const QString&, QString& name) {
        name = path;
        return true;
    });
    bool pressed = false;
    bool messageShown = false;
    QTimer watch;
    watch.setInterval(1);
    connect(&watch, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (qobject_cast<QMessageBox*>(w) && w->isVisible()) {
                messageShown = true;
                w->close();
            }
        }
        auto* progress = live.chart.findChild<QProgressDialog*>(QStringLiteral("dlgLogProgress"));
        if (pressed || !progress || !progress->labelText().startsWith(phase)) return;
        auto* cancel = progress->findChild<QPushButton*>();
        QVERIFY(cancel);
        cancel->click();
        pressed = true;
    });
    watch.start();
    live.Action("actOpenLog")->trigger();
    QTest::qWait(50);
    watch.stop();
    CommonDialog::SetResponderForTest({});
    QVERIFY(pressed);
    QVERIFY(!messageShown);
    QVERIFY(Viewers(live.chart).isEmpty());
    QVERIFY(live.chart.findChild<QProgressDialog*>() == nullptr);
    QCOMPARE(live.chart.PointCount(0), 100);
}

namespace {

enum class Target { Missing, File, Fifo, Folder };

}  // namespace

// Each save of the menu asks before it replaces a file, and refuses what is no regular file
// instead of renaming a file over it.
void ChartViewTest::savingAsksBeforeReplacingAndRefusesWhatIsNoFile_data() {
    QTest::addColumn<QByteArray>("action");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("target");
    QTest::addColumn<int>("answer");
    const QList<QPair<QByteArray, QString>> saves = {
        {"actSavePicture", QStringLiteral("chart.png")},
        {"actSavePictureAtSize", QStringLiteral("chart.svg")},
        {"actSaveVisibleData", QStringLiteral("visible.csv")}};
    for (const auto& [action, name] : saves) {
        auto row = [&](const char* what) {
            return &QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(action, what)));
        };
        *row("new file") << action << name << int(Target::Missing) << int(QMessageBox::No);
        *row("replace declined") << action << name << int(Target::File) << int(QMessageBox::No);
        *row("replace accepted") << action << name << int(Target::File) << int(QMessageBox::Yes);
        *row("fifo") << action << name << int(Target::Fifo) << int(QMessageBox::Yes);
        *row("folder") << action << name << int(Target::Folder) << int(QMessageBox::Yes);
    }
}

void ChartViewTest::savingAsksBeforeReplacingAndRefusesWhatIsNoFile() {
    QFETCH(QByteArray, action);
    QFETCH(QString, name);
    QFETCH(int, target);
    QFETCH(int, answer);
    Fixture f;
    f.Feed(30);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    const QByteArray earlier = "an earlier file\n";
    switch (Target(target)) {
        case Target::Missing:
            break;
        case Target::File: {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(earlier), earlier.size());
            break;
        }
        case Target::Fifo:
            QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
            break;
        case Target::Folder:
            QVERIFY(QDir(dir.path()).mkdir(name));
            break;
    }
    // The file dialog: this file first, then a cancel.
    int dialogs = 0;
    CommonDialog::SetResponderForTest([&](const QString&, const QString&, QString& chosen) {
        chosen = path;
        return ++dialogs == 1;
    });
    const QStringList boxes = AnswerDialogsDuring(QMessageBox::StandardButton(answer),
                                                  [&] { f.Action(action.constData())->trigger(); });
    CommonDialog::SetResponderForTest({});

    auto contents = [&path] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QString shown = QDir::toNativeSeparators(path);
    struct stat st {};
    switch (Target(target)) {
        case Target::Missing:
            QCOMPARE(boxes, QStringList());
            QCOMPARE(dialogs, 1);
            QVERIFY(contents().size() > 100);
            break;
        case Target::File:
            QCOMPARE(boxes.size(), 1);
            QVERIFY2(boxes[0].contains(shown) && boxes[0].contains(QStringLiteral("replace")),
                     qPrintable(boxes[0]));
            if (answer == QMessageBox::No) {
                // The dialog comes again; cancelled there, the file is as it was.
                QCOMPARE(dialogs, 2);
                QCOMPARE(contents(), earlier);
            } else {
                QCOMPARE(dialogs, 1);
                QVERIFY(contents().size() > 100);
            }
            break;
        case Target::Fifo:
        case Target::Folder:
            QCOMPARE(boxes.size(), 1);
            QVERIFY2(
                boxes[0].contains(shown) && boxes[0].contains(QStringLiteral("not a regular file")),
                qPrintable(boxes[0]));
            QCOMPARE(stat(QFile::encodeName(path).constData(), &st), 0);
            QVERIFY(Target(target) == Target::Fifo ? S_ISFIFO(st.st_mode) : S_ISDIR(st.st_mode));
            break;
    }
}

namespace {

// The SVG as a browser would show it: rasterised by rsvg-convert, or by Qt's renderer where
// that is not installed (both draw what the file holds, clipped or not).
QImage Rasterised(const QString& svg, QSize size) {
    const QString rsvg = QStandardPaths::findExecutable(QStringLiteral("rsvg-convert"));
    if (!rsvg.isEmpty()) {
        QProcess process;
        process.start(rsvg, {QStringLiteral("-w"), QString::number(size.width()),
                             QStringLiteral("-h"), QString::number(size.height()),
                             QStringLiteral("-b"), QStringLiteral("white"), svg});
        if (!process.waitForFinished(30000) || process.exitCode() != 0) return {};
        return QImage::fromData(process.readAllStandardOutput(), "PNG")
            .convertToFormat(QImage::Format_RGB32);
    }
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QSvgRenderer(svg).render(&painter);
    return image;
}

}  // namespace

// Values beyond the scale: the PNG shows nothing of them inside the plot but their arrows, and
// the SVG must show the same, not lines along the plot's edges.
void ChartViewTest::svgPictureCutsTracesToThePlotLikeThePng_data() {
    QTest::addColumn<bool>("fit");
    QTest::newRow("fit to data, setpoints above and below") << true;
    QTest::newRow("scale zoomed, temperature above and below") << false;
}

void ChartViewTest::svgPictureCutsTracesToThePlotLikeThePng() {
    QFETCH(bool, fit);
    Fixture f;
    if (fit) {
        f.Feed(60, 25, 20, 80);
        f.chart.FitToData();
    } else {
        f.Feed(30, 20);
        f.Feed(30, 40);
        const QRect plot = f.chart.PlotRect();
        // Two notches in about the middle of the plot's height, then on to 30 degrees.
        for (int i = 0; i < 12; ++i) f.Wheel(plot.center(), 120, Qt::ControlModifier);
        const chart::ValueRange zoomed = f.chart.ValueRange();
        f.chart.SetValueRange({30 - zoomed.Span() / 2, 30 + zoomed.Span() / 2});
        QVERIFY(f.chart.ValueRange().bottom > 20 && f.chart.ValueRange().top < 40);
    }
    QTemporaryDir dir;
    QString error;
    const QString png = dir.filePath(QStringLiteral("chart.png"));
    const QString svg = dir.filePath(QStringLiteral("chart.svg"));
    QVERIFY2(SaveChartPicture(f.chart, png, error), qPrintable(error));
    QVERIFY2(SaveChartPicture(f.chart, svg, error), qPrintable(error));
    const QImage fromPng = QImage(png).convertToFormat(QImage::Format_RGB32);
    const QImage fromSvg = Rasterised(svg, f.chart.size());
    QCOMPARE(fromSvg.size(), fromPng.size());

    // Along the top and bottom edges, clear of the arrows at the left and the legend at the
    // right: traces may cross the edge there, but not run along it.
    const QRect plot = f.chart.PlotRect();
    const int left = plot.left() + 150;
    const int right = plot.center().x() + 40;
    for (const int edge : {plot.top(), plot.bottom()}) {
        const int inPng = TracePixels(fromPng, left, right, edge - 3, edge + 3);
        const int inSvg = TracePixels(fromSvg, left, right, edge - 3, edge + 3);
        QVERIFY2(inSvg <= inPng + 8, qPrintable(QStringLiteral("row %1: %2 trace pixels in the "
                                                               "SVG, %3 in the PNG")
                                                    .arg(edge)
                                                    .arg(inSvg)
                                                    .arg(inPng)));
    }
}

void ChartViewTest::picturesLeaveOutTheCursorAndTheZoomHandles() {
    Fixture f;
    f.Feed(60);
    f.chart.SetCursorColumn(150);
    const QImage onScreen = f.Render();
    f.chart.SetCursorColumn(-1);
    const QImage withoutCursor = f.Render();
    f.chart.SetCursorColumn(150);
    QVERIFY(onScreen != withoutCursor);

    QTemporaryDir dir;
    QString error;
    const QString png = dir.filePath(QStringLiteral("chart.png"));
    QVERIFY2(SaveChartPicture(f.chart, png, error), qPrintable(error));
    const QImage saved = QImage(png).convertToFormat(QImage::Format_RGB32);
    f.Action("actCopyPicture")->trigger();
    const QImage copied = QApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32);
    const QColor background = f.chart.palette().color(QPalette::Button);
    for (const QImage& picture : {saved, copied}) {
        QCOMPARE(picture.size(), f.chart.size());
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                const QPoint at(x, y);
                const bool handle = f.chart.ZoomHandleRect(Qt::LeftEdge).contains(at) ||
                                    f.chart.ZoomHandleRect(Qt::RightEdge).contains(at);
                const QColor expected = handle ? background : withoutCursor.pixelColor(at);
                if (picture.pixelColor(at) != expected) {
                    QFAIL(qPrintable(QStringLiteral("pixel %1,%2 differs%3")
                                         .arg(x)
                                         .arg(y)
                                         .arg(handle ? " in a zoom handle" : "")));
                }
            }
        }
    }
    // The chart on screen keeps its cursor.
    QCOMPARE(f.chart.CursorColumn(), 150);
    QCOMPARE(f.Render(), onScreen);
}

// A temperature at the height of the THYST legend: the words stand on the chart's background.
void ChartViewTest::tracesDoNotRunThroughTheLegend() {
    Fixture f;
    const int legendRow = static_cast<int>(std::lround(0.13 * f.chart.height()));
    const double value = f.ValueAtRow(legendRow);
    f.Feed(120, value, -50, -40);
    const QImage image = f.Render();
    QCOMPARE(image.pixelColor(f.chart.PlotRect().left() + 20, legendRow), QColor(255, 0, 0));
    // Just left of the legend's right end, where its last letters stand.
    const int legendRight = static_cast<int>(std::lround(0.95 * f.chart.width()));
    QList<int> red;
    for (int x = legendRight - 30; x < legendRight - 2; ++x) {
        if (image.pixelColor(x, legendRow) == QColor(255, 0, 0)) red << x;
    }
    QVERIFY2(red.isEmpty(), qPrintable(QStringLiteral("trace at x = %1").arg(red.value(0))));
}

// Readings every 0.1 s, then a pause, then on at another temperature: the chart draws no line
// through a pause of several readings, and joins readings across one missed.
void ChartViewTest::missingReadingsLeaveAGap_data() {
    QTest::addColumn<double>("pause");  // seconds without readings
    QTest::addColumn<double>("span");   // seconds in view
    QTest::addColumn<bool>("joined");
    QTest::newRow("one reading missed, 5 s in view") << 0.2 << 5.0 << true;
    QTest::newRow("ten readings missed, 5 s in view") << 1.0 << 5.0 << false;
    QTest::newRow("20 s missed, 2 min in view") << 20.0 << 120.0 << false;
    QTest::newRow("an hour missed, 2 h in view") << 3600.0 << 7200.0 << false;
}

void ChartViewTest::missingReadingsLeaveAGap() {
    QFETCH(double, pause);
    QFETCH(double, span);
    QFETCH(bool, joined);
    Fixture f;
    f.Feed(span, 20);
    const std::int64_t lastBefore = f.chart.Store(0).LastTime();
    f.now += pause - 0.1;
    f.Feed(span / 3, 30);
    const std::int64_t firstAfter = lastBefore + std::llround(pause * 1000);
    f.chart.Zoom(span / f.chart.VisibleSpan());
    QVERIFY(std::abs(f.chart.VisibleSpan() - span) < 1);

    const QImage image = f.Render();
    const QRect plot = f.chart.PlotRect();
    const std::int64_t start = f.chart.ViewStartMs();
    const double columnMs =
        static_cast<double>(f.chart.ViewEndMs() - start) / static_cast<double>(plot.width());
    auto columnOf = [&](std::int64_t timeMs) {
        return plot.left() + static_cast<int>(static_cast<double>(timeMs - start) / columnMs);
    };
    // The columns strictly between the last reading before and the first after.
    int traced = 0;
    int between = 0;
    for (int x = columnOf(lastBefore) + 1; x < columnOf(firstAfter); ++x) {
        ++between;
        for (int y = plot.top(); y <= plot.bottom(); ++y) {
            if (image.pixelColor(x, y) == QColor(255, 0, 0)) {
                ++traced;
                break;
            }
        }
    }
    QVERIFY(between > 3);
    QCOMPARE(traced, joined ? between : 0);
    // The trace itself is there on both sides.
    for (const int x : {columnOf(lastBefore) - 1, columnOf(firstAfter) + 1}) {
        bool found = false;
        for (int y = plot.top(); y <= plot.bottom() && !found; ++y)
            found = image.pixelColor(x, y) == QColor(255, 0, 0);
        QVERIFY2(found, qPrintable(QStringLiteral("no trace at x = %1").arg(x)));
    }
}

// Longer than the live chart's store holds (a little over a day at ten readings a second).
void ChartViewTest::aLogLongerThanTheLiveStoreIsShownWhole() {
    logformat::LogContent content;
    content.kind = logformat::LogKind::DataCsv;
    logformat::LogRun run;
    run.firstLine = 2;
    constexpr std::size_t Rows = 1'300'000;
    constexpr std::int64_t First = 1'700'000'000'000;
    run.rows.reserve(Rows);
    for (std::size_t i = 0; i < Rows; ++i) {
        run.rows.push_back({First + static_cast<std::int64_t>(i) * 100,
                            static_cast<float>(20 + (i * 7 % 1000) / 100.0), 75, 80});
    }
    run.rows.front().temperature = -40;  // only in the first reading
    content.runs.push_back(std::move(run));
    LogViewer viewer(QStringLiteral("long.csv"), std::move(content));
    StripChart* chart = viewer.Chart();
    QCOMPARE(chart->PointCount(0), qsizetype(Rows));
    QCOMPARE(chart->Store(0).FirstTime(), First);
    QVERIFY(chart->ShowsWholeRun());
    const chart::Statistics shown =
        chart->Store(0).Summarise(chart->ViewStartMs(), chart->ViewEndMs());
    QCOMPARE(shown.count, std::uint64_t{Rows});
    QCOMPARE(shown.min, -40.0f);
    QVERIFY2(chart->StatisticsText().contains(QStringLiteral("(%1 samples)").arg(Rows)),
             qPrintable(chart->StatisticsText()));
}

// A log opens with its run filling the plot from its first reading to its last, however short.
void ChartViewTest::aLogIsFittedToTheView_data() {
    QTest::addColumn<int>("readings");  // a classic log's, every 0.25 s
    QTest::newRow("3 s") << 12;
    QTest::newRow("20 s") << 80;
    QTest::newRow("10 min") << 2400;
    QTest::newRow("3 h") << 43200;
}

void ChartViewTest::aLogIsFittedToTheView() {
    QFETCH(int, readings);
    QTemporaryDir dir;
    QByteArray text = ClassicHeader;
    for (int i = 0; i < readings; ++i) text += QByteArray::number(i * 0.25) + ", 25, 75, 80,\r\n";
    const QString path = WriteFile(dir, QStringLiteral("short.csv"), text);
    QString error;
    std::unique_ptr<LogViewer> viewer(OpenLogViewer(path, nullptr, error));
    QVERIFY2(viewer, qPrintable(error));
    viewer->show();
    StripChart* chart = viewer->Chart();
    const std::int64_t first = chart->Store(0).FirstTime();
    const std::int64_t last = chart->Store(0).LastTime();
    const std::int64_t start = chart->ViewStartMs();
    const std::int64_t end = chart->ViewEndMs();
    const std::int64_t columnMs = (end - start) / chart->PlotRect().width();
    // From the first reading (no time before the run gets a label) to the last, filling most
    // of the plot: whole milliseconds per column may leave a little over after the run.
    QVERIFY2(start <= first && first - start < columnMs,
             qPrintable(QStringLiteral("view starts %1 ms before the run, columns of %2 ms")
                            .arg(first - start)
                            .arg(columnMs)));
    QVERIFY(end > last);
    QVERIFY2(static_cast<double>(last - first) >= 0.75 * static_cast<double>(end - start),
             qPrintable(QStringLiteral("%1 ms of %2 ms").arg(last - first).arg(end - start)));
    QCOMPARE(chart->Store(0).Summarise(start, end).count, std::uint64_t(readings));
}

void ChartViewTest::theViewerOpensOverItsWindow() {
    QTemporaryDir dir;
    const QString path =
        WriteFile(dir, QStringLiteral("log.csv"), ClassicHeader + "0, 20, 75, 80,\r\n");
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget window;
    window.resize(400, 300);
    QRect frame(QPoint(), window.size());
    frame.moveCenter(screen.center());
    window.move(frame.topLeft());
    window.show();
    QString error;
    std::unique_ptr<LogViewer> viewer(OpenLogViewer(path, &window, error));
    QVERIFY2(viewer, qPrintable(error));
    viewer->show();
    const QPoint off = viewer->geometry().center() - window.geometry().center();
    QVERIFY2(off.manhattanLength() <= 2,
             qPrintable(QStringLiteral("%1, %2 off").arg(off.x()).arg(off.y())));

    // Over a window in the screen's corner it stays on the screen; wider or taller than the
    // screen, it is centred on it that way.
    window.move(screen.topLeft());
    std::unique_ptr<LogViewer> corner(OpenLogViewer(path, &window, error));
    QVERIFY2(corner, qPrintable(error));
    corner->show();
    const QRect placed = corner->frameGeometry();
    QVERIFY(placed.width() > screen.width()
                ? std::abs(placed.center().x() - screen.center().x()) <= 2
                : placed.left() == screen.left());
    QVERIFY(placed.height() > screen.height()
                ? std::abs(placed.center().y() - screen.center().y()) <= 2
                : placed.top() == screen.top());
}

int RunChartViewTests(int argc, char** argv) {
    ChartViewTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "chartview_test.moc"
