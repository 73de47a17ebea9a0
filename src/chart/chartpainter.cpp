#include "chart/chartpainter.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

#include "chartcore/chartaxis.h"

namespace chart {

namespace {

// A horizontal two-headed arrow: "drag me sideways".
void DrawHandle(QPainter& painter, const QRect& rect, const ChartColours& colours) {
    painter.setPen(colours.frame);
    painter.setBrush(colours.handle);
    painter.drawRect(rect.adjusted(0, 0, -1, -1));
    const int mid = rect.center().y();
    const int head = std::max(2, rect.height() / 2 - 2);
    const int x0 = rect.left() + 3;
    const int x1 = rect.right() - 3;
    painter.setPen(Qt::black);
    painter.setBrush(Qt::black);
    painter.drawLine(x0 + head, mid, x1 - head, mid);
    painter.drawPolygon(
        QPolygon({QPoint(x0, mid), QPoint(x0 + head, mid - head), QPoint(x0 + head, mid + head)}));
    painter.drawPolygon(
        QPolygon({QPoint(x1, mid), QPoint(x1 - head, mid - head), QPoint(x1 - head, mid + head)}));
}

// Cuts the segment a-b to the box (edges included); false when nothing of it lies inside.
bool ClipSegment(QPointF& a, QPointF& b, const QRectF& box) {
    const QPointF from = a;
    const QPointF delta = b - a;
    double t0 = 0;
    double t1 = 1;
    const std::array<double, 4> towards = {-delta.x(), delta.x(), -delta.y(), delta.y()};
    const std::array<double, 4> room = {from.x() - box.left(), box.right() - from.x(),
                                        from.y() - box.top(), box.bottom() - from.y()};
    for (std::size_t k = 0; k < towards.size(); ++k) {
        if (towards[k] == 0) {
            if (room[k] < 0) return false;
            continue;
        }
        const double t = room[k] / towards[k];
        if (towards[k] < 0) {
            if (t > t1) return false;
            t0 = std::max(t0, t);
        } else {
            if (t < t0) return false;
            t1 = std::min(t1, t);
        }
    }
    a = from + t0 * delta;
    b = from + t1 * delta;
    return true;
}

// Draws a piece of a trace. Values beyond the scale, and the point before the view, sit a
// little outside the plot, where the painter's clip hides them. Qt's SVG painter writes no clip,
// so for it (`cut`) the segments that leave the plot are cut here; runs of points inside are
// drawn as they are.
void DrawTrace(QPainter& painter, const QPolygon& trace, const QRect& plot, bool cut) {
    const qsizetype n = trace.size();
    if (n == 1) {
        if (plot.contains(trace.constFirst())) painter.drawPoint(trace.constFirst());
        return;  // a reading alone between gaps
    }
    if (!cut) {
        painter.drawPolyline(trace);
        return;
    }
    // The centres of the plot's outermost pixels.
    const QRectF box(plot.left(), plot.top(), plot.width() - 1, plot.height() - 1);
    qsizetype runStart = -1;  // first point of the run of points inside, if any
    auto endRun = [&](qsizetype end) {
        if (runStart >= 0 && end - runStart > 1) {
            painter.drawPolyline(trace.constData() + runStart, static_cast<int>(end - runStart));
        }
        runStart = -1;
    };
    bool inside = n > 0 && plot.contains(trace.constFirst());
    for (qsizetype i = 0; i < n; ++i) {
        if (!inside) {
            endRun(i);
        } else if (runStart < 0) {
            runStart = i;
        }
        if (i + 1 == n) break;
        const bool nextInside = plot.contains(trace[i + 1]);
        if (!inside || !nextInside) {
            QPointF a = trace[i];
            QPointF b = trace[i + 1];
            if (ClipSegment(a, b, box)) painter.drawLine(QLineF(a, b));
        }
        inside = nextInside;
    }
    endRun(n);
}

// The row of a value, kept within two pixels of the plot so that the clip (or DrawTrace's cut)
// hides what lies beyond.
struct Rows {
    const QRect& plot;
    const ValueRange& range;
    double rowsPerUnit;
    Rows(const QRect& plot, const ValueRange& range)
        : plot(plot), range(range), rowsPerUnit((plot.height() - 1) / range.Span()) {}
    int operator()(double value) const {
        const double y = plot.top() + (range.top - value) * rowsPerUnit;
        return static_cast<int>(std::lround(std::clamp(y, plot.top() - 2.0, plot.bottom() + 2.0)));
    }
};

}  // namespace

const QStaticText& TextCache::Get(const QString& text, const QFont& font) {
    auto it = texts_.find(text);
    if (it == texts_.end()) {
        // Time labels come and go as the picture scrolls; the cache is kept small.
        if (texts_.size() > 256) texts_.clear();
        it = texts_.insert(text, Laid(text, font, QStaticText::AggressiveCaching));
        ++laidOut_;
    }
    return *it;
}

QSizeF TextCache::Size(const QString& text, const QFont& font, bool keep) {
    return keep ? Get(text, font).size() : Passing(text, font).size;
}

QStaticText TextCache::Laid(const QString& text, const QFont& font,
                            QStaticText::PerformanceHint hint) {
    QStaticText staticText(text);
    staticText.setTextFormat(Qt::PlainText);
    staticText.setPerformanceHint(hint);
    staticText.prepare(QTransform(), font);
    return staticText;
}

const TextCache::PassingText& TextCache::Passing(const QString& text, const QFont& font) {
    ++passingClock_;
    PassingText* oldest = &passing_.front();
    for (PassingText& slot : passing_) {
        if (slot.text == text && !slot.text.isNull()) {
            slot.used = passingClock_;
            return slot;
        }
        if (slot.used < oldest->used) oldest = &slot;
    }
    PassingText& slot = *oldest;
    slot.used = passingClock_;
    ++laidOut_;
    // Copied into the slot's own buffer: sharing the caller's would make its next refill copy.
    if (text.isNull()) {
        slot.text = QString();
    } else {
        slot.text.truncate(0);
        slot.text.append(text);
    }
    if (SetGlyphs(slot, font)) {
        slot.laid = QStaticText();
    } else {
        slot.run = QGlyphRun();
        slot.laid = Laid(text, font, QStaticText::ModerateCaching);
        slot.size = slot.laid.size();
    }
    return slot;
}

bool TextCache::SetGlyphs(PassingText& slot, const QFont& font) {
    const QString& text = slot.text;
    // Latin letters, digits and signs only: no shaping, no fallback fonts, no direction.
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() >= 0x250) return false;
    }
    if (!raw_.isValid()) {
        raw_ = QRawFont::fromFont(font);
        if (!raw_.isValid()) return false;
        const QFontMetricsF metrics(font);
        lineSize_ =
            QSizeF(metrics.ascent(),
                   Laid(QStringLiteral("0"), font, QStaticText::ModerateCaching).size().height());
    }
    int count = static_cast<int>(text.size());
    glyphs_.resize(count);
    if (!raw_.glyphIndexesForChars(text.constData(), count, glyphs_.data(), &count)) return false;
    if (std::find(glyphs_.cbegin(), glyphs_.cend(), 0U) != glyphs_.cend()) return false;
    positions_.resize(count);
    if (!raw_.advancesForGlyphIndexes(glyphs_.constData(), positions_.data(), count,
                                      QRawFont::KernedAdvances)) {
        return false;
    }
    double x = 0;
    for (QPointF& at : positions_) {
        const double advance = at.x();
        at = QPointF(x, lineSize_.width());
        x += advance;
    }
    slot.run.setRawFont(raw_);
    slot.run.setGlyphIndexes(glyphs_);
    slot.run.setPositions(positions_);
    slot.size = QSizeF(x, lineSize_.height());
    return true;
}

