#include "chart/chartpainter.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <cmath>
#include <vector>

#include "chart/chartlayout.h"

namespace {

// A trace the painter is given: a flat line at `value`, and, for a setpoint, its newest value
// (off the scale: an arrow in its slot).
struct Line {
    QColor colour;
    float value;
    int arrowSlot;
    float newest;
};

}  // namespace

// The painter draws from the frame alone: whatever traces the frame lists are drawn, in their
// colours and rows, with their arrows, however many there are.
class ChartPainterTest : public QObject {
    Q_OBJECT
private slots:
    void passingTextDrawsAsLaidText_data();
    void passingTextDrawsAsLaidText();
    void drawsEveryTraceOfTheFrame_data();
    void drawsEveryTraceOfTheFrame();
    void changingLegendLeavesTheLabelsLaidOut();
    void labelsAreDrawnOnlyWhereTheRegionNeedsThem();
    void tracesAreDrawnOnlyWhereTheRegionNeedsThem();
};

void ChartPainterTest::drawsEveryTraceOfTheFrame_data() {
    QTest::addColumn<std::vector<Line>>("lines");
    QTest::newRow("one") << std::vector<Line>{{QColor(255, 0, 0), 20, -1, 0}};
    QTest::newRow("three, one setpoint above the scale")
        << std::vector<Line>{{QColor(255, 0, 0), 20, -1, 0},
                             {QColor(0, 128, 0), 40, 0, 40},
                             {QColor(0, 0, 255), 60, 1, 150}};
    QTest::newRow("four, setpoints below and above")
        << std::vector<Line>{{QColor(255, 0, 0), 20, -1, 0},
                             {QColor(0, 128, 0), 40, 0, -10},
                             {QColor(0, 0, 255), 60, 1, 150},
                             {QColor(255, 0, 255), 80, -1, 0}};
}

void ChartPainterTest::drawsEveryTraceOfTheFrame() {
    QFETCH(std::vector<Line>, lines);
    const QSize size(441, 385);
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(8.25);
    const chart::ValueRange range{0, 100};
    const chart::ChartLayout layout = chart::LayOutChart(size, QFontMetrics(font), range, true);
    const QRect& plot = layout.plot;

    chart::TextCache texts;
    QPolygon scratch;
    chart::ChartFrame frame;
    frame.layout = &layout;
    frame.colours.background = Qt::white;
    frame.colours.grid = Qt::lightGray;
    frame.colours.frame = Qt::darkGray;
    frame.colours.handle = Qt::gray;
    frame.colours.readout = Qt::yellow;
    frame.region = QRegion(QRect(QPoint(0, 0), size));
    frame.dirty = frame.region.boundingRect();
    frame.grid = {1000, 1'700'000'000 - plot.width(), plot.width()};
    frame.nowMs = frame.grid.EndMs();
    frame.range = range;
    frame.texts = &texts;
    frame.scratch = &scratch;
    std::vector<std::vector<chart::ColumnSummary>> columns;
    for (const Line& line : lines) {
        const chart::ColumnSummary flat{1, line.value, line.value, line.value, line.value, false};
        columns.emplace_back(static_cast<std::size_t>(plot.width()), flat);
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        chart::TraceEntry entry;
        entry.colour = lines[i].colour;
        entry.columns = &columns[i];
        entry.arrowSlot = lines[i].arrowSlot;
        entry.newest = lines[i].newest;
        frame.traces.push_back(entry);
    }

    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setFont(font);
    chart::PaintLayers(painter, frame);
    painter.end();

    const int x = plot.left() + plot.width() * 3 / 4;  // clear of the arrows at the left
    for (const Line& line : lines) {
        const int row =
            plot.top() +
            static_cast<int>(std::lround((range.top - line.value) * (plot.height() - 1) / 100.0));
        QCOMPARE(image.pixelColor(x, row), line.colour);
        if (line.arrowSlot < 0 || (line.newest >= range.bottom && line.newest <= range.top))
            continue;
        // The arrow's tip on the edge the value lies beyond, one pixel in.
        const int tip = line.newest > range.top ? plot.top() + 1 : plot.bottom() - 1;
        QCOMPARE(image.pixelColor(chart::ArrowX(layout, line.arrowSlot), tip), line.colour);
    }
}

int RunChartPainterTests(int argc, char** argv) {
    ChartPainterTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "chartpainter_test.moc"

// A text that changes with every reading is set from glyphs without the shaper where it can be:
// it must come out pixel for pixel as the laid-out text would.
void ChartPainterTest::passingTextDrawsAsLaidText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("alignment");
    QTest::newRow("statistics")
        << QStringLiteral(
               "Min 21.1250  Max 23.5000  Mean 22.3012  SD 0.1234 \u00b0C  (1200 samples)")
        << int(Qt::AlignLeft | Qt::AlignVCenter);
    QTest::newRow("readout, right") << QStringLiteral("-55.0625 .. 125.5") << int(Qt::AlignRight);
    QTest::newRow("centred, kerning pairs")
        << QStringLiteral("AVATAR To Wa, LT 7.1") << int(Qt::AlignCenter);
    QTest::newRow("not Latin: laid out")
        << QStringLiteral("\u041c\u0438\u043d 21.5") << int(Qt::AlignLeft);
    QTest::newRow("empty") << QString() << int(Qt::AlignLeft);
}

void ChartPainterTest::passingTextDrawsAsLaidText() {
    QFETCH(QString, text);
    QFETCH(int, alignment);
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(8.25);
    font.setBold(true);
    chart::TextCache texts;
    auto draw = [&](bool keep) {
        QImage image(520, 40, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(Qt::black);
        texts.Draw(painter, QRect(3, 5, 510, 17), alignment, text, keep);
        return image;
    };
    const QImage laid = draw(true);
    QCOMPARE(draw(false), laid);
    QCOMPARE(draw(false), laid);  // drawn again from the slot
}

// The temperature's legend line changes with nearly every reading: its texts must not push the
// axis labels out of the cache, where they would be laid out again.
void ChartPainterTest::changingLegendLeavesTheLabelsLaidOut() {
    const QSize size(441, 385);
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(8.25);
    const chart::ValueRange range{-55, 127};
    const chart::ChartLayout layout = chart::LayOutChart(size, QFontMetrics(font), range, true);
    chart::TextCache texts;
    chart::ChartFrame frame;
    frame.layout = &layout;
    frame.region = QRegion(QRect(QPoint(0, 0), size));
    frame.dirty = frame.region.boundingRect();
    frame.range = range;
    frame.texts = &texts;
    frame.traces.resize(1);
    frame.traces[0].colour = Qt::red;
    frame.traces[0].legendBox = chart::CaptionBox(layout, 1, 200);
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setFont(font);
    chart::PaintValueGrid(painter, frame);
    const std::uint64_t labels = texts.LaidOutCount();
    QVERIFY(labels > 2);
    constexpr int Readings = 600;
    for (int i = 0; i < Readings; ++i) {
        frame.traces[0].legend = QStringLiteral("Temperature = %1°C").arg(i * 0.0625, 0, 'f', 3);
        chart::PaintCaptions(painter, frame);
    }
    chart::PaintValueGrid(painter, frame);
    QCOMPARE(texts.LaidOutCount(), labels + Readings);
}

// After a scroll only the ends of the label row are repainted; their bounding box spans the whole
// chart. The labels between, which the scroll moved, are not drawn again (the clip would hide
// them, but they would still be set). Drawn here without a clip, they would show.
void ChartPainterTest::labelsAreDrawnOnlyWhereTheRegionNeedsThem() {
    const QSize size(441, 385);
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(8.25);
    const chart::ValueRange range{-55, 127};
    const chart::ChartLayout layout = chart::LayOutChart(size, QFontMetrics(font), range, true);
    const QRect& plot = layout.plot;
    const int end = layout.timeLabelWidth + 9;
    const QRect leftEnd(0, layout.timeLabelTop, plot.left() + end, layout.textHeight);
    const QRect rightEnd(plot.right() - end, layout.timeLabelTop, size.width(), layout.textHeight);
    chart::TextCache texts;
    chart::ChartFrame frame;
    frame.layout = &layout;
    frame.colours.grid = Qt::lightGray;
    frame.region = QRegion(leftEnd) + QRegion(rightEnd);
    frame.dirty = frame.region.boundingRect();
    frame.grid = {1000, 1'700'000'000 - plot.width(), plot.width()};
    frame.range = range;
    frame.texts = &texts;
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setFont(font);
        chart::PaintValueGrid(painter, frame);
        chart::PaintTimeGrid(painter, frame);
    }
    // A label that meets an end may reach past it by up to its own width.
    const int reach = layout.timeLabelWidth + 4;
    QRegion allowed;
    for (const QRect& part : frame.region)
        allowed += part.adjusted(-reach, -layout.textHeight, reach, layout.textHeight);
    int inked = 0;
    int stray = 0;
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            if (qGray(image.pixel(x, y)) >= 100) continue;
            ++inked;
            stray += !allowed.contains(QPoint(x, y));
        }
    }
    QVERIFY(inked > 0);  // the labels at the ends are drawn
    QCOMPARE(stray, 0);
}

