#pragma once

#include <QColor>
#include <QGlyphRun>
#include <QHash>
#include <QPolygon>
#include <QRawFont>
#include <QRect>
#include <QRegion>
#include <QStaticText>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "chart/chartlayout.h"
#include "chartcore/alertband.h"
#include "chartcore/chartstore.h"
#include "chartcore/timeview.h"
#include "chartcore/valuescale.h"

class QPainter;

// Draws the strip chart one layer at a time from a frame that holds everything one repaint
// needs. It knows nothing of the widget: whoever paints fills the frame and calls the layers in
// the order they are declared here.
namespace chart {

// Text shaping is the dearest part of a repaint: every text is laid out once and drawn from its
// cached layout. A fresh font needs a fresh cache (Clear).
class TextCache {
public:
    const QStaticText& Get(const QString& text, const QFont& font);
    void Clear() {
        texts_.clear();
        passing_ = {};
        raw_ = QRawFont();
    }
    // Draws text in the painter's pen and font, aligned in box. Texts that seldom come back (the
    // statistics line, new with every reading, the legend's readings and the cursor's readout)
    // pass `keep` false: cached, they would push the labels out of the cache.
    void Draw(QPainter& painter, const QRect& box, int alignment, const QString& text,
              bool keep = true);
    // The size text is drawn at, laid out as Draw would.
    QSizeF Size(const QString& text, const QFont& font, bool keep = true);
    // How many texts were laid out so far: what the cache could not spare.
    std::uint64_t LaidOutCount() const { return laidOut_; }

private:
    static QStaticText Laid(const QString& text, const QFont& font,
                            QStaticText::PerformanceHint hint);
    // A passing text is laid out once per change and drawn from that layout until it changes
    // again: a few slots, the one drawn longest ago reused, hold the statistics line, the
    // legend and the readout's lines. Text in Latin script is set from the font's glyphs and
    // advances directly, which spares the shaper; anything else is laid out in full. A slot
    // keeps its own copy of the characters, so a caller may refill its string in place.
    struct PassingText {
        QString text;
        QStaticText laid;
        QGlyphRun run;  // set from glyphs when valid
        QSizeF size;
        std::uint64_t used = 0;  // when last asked for
    };
    const PassingText& Passing(const QString& text, const QFont& font);
    bool SetGlyphs(PassingText& slot, const QFont& font);
    QHash<QString, QStaticText> texts_;
    QRawFont raw_;
    QSizeF lineSize_;  // of a laid line: its height, and its ascent as width
    QList<quint32> glyphs_;
    QList<QPointF> positions_;
    std::array<PassingText, 16> passing_;
    std::uint64_t passingClock_ = 0;
    std::uint64_t laidOut_ = 0;
};

struct ChartColours {
    QColor background;
    QColor grid;
    QColor frame;  // the plot's frame, the handles' and the readout's edges
    QColor handle;
    QColor readout;
    QColor text = Qt::black;
    QColor alertBand = QColor(255, 170, 0, 70);
};

// One line of the plot, and its place in the legend.
struct TraceEntry {
    QColor colour;
    // One summary per column of the frame's grid; none while the line has no points.
    const std::vector<ColumnSummary>* columns = nullptr;
    // The newest point before the view, joined to the first column from the left edge.
    std::optional<Sample> lead;
    // A setpoint beyond the value range shows as an arrow at the edge, in this slot from the
    // left (ArrowX), with the newest value up to the view's end. -1: the line has no arrow.
    int arrowSlot = -1;
    std::optional<float> newest;
    QString legend;  // empty: none
    QRect legendBox;
    // Drawn before the others, so that a trace beside the selected sensor's never hides it.
    bool underneath = false;
};

// Cursors A and B: their columns of the frame's grid (none while not set or out of view), and
// their readout's box and lines, each line in its trace's colour (-1: the text's).
struct CursorPairFrame {
    std::optional<int> a;
    std::optional<int> b;
    QRect box;  // empty: no readout
    QStringList lines;
    std::vector<int> lineTraces;
    QColor colour = QColor(128, 0, 128);
};

struct ChartFrame {
    const ChartLayout* layout = nullptr;
    ChartColours colours;
    // What to repaint: the region, and its bounding box that every layer tests against.
    QRegion region;
    QRect dirty;

    ColumnGrid grid;  // the columns drawn
    std::int64_t nowMs = 0;
    ValueRange range;
    bool ownScale = true;  // the range is the chart's own scale: whole-degree labels
    std::vector<TraceEntry> traces;

    // Spans where the sensor's alert output was active, nullptr when the band is not shown; the
    // last one reaches the present time while open.
    const std::vector<Span>* alertSpans = nullptr;
    bool alertOpen = false;

    QString title;
    QRect titleBox;
    QString statistics;                     // a row per line
    std::vector<QColor> statisticsColours;  // of each row; none: all in the text's colour
    QString spanText;

    int cursorColumn = -1;  // -1: no cursor
    QStringList readout;    // the time, then one line per trace
    bool handles = true;    // the zoom handles, which belong to the mouse
    CursorPairFrame pair;

    // Qt's SVG painter writes no clip: traces are cut to the plot here instead.
    bool cutTraces = false;

    TextCache* texts = nullptr;
    QPolygon* scratch = nullptr;  // a trace's points, kept between repaints to spare allocations
};

// The layers, in painting order.
void PaintBackground(QPainter& painter, const ChartFrame& frame);
void PaintValueGrid(QPainter& painter, const ChartFrame& frame);  // with its labels
void PaintTimeGrid(QPainter& painter, const ChartFrame& frame);   // with its labels
// The alert band and the traces draw within the plot only: between BeginPlot and EndPlot.
void BeginPlot(QPainter& painter, const ChartFrame& frame);
void PaintAlertBand(QPainter& painter, const ChartFrame& frame);
void PaintTraces(QPainter& painter, const ChartFrame& frame);
void EndPlot(QPainter& painter);
void PaintFrame(QPainter& painter, const ChartFrame& frame);
void PaintOffScaleArrows(QPainter& painter, const ChartFrame& frame);
void PaintStatistics(QPainter& painter, const ChartFrame& frame);
void PaintCursorPair(QPainter& painter, const ChartFrame& frame);
void PaintCursor(QPainter& painter, const ChartFrame& frame);
void PaintCaptions(QPainter& painter, const ChartFrame& frame);  // title and legend
void PaintZoomHandles(QPainter& painter, const ChartFrame& frame);
// All of the above in their order, bottom to top: what a repaint draws.
void PaintLayers(QPainter& painter, const ChartFrame& frame);

}  // namespace chart