void TextCache::Draw(QPainter& painter, const QRect& box, int alignment, const QString& text,
                     bool keep) {
    const QStaticText* laid = nullptr;
    const PassingText* passing = nullptr;
    if (keep) {
        laid = &Get(text, painter.font());
    } else {
        passing = &Passing(text, painter.font());
        if (passing->run.isEmpty()) laid = &passing->laid;
    }
    const QSizeF size = laid ? laid->size() : passing->size;
    double x = box.left();
    if (alignment & Qt::AlignRight) x = box.right() + 1 - size.width();
    if (alignment & Qt::AlignHCenter) x = box.left() + (box.width() - size.width()) / 2;
    const double y = box.top() + (box.height() - size.height()) / 2;
    const QPointF at(std::round(x), std::round(y));
    if (laid) {
        painter.drawStaticText(at, *laid);
    } else {
        painter.drawGlyphRun(at, passing->run);
    }
}

void PaintBackground(QPainter& painter, const ChartFrame& frame) {
    for (const QRect& part : frame.region) painter.fillRect(part, frame.colours.background);
}

// The chart's own scale: its two ends, and every multiple of 20 between unless its label would
// run into an end label. A scaled axis: every step of a round size.
void PaintValueGrid(QPainter& painter, const ChartFrame& frame) {
    const ChartLayout& layout = *frame.layout;
    const QRect& plot = layout.plot;
    const QRect& dirty = frame.dirty;
    const ValueRange& range = frame.range;
    const Rows rowOf(plot, range);
    const QPen gridPen(frame.colours.grid, 1);
    const int textHeight = layout.textHeight;
    const int gridLeft = std::max(plot.left(), dirty.left());
    const int gridRight = std::min(plot.right(), dirty.right());
    auto drawGridRow = [&](int y) {
        if (y < dirty.top() || y > dirty.bottom() || gridLeft > gridRight) return;
        painter.setPen(gridPen);
        painter.drawLine(gridLeft, y, gridRight, y);
    };
    auto drawValueLabel = [&](double value) {
        const QRect box(0, rowOf(value) - textHeight / 2, plot.left() - 5, textHeight);
        // The region, not its bounding box: a scroll's edges span the whole plot between them.
        if (frame.region.intersects(box))
            frame.texts->Draw(painter, box, Qt::AlignRight | Qt::AlignVCenter, ValueLabel(value));
    };
    painter.setPen(frame.colours.text);
    if (frame.ownScale) {
        drawValueLabel(range.top);
        drawValueLabel(range.bottom);
        constexpr double GridStep = 20;
        for (double value = std::ceil(range.bottom / GridStep) * GridStep; value < range.top;
             value += GridStep) {
            const int y = rowOf(value);
            if (std::abs(y - rowOf(range.top)) < textHeight + 4 ||
                std::abs(y - rowOf(range.bottom)) < textHeight + 4) {
                continue;
            }
            drawGridRow(y);
            painter.setPen(frame.colours.text);
            drawValueLabel(value);
        }
    } else {
        const double step = ValueTickStep(range.Span(), plot.height(), layout.valueGridSpacing);
        for (const double value : ValueTicks(range, step)) {
            drawGridRow(rowOf(value));
            painter.setPen(frame.colours.text);
            drawValueLabel(value);
        }
    }
}

