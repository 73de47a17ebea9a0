/*
 * Works out where each part of the strip chart goes, from the widget's size, font metrics and
 * value range. LayOutChart fills the margins first, the title band from the top and the handle
 * row, statistics line and time labels from the bottom, and leaves the plot between them.
 * CaptionBox, ReadoutBox, CursorBox and the arrow functions then place the smaller boxes from that
 * finished layout. None of them keeps state, so a layout is recomputed after a change and only
 * read in between.
 */
#include "chart/chartlayout.h"

#include <QFontMetrics>
#include <algorithm>
#include <cmath>

namespace chart {

namespace {

// Anchors of the captions, as fractions of the chart's width and height.
constexpr double TitleX = 0.56;
constexpr double TitleY = 0.06;
constexpr double LegendX = 0.95;
// One anchor per legend caption (CaptionCount - 1, so three). CaptionBox indexes it with index -
// 1, and readoutTop keeps below the last one.
constexpr std::array<double, ChartLayout::CaptionCount - 1> LegendHeights = {0.10, 0.13, 0.16};
// Grid lines of a scaled axis stay at least this far apart.
constexpr int ValueGridSpacingPx = 24;
// ArrowX puts slot n at ArrowIndent + n * ArrowPitch from the plot's left edge. ArrowsStrip sums
// all four constants to cover slots 0 and 1 with their labels.
constexpr int ArrowIndent = 8;
constexpr int ArrowPitch = 64;
constexpr int ArrowLabelGap = 8;
constexpr int ArrowLabelWidth = 52;

}  // namespace

// Up to 10 significant digits with trailing zeros dropped: 40 gives "40" and -55.0625 gives
// "-55.0625".
QString ValueLabel(double value) { return QString::number(value, 'g', 10); }

// The value labels at the scale's ends are the widest: they set the left margin. A scaled axis
// leaves room for a step down to 1/16 at either end.
ChartLayout LayOutChart(QSize size, const QFontMetrics& metrics, const ValueRange& range,
                        bool ownScale) {
    const int w = size.width();
    const int h = size.height();
    const int text = metrics.height();
    int labelWidth = 0;
    for (const double end : {range.bottom, range.top}) {
        // A scaled axis keeps the whole part and adds the finest step's four decimals, giving its
        // widest possible label. For example, end 125.3 is measured as "125.0625" and end -55.8 as
        // "-55.0625".
        const double longest = ownScale ? end : std::trunc(end) + (end < 0 ? -0.0625 : 0.0625);
        labelWidth = std::max(labelWidth, metrics.horizontalAdvance(ValueLabel(longest)));
    }
    // A 9-pixel gap follows the labels. The plot starts one pixel further right because the frame
    // is stroked just outside it.
    const int left = labelWidth + 9;
    // Below the title's anchor by half a line plus 3: with h = 400 and text = 16 this gives
    // lround(24) + 8 + 3 = 35.
    const int top = static_cast<int>(std::lround(TitleY * h)) + text / 2 + 3;
    const int handleHeight = text;
    // The rows are stacked upwards from the bottom edge: handles, statistics, then time labels.
    // With h = 400 and text = 16: handleTop 381, statsTop 363, bottom 343.
    const int handleTop = h - 3 - handleHeight;
    const int statsTop = handleTop - 2 - text;
    const int bottom = statsTop - 1 - text - 3;
    ChartLayout layout;
    layout.size = size;
    // The plot is at least 10 rows tall even when the widget is too short for the stacked rows,
    // and 13 pixels are kept free on the right.
    layout.plot = QRect(QPoint(left + 1, top + 1), QPoint(w - 13, std::max(bottom - 1, top + 10)));
    // The width is at least 1, so a narrow widget still gives a valid rectangle.
    layout.stats = QRect(left, statsTop, std::max(w - 12 - left, 1), text);
    const int handleWidth = 2 * handleHeight;
    // Both handles are twice as wide as tall, under the plot's left and right ends.
    layout.leftHandle = QRect(layout.plot.left() - 1, handleTop, handleWidth, handleHeight);
    layout.rightHandle =
        QRect(layout.plot.right() - handleWidth + 2, handleTop, handleWidth, handleHeight);
    // The span text fills the gap between the handles, 4 pixels clear of each, and reaches one
    // pixel past them above and below.
    layout.spanBox = QRect(layout.leftHandle.right() + 4, layout.leftHandle.top() - 1,
                           layout.rightHandle.left() - layout.leftHandle.right() - 8,
                           layout.leftHandle.height() + 2);
    layout.valueAxis = QRect(0, layout.plot.top(), layout.plot.left() - 1, layout.plot.height());
    layout.timeLabelTop = layout.plot.bottom() + 4;
    layout.timeLabelWidth = metrics.horizontalAdvance(QStringLiteral("00 00 00"));
    layout.textHeight = text;
    // The spacing never falls below a label's height plus 4, so the labels of neighbouring grid
    // lines do not overlap.
    layout.valueGridSpacing = std::max(ValueGridSpacingPx, text + 4);
    // The width fits the longest line a readout can have.
    layout.readoutSize =
        QSize(metrics.horizontalAdvance(QStringLiteral("-55.0625 .. -55.0625")) + 8, 4 * text + 4);
    // The readout box starts a text height below the lowest legend anchor, and at least 4 pixels
    // into the plot.
    const int belowLegend = static_cast<int>(std::lround(LegendHeights.back() * h)) + text;
    layout.readoutTop = std::max(layout.plot.top() + 4, belowLegend);
    return layout;
}

QRect CaptionBox(const ChartLayout& layout, int index, double textWidth) {
    const bool title = index == 0;
    const double anchorX = title ? TitleX : LegendX;
    const double anchorY = title ? TitleY : LegendHeights[static_cast<std::size_t>(index - 1)];
    // The text width is rounded up, plus 2 pixels so the last glyph is not cut.
    const int width = static_cast<int>(std::ceil(textWidth)) + 2;
    const int height = layout.textHeight;
    const int x = static_cast<int>(std::lround(anchorX * layout.size.width()));
    const int y = static_cast<int>(std::lround(anchorY * layout.size.height()));
    // The title is centred on its anchor; a legend ends at its anchor. The clamp then keeps the
    // box in [0, width - box width]. For example, with w = 800 and textWidth 100.4, the width is
    // 103 and the legend's left edge is 760 - 103 = 657.
    QRect box(title ? x - width / 2 : x - width, y - height / 2, width, height);
    box.moveLeft(std::clamp(box.left(), 0, std::max(0, layout.size.width() - box.width())));
    return box;
}

QRect ReadoutBox(const ChartLayout& layout, int x) {
    const int width = layout.readoutSize.width();
    // The box flips to the left once it would pass the plot's right edge. For example, with width
    // 150, plot right 780 and x = 700: 854 > 780, so left = 546.
    const int left = x + 4 + width <= layout.plot.right() ? x + 4 : x - 4 - width;
    return QRect(QPoint(left, layout.readoutTop), layout.readoutSize);
}

QRect CursorBox(const ChartLayout& layout, int column) {
    const QRect& plot = layout.plot;
    const int x = plot.left() + column;
    // The line is three pixels wide, centred on x. The union with the readout box gives one
    // rectangle covering everything this cursor draws.
    const QRect line(x - 1, plot.top(), 3, plot.height());
    return line.united(ReadoutBox(layout, x));
}

int ArrowX(const ChartLayout& layout, int slot) {
    return layout.plot.left() + ArrowIndent + slot * ArrowPitch;
}

QRect ArrowLabelBox(const ChartLayout& layout, int slot, bool above) {
    const int tip = above ? layout.plot.top() : layout.plot.bottom();
    return QRect(ArrowX(layout, slot) + ArrowLabelGap, above ? tip : tip - layout.textHeight + 1,
                 ArrowLabelWidth, layout.textHeight);
}

QRect ArrowsStrip(const ChartLayout& layout, bool above) {
    // The second arrow and its value, with a margin.
    const int width = ArrowIndent + ArrowPitch + ArrowLabelGap + ArrowLabelWidth + 8;
    const QRect& plot = layout.plot;
    // Below the plot, the strip starts two pixels above ArrowLabelBox's top and ends on the plot's
    // bottom row.
    const int top = above ? plot.top() : plot.bottom() - layout.textHeight - 1;
    return QRect(plot.left(), top, width, layout.textHeight + 2);
}

}  // namespace chart