// The same for the traces: after a scroll the new columns at the right end and the first column
// are repainted, not the columns between.
void ChartPainterTest::tracesAreDrawnOnlyWhereTheRegionNeedsThem() {
    const QSize size(441, 385);
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(8.25);
    const chart::ValueRange range{0, 100};
    const chart::ChartLayout layout = chart::LayOutChart(size, QFontMetrics(font), range, true);
    const QRect& plot = layout.plot;
    QPolygon scratch;
    chart::ChartFrame frame;
    frame.layout = &layout;
    const QRect left(plot.left(), plot.top(), 2, plot.height());
    const QRect right(plot.right() - 5, plot.top(), 6, plot.height());
    frame.region = QRegion(left) + QRegion(right);
    frame.dirty = frame.region.boundingRect();
    frame.grid = {1000, 1'700'000'000 - plot.width(), plot.width()};
    frame.range = range;
    frame.scratch = &scratch;
    std::vector<chart::ColumnSummary> columns;
    for (int column = 0; column < plot.width(); ++column) {
        const float value = 50 + 40 * std::sin(column / 10.0f);
        columns.push_back({1, value, value, value, value, false});
    }
    frame.traces.resize(1);
    frame.traces[0].colour = Qt::red;
    frame.traces[0].columns = &columns;
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        chart::PaintTraces(painter, frame);  // no clip: what it draws shows
    }
    int inside = 0;
    int stray = 0;
    for (int y = plot.top(); y <= plot.bottom(); ++y) {
        for (int x = plot.left(); x <= plot.right(); ++x) {
            if (image.pixel(x, y) == qRgb(255, 255, 255)) continue;
            // A joint reaches a column beyond each part.
            const bool near = (x >= left.left() - 1 && x <= left.right() + 1) ||
                              (x >= right.left() - 1 && x <= right.right() + 1);
            ++(near ? inside : stray);
        }
    }
    QVERIFY(inside > 0);
    QCOMPARE(stray, 0);
}