// On round steps of local time.
void PaintTimeGrid(QPainter& painter, const ChartFrame& frame) {
    const ChartLayout& layout = *frame.layout;
    const QRect& plot = layout.plot;
    const QRect& dirty = frame.dirty;
    const std::int64_t startMs = frame.grid.StartMs();
    const std::int64_t endMs = frame.grid.EndMs();
    const int labelWidth = layout.timeLabelWidth;
    const std::int64_t step = TimeTickStepMs(endMs - startMs, frame.grid.count, labelWidth + 16);
    for (const std::int64_t tick : TimeTicks(startMs, endMs, step, UtcOffsetMs(startMs))) {
        const int x = plot.left() + static_cast<int>((tick - startMs) / frame.grid.widthMs);
        if (x >= dirty.left() && x <= dirty.right()) {
            painter.setPen(QPen(frame.colours.grid, 1));
            painter.drawLine(x, std::max(plot.top(), dirty.top()), x,
                             std::min(plot.bottom(), dirty.bottom()));
        }
        // A label that would run into the value labels or off the chart is left out.
        const QRect box(x - labelWidth / 2 - 2, layout.timeLabelTop, labelWidth + 4,
                        layout.textHeight);
        if (box.left() < plot.left() - 5 || box.right() >= layout.size.width() ||
            !frame.region.intersects(box)) {
            continue;
        }
        painter.setPen(frame.colours.text);
        frame.texts->Draw(painter, box, Qt::AlignCenter, QString::fromStdString(TimeLabel(tick)));
    }
}

