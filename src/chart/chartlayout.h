#pragma once

#include <QRect>
#include <QSize>
#include <QString>
#include <array>

#include "chartcore/valuescale.h"

class QFontMetrics;

// Where the strip chart's parts lie: worked out from the widget's size, its font, the value
// range and the captions' widths, and nothing else, so it is computed when one of those changes
// and only read in between.
namespace chart {

// The text of a value-axis label: whole degrees on the chart's own scale; a scaled axis shows as
// many decimals as its step needs (0.0625 at the finest).
QString ValueLabel(double value);

struct ChartLayout {
    static constexpr int CaptionCount = 4;  // 0: title, 1..3: legend of channels 0..2

    QSize size;  // of the widget it was laid out for
    QRect plot;  // the data area, inside the frame
    QRect leftHandle;
    QRect rightHandle;
    QRect spanBox;    // between the handles: the span's text
    QRect valueAxis;  // the labels left of the plot
    QRect stats;      // the statistics line
    int timeLabelTop = 0;
    int timeLabelWidth = 0;  // of the widest label, "00 00 00"
    int textHeight = 0;
    int valueGridSpacing = 0;  // the least distance between grid lines of a scaled axis
    QSize readoutSize;         // the cursor's readout box, fitting its longest text
    int readoutTop = 0;        // below the legend
    std::array<QRect, CaptionCount> captions;
};

// The chart's geometry for a size, font and value range (`ownScale`: the range is the chart's own
// scale, whose labels are whole degrees). The caption boxes are left empty: see CaptionBox.
ChartLayout LayOutChart(QSize size, const QFontMetrics& metrics, const ValueRange& range,
                        bool ownScale);

// Where caption 0..3 stands for a text of this width: the title centred on its anchor, the
// legend right-aligned on its anchors, both kept inside the chart.
QRect CaptionBox(const ChartLayout& layout, int index, double textWidth);

// The cursor's readout box for a cursor at pixel x: right of the cursor line, or left of it near
// the right edge. Its size does not change with its text.
QRect ReadoutBox(const ChartLayout& layout, int x);

// Everything the cursor at a plot column draws: its line and its readout box.
QRect CursorBox(const ChartLayout& layout, int column);

// A setpoint off the scale shows as an arrow at the plot's top (`above`) or bottom edge, near
// its left end, clear of the legend on the right: the first in slot 0, the next a pitch to its
// right, each with its value in a box beside it.
int ArrowX(const ChartLayout& layout, int slot);
QRect ArrowLabelBox(const ChartLayout& layout, int slot, bool above);
// The strip along the top or bottom edge that the first two arrows and their values cover.
QRect ArrowsStrip(const ChartLayout& layout, bool above);

}  // namespace chart