void BeginPlot(QPainter& painter, const ChartFrame& frame) {
    painter.save();
    painter.setClipRect(frame.layout->plot);
}

void EndPlot(QPainter& painter) { painter.restore(); }

// Behind the traces; an open span reaches the present time.
void PaintAlertBand(QPainter& painter, const ChartFrame& frame) {
    if (frame.alertSpans == nullptr) return;
    const QRect& plot = frame.layout->plot;
    const std::int64_t startMs = frame.grid.StartMs();
    const std::int64_t endMs = frame.grid.EndMs();
    const std::int64_t widthMs = frame.grid.widthMs;
    const std::vector<Span>& spans = *frame.alertSpans;
    for (std::size_t i = 0; i < spans.size(); ++i) {
        const std::int64_t end =
            frame.alertOpen && i + 1 == spans.size() ? frame.nowMs : spans[i].endMs;
        if (end < startMs || spans[i].startMs >= endMs) continue;
        const int x0 = plot.left() + static_cast<int>(FloorDiv(
                                         std::max(spans[i].startMs, startMs) - startMs, widthMs));
        const int x1 =
            plot.left() + static_cast<int>(FloorDiv(std::min(end, endMs - 1) - startMs, widthMs));
        painter.fillRect(QRect(x0, plot.top(), x1 - x0 + 1, plot.height()),
                         frame.colours.alertBand);
    }
}

namespace {

// The runs of plot columns that the area to repaint meets, each with a column to spare on both
// sides for its joints, in order and apart. A scroll's edges lie at both ends of the plot: the
// columns between them, which the scroll moved, are not drawn again.
struct ColumnRuns {
    std::array<std::pair<int, int>, 8> runs;
    std::size_t count = 0;
};
ColumnRuns DirtyColumnRuns(const ChartFrame& frame, int columnCount) {
    const QRect& plot = frame.layout->plot;
    ColumnRuns found;
    auto whole = [&] {
        found.runs[0] = {std::max(0, frame.dirty.left() - plot.left() - 1),
                         std::min(columnCount - 1, frame.dirty.right() - plot.left() + 1)};
        found.count = 1;
        return found;
    };
    for (const QRect& part : frame.region) {
        if (part.right() < plot.left() - 1 || part.left() > plot.right() + 1) continue;
        std::pair<int, int> run = {std::max(0, part.left() - plot.left() - 1),
                                   std::min(columnCount - 1, part.right() - plot.left() + 1)};
        if (run.first > run.second) continue;
        // Kept in order, runs that meet or overlap joined.
        std::size_t at = 0;
        while (at < found.count && found.runs[at].second + 1 < run.first) ++at;
        std::size_t last = at;
        while (last < found.count && found.runs[last].first <= run.second + 1) {
            run = {std::min(run.first, found.runs[last].first),
                   std::max(run.second, found.runs[last].second)};
            ++last;
        }
        const std::size_t merged = last - at;
        if (merged == 0 && found.count == found.runs.size()) return whole();
        if (merged == 0) {
            std::move_backward(found.runs.begin() + static_cast<std::ptrdiff_t>(at),
                               found.runs.begin() + static_cast<std::ptrdiff_t>(found.count),
                               found.runs.begin() + static_cast<std::ptrdiff_t>(found.count + 1));
            ++found.count;
        } else if (merged > 1) {
            std::move(found.runs.begin() + static_cast<std::ptrdiff_t>(last),
                      found.runs.begin() + static_cast<std::ptrdiff_t>(found.count),
                      found.runs.begin() + static_cast<std::ptrdiff_t>(at + 1));
            found.count -= merged - 1;
        }
        found.runs[at] = run;
    }
    return found;
}

}  // namespace

// Each pixel column shows the min..max of its samples, joined to its neighbours.
void PaintTraces(QPainter& painter, const ChartFrame& frame) {
    const QRect& plot = frame.layout->plot;
    const Rows rowOf(plot, frame.range);
    const std::int64_t startMs = frame.grid.StartMs();
    const std::int64_t widthMs = frame.grid.widthMs;
    const int columnCount = frame.grid.count;
    const ColumnRuns dirtyRuns = DirtyColumnRuns(frame, columnCount);
    auto paint = [&](const TraceEntry& entry) {
        if (entry.columns == nullptr) return;
        const std::vector<ColumnSummary>& columns = *entry.columns;
        QPolygon& trace = *frame.scratch;
        painter.setPen(QPen(entry.colour, 1));
        auto add = [&trace](int x, int y) {
            if (trace.isEmpty() || trace.constLast() != QPoint(x, y)) trace.append(QPoint(x, y));
        };
        auto filled = [&columns](int column) {
            return columns[static_cast<std::size_t>(column)].count > 0;
        };
        for (std::size_t run = 0; run < dirtyRuns.count; ++run) {
            // From the nearest column with points on either side, so that the lines joining
            // the run to its neighbours are drawn as the whole picture has them.
            int firstDirty = dirtyRuns.runs[run].first;
            while (firstDirty > 0 && !filled(firstDirty)) --firstDirty;
            int lastDirty = dirtyRuns.runs[run].second;
            while (lastDirty < columnCount - 1 && !filled(lastDirty)) ++lastDirty;
            trace.clear();
            int lastX = std::numeric_limits<int>::min() / 2;  // of the latest point added
            if (const auto& lead = entry.lead; lead && firstDirty == 0) {
                const double x =
                    plot.left() + static_cast<double>(FloorDiv(lead->timeMs - startMs, widthMs));
                lastX = static_cast<int>(std::max(x, plot.left() - 2.0));
                add(lastX, rowOf(lead->value));
            }
            for (int column = firstDirty; column <= lastDirty; ++column) {
                const ColumnSummary& summary = columns[static_cast<std::size_t>(column)];
                if (summary.count == 0) continue;
                const int x = plot.left() + column;
                // Readings missing for longer than a column: no line is drawn across them.
                if (summary.gapBefore && x - lastX > 1) {
                    DrawTrace(painter, trace, plot, frame.cutTraces);
                    trace.clear();
                }
                add(x, rowOf(summary.first));
                add(x, rowOf(summary.max));
                add(x, rowOf(summary.min));
                add(x, rowOf(summary.last));
                lastX = x;
            }
            DrawTrace(painter, trace, plot, frame.cutTraces);
        }
    };
    for (const TraceEntry& entry : frame.traces) {
        if (entry.underneath) paint(entry);
    }
    for (const TraceEntry& entry : frame.traces) {
        if (!entry.underneath) paint(entry);
    }
}

void PaintFrame(QPainter& painter, const ChartFrame& frame) {
    painter.setPen(frame.colours.frame);
    painter.setBrush(Qt::NoBrush);
    // Stroked one pixel outside the data area.
    painter.drawRect(frame.layout->plot.adjusted(-1, -1, 0, 0));
}

// A setpoint off the scale: an arrow at the edge it lies beyond, with its value.
void PaintOffScaleArrows(QPainter& painter, const ChartFrame& frame) {
    const ChartLayout& layout = *frame.layout;
    const ValueRange& range = frame.range;
    for (const TraceEntry& entry : frame.traces) {
        if (entry.arrowSlot < 0 || !entry.newest) continue;
        const float value = *entry.newest;
        if (value >= range.bottom && value <= range.top) continue;
        const bool above = value > range.top;
        const int x = ArrowX(layout, entry.arrowSlot);
        const int tip = above ? layout.plot.top() : layout.plot.bottom();
        const int base = above ? tip + 6 : tip - 6;
        painter.setPen(entry.colour);
        painter.setBrush(entry.colour);
        const std::array<QPoint, 3> arrow = {QPoint(x, tip), QPoint(x - 5, base),
                                             QPoint(x + 5, base)};
        painter.drawPolygon(arrow.data(), static_cast<int>(arrow.size()));
        const QRect box = ArrowLabelBox(layout, entry.arrowSlot, above);
        if (frame.region.intersects(box)) {
            frame.texts->Draw(painter, box, Qt::AlignLeft | Qt::AlignVCenter,
                              ValueLabel(static_cast<double>(value)));
        }
    }
    painter.setBrush(Qt::NoBrush);
}

// A row per line of the statistics, each in its trace's colour.
static void PaintStatisticsRows(QPainter& painter, const ChartFrame& frame) {
    const QRect& box = frame.layout->stats;
    const QStringList rows = frame.statistics.split(QLatin1Char('\n'));
    const int height = frame.layout->textHeight;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const auto row = static_cast<std::size_t>(i);
        painter.setPen(row < frame.statisticsColours.size() ? frame.statisticsColours[row]
                                                            : frame.colours.text);
        const QRect line(box.left(), box.top() + static_cast<int>(i) * height, box.width(), height);
        frame.texts->Draw(painter, line, Qt::AlignLeft | Qt::AlignVCenter, rows[i], false);
    }
}

void PaintStatistics(QPainter& painter, const ChartFrame& frame) {
    const QRect& box = frame.layout->stats;
    if (!frame.region.intersects(box)) return;
    if (frame.statisticsColours.empty()) {
        painter.setPen(frame.colours.text);
        frame.texts->Draw(painter, box, Qt::AlignLeft | Qt::AlignVCenter, frame.statistics, false);
        return;
    }
    PaintStatisticsRows(painter, frame);
}

// Cursors A and B: a solid line each with its letter at the top, and the readout box of what
// they measure, under the hover cursor.
void PaintCursorPair(QPainter& painter, const ChartFrame& frame) {
    const CursorPairFrame& pair = frame.pair;
    const ChartLayout& layout = *frame.layout;
    const QRect& plot = layout.plot;
    const int textHeight = layout.textHeight;
    const std::array<std::pair<std::optional<int>, QString>, 2> lines = {
        std::pair{pair.a, QStringLiteral("A")}, std::pair{pair.b, QStringLiteral("B")}};
    // The letters stand left of their lines, where the newest column has room, and within the
    // plot, whose picture scrolls with the data.
    painter.save();
    painter.setClipRect(plot, Qt::IntersectClip);
    for (const auto& [column, letter] : lines) {
        if (!column || *column < 0 || *column >= frame.grid.count) continue;
        const int x = plot.left() + *column;
        if (x < frame.dirty.left() || x > frame.dirty.right() + textHeight + 2) continue;
        painter.setPen(QPen(pair.colour, 1));
        painter.drawLine(x, plot.top(), x, plot.bottom());
        const QRect label(x - 1 - textHeight, plot.top() + 1, textHeight, textHeight);
        painter.fillRect(label, pair.colour);
        painter.setPen(Qt::white);
        frame.texts->Draw(painter, label, Qt::AlignCenter, letter);
    }
    painter.restore();
    if (pair.box.isEmpty() || !pair.box.intersects(frame.dirty)) return;
    painter.fillRect(pair.box, frame.colours.readout);
    painter.setPen(pair.colour);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(pair.box.adjusted(0, 0, -1, -1));
    // A plot too narrow for the longest line cuts it at the box.
    painter.save();
    painter.setClipRect(pair.box.adjusted(1, 1, -1, -1), Qt::IntersectClip);
    for (qsizetype i = 0; i < pair.lines.size(); ++i) {
        const int trace = i < static_cast<qsizetype>(pair.lineTraces.size())
                              ? pair.lineTraces[static_cast<std::size_t>(i)]
                              : -1;
        painter.setPen(trace < 0 || static_cast<std::size_t>(trace) >= frame.traces.size()
                           ? frame.colours.text
                           : frame.traces[static_cast<std::size_t>(trace)].colour);
        const QRect line(pair.box.left() + 4, pair.box.top() + 2 + static_cast<int>(i) * textHeight,
                         pair.box.width() - 8, textHeight);
        if (line.bottom() > pair.box.bottom()) break;
        frame.texts->Draw(painter, line, Qt::AlignLeft | Qt::AlignVCenter, pair.lines[i], false);
    }
    painter.restore();
}

// A dotted line and the readout box beside it: the time in black, each trace's value in its
// colour.
void PaintCursor(QPainter& painter, const ChartFrame& frame) {
    if (frame.cursorColumn < 0 || frame.cursorColumn >= frame.grid.count) return;
    const ChartLayout& layout = *frame.layout;
    const QRect& plot = layout.plot;
    const int x = plot.left() + frame.cursorColumn;
    painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
    painter.drawLine(x, plot.top(), x, plot.bottom());
    const QRect box = ReadoutBox(layout, x);
    painter.fillRect(box, frame.colours.readout);
    painter.setPen(frame.colours.frame);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(box.adjusted(0, 0, -1, -1));
    const int textHeight = layout.textHeight;
    for (qsizetype i = 0; i < frame.readout.size(); ++i) {
        const auto trace = static_cast<std::size_t>(i - 1);
        painter.setPen(i == 0 || trace >= frame.traces.size() ? frame.colours.text
                                                              : frame.traces[trace].colour);
        const QRect line(box.left() + 4, box.top() + 2 + static_cast<int>(i) * textHeight,
                         box.width() - 8, textHeight);
        frame.texts->Draw(painter, line, Qt::AlignLeft | Qt::AlignVCenter, frame.readout[i], false);
    }
}

void PaintCaptions(QPainter& painter, const ChartFrame& frame) {
    if (frame.region.intersects(frame.titleBox)) {
        painter.setPen(frame.colours.text);
        frame.texts->Draw(painter, frame.titleBox, Qt::AlignCenter, frame.title);
    }
    for (const TraceEntry& entry : frame.traces) {
        if (!frame.region.intersects(entry.legendBox) || entry.legend.isEmpty()) continue;
        // On the chart's background, so that no trace runs through the words.
        painter.fillRect(entry.legendBox, frame.colours.background);
        painter.setPen(entry.colour);
        frame.texts->Draw(painter, entry.legendBox, Qt::AlignRight | Qt::AlignVCenter, entry.legend,
                          false);
    }
}

// The handles at both ends of the row under the plot, with the span between them.
void PaintZoomHandles(QPainter& painter, const ChartFrame& frame) {
    const ChartLayout& layout = *frame.layout;
    if (frame.dirty.bottom() < layout.leftHandle.top() - 1) return;
    if (frame.handles) {
        DrawHandle(painter, layout.leftHandle, frame.colours);
        DrawHandle(painter, layout.rightHandle, frame.colours);
    }
    painter.setPen(frame.colours.text);
    frame.texts->Draw(painter, layout.spanBox, Qt::AlignCenter, frame.spanText);
}

// Every layer, bottom to top.
void PaintLayers(QPainter& painter, const ChartFrame& frame) {
    PaintBackground(painter, frame);
    PaintValueGrid(painter, frame);
    PaintTimeGrid(painter, frame);
    BeginPlot(painter, frame);
    PaintAlertBand(painter, frame);
    PaintTraces(painter, frame);
    EndPlot(painter);
    PaintFrame(painter, frame);
    PaintOffScaleArrows(painter, frame);
    PaintStatistics(painter, frame);
    PaintCursorPair(painter, frame);
    PaintCursor(painter, frame);
    PaintCaptions(painter, frame);
    PaintZoomHandles(painter, frame);
}

}  // namespace chart
