#include "chart/stripchart.h"

#include <QDateTime>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QPolygon>
#include <QRegion>
#include <QWheelEvent>
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

#include "chart/chartcursors.h"
#include "chart/chartlayout.h"
#include "chart/chartpainter.h"
#include "chart/extrasensors.h"
#include "chartcore/alertband.h"
#include "chartcore/chartstore.h"
#include "chartcore/cursors.h"
#include "chartcore/timeview.h"
#include "chartcore/valuescale.h"

using chart::ChartLayout;
using chart::ValueLabel;

namespace {

// One wheel notch with Ctrl scales the value axis by this factor.
constexpr double ValueZoomPerNotch = 1.25;
static_assert(chart::TimeView::DefaultSpanMs == StripChart::DefaultSpanSeconds * 1000);
static_assert(chart::TimeView::MinSpanMs == StripChart::MinSpanSeconds * 1000);
// Dragging a handle this far outwards halves the span; inwards doubles it.
constexpr double DragPixelsPerHalving = 50;

const std::array<QColor, StripChart::ChannelCount> ChannelColours = {
    QColor(255, 0, 0), QColor(0, 128, 0), QColor(0, 0, 255)};

QFont ChartFont() {
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(8.25);
    font.setBold(true);
    return font;
}

QString SpanText(std::int64_t spanMs) {
    const std::int64_t seconds = (spanMs + 500) / 1000;
    if (seconds < 120) return QStringLiteral("%1 s").arg(seconds);
    const std::int64_t minutes = (seconds + 30) / 60;
    if (minutes < 120) return QStringLiteral("%1 min").arg(minutes);
    return QStringLiteral("%1 h %2 min").arg(minutes / 60).arg(minutes % 60);
}

// Fills `out` in place from a format with %1 to %5: the statistics line is new with nearly every
// reading, and QString::arg would make each figure and each step a string of its own. Four
// decimals: the sensor's 1/16 degree steps show exactly.
void FillStatistics(QString& out, const QString& format, const chart::Statistics& stats) {
    std::array<std::array<char, 32>, 5> figures{};
    std::array<std::size_t, 5> lengths{};
    const std::array<double, 4> values = {stats.min, stats.max, stats.Mean(),
                                          stats.StandardDeviation()};
    for (std::size_t i = 0; i < values.size(); ++i) {
        char* const begin = figures[i].data();
        const auto written =
            std::to_chars(begin, begin + figures[i].size(), values[i], std::chars_format::fixed, 4);
        lengths[i] = written.ec == std::errc() ? static_cast<std::size_t>(written.ptr - begin) : 0;
    }
    char* const begin = figures[4].data();
    lengths[4] = static_cast<std::size_t>(
        std::to_chars(begin, begin + figures[4].size(), stats.count).ptr - begin);
    out.truncate(0);
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        if (c == QLatin1Char('%') && i + 1 < format.size() && format[i + 1] >= QLatin1Char('1') &&
            format[i + 1] <= QLatin1Char('5')) {
            const auto figure = static_cast<std::size_t>(format[++i].unicode() - '1');
            out.append(
                QLatin1String(figures[figure].data(), static_cast<qsizetype>(lengths[figure])));
        } else {
            out.append(c);
        }
    }
}

}  // namespace

struct StripChart::Impl {
    std::array<chart::ChannelStore, ChannelCount> stores;
    std::array<QString, CaptionCount> captions;
    std::array<std::uint64_t, CaptionCount> captionChanges{};
    chart::ValueRange scale{0, 100};  // the chart's own scale, as set
    int captionIndex = 0;
    std::function<double()> now;

    chart::TimeView view;

    chart::ValueRange range = scale;  // what is shown: the own scale unless the user changed it
    bool fitting = false;             // the range follows the visible temperature
    int cursorColumn = -1;

    // The drag in progress: a zoom handle stretches time, the plot pans it, the value axis
    // pans the scale. Each keeps what it started from.
    struct Drag {
        enum class Kind { None, Zoom, Time, Axis } kind = Kind::None;
        QPoint start;
        Qt::Edge edge = Qt::LeftEdge;  // Zoom: which handle
        std::int64_t spanMs = 0;       // Zoom: the span then
        chart::ColumnGrid grid;        // Time: the columns then
        chart::ValueRange range;       // Axis: the range then
    } drag;

    chart::AlertBand alertBand;
    bool alertBandShown = false;
    bool pictureMode = false;

    chart::CursorPair pair;
    bool cursorsInPictures = false;
    QRect pairBox;  // the pair's readout as last painted

    std::array<chart::ColumnCache, ChannelCount> columns;  // per channel, kept across repaints
    // The column geometry of the picture on screen: set by a full repaint, moved on by a scroll.
    chart::ColumnGrid shownColumns;

    chart::TextCache texts;
    QPolygon trace;  // the painter's scratch
    // The statistics line, refilled in place, from its (translated) format.
    QString statisticsText;
    QString statisticsFormat;
    // The legend's lines as the accessible description. Two buffers taken in turn: the widget
    // keeps a copy of the one set, and the other is refilled without allocating.
    std::array<QString, 2> descriptions;
    std::size_t description = 0;
    // The figures behind the statistics line on screen: a new reading repaints the line only
    // when they changed.
    std::optional<chart::Statistics> statisticsShown;

    // Sensors beside the channels; their differences are brought up to date by whoever reads them.
    chart::ExtraSensors extras;

    // The geometry, laid out again whenever the size, font, value range or a caption changes.
    // A hidden widget hears of a new size only when shown; until then the getters work it out
    // for themselves (Geometry), and whatever paints or handles events lays it out (Current).
    ChartLayout layout;
    // A caption changed while hidden: its box is laid out when it is next shown.
    bool captionsStale = true;

    void LayOut(const QWidget& widget) {
        layout = chart::LayOutChart(widget.size(), widget.fontMetrics(), range, range == scale);
        chart::MakeRoomForExtras(layout, extras.Count(), extras.StatisticsRowCount());
        for (int index = 0; index < CaptionCount; ++index) LayOutCaption(widget, index);
        LayOutExtraLegends(widget);
        captionsStale = false;
    }
    void LayOutExtraLegends(const QWidget& widget) {
        for (int index = 0; index < extras.Count(); ++index) LayOutExtraLegend(widget, index);
    }
    void LayOutExtraLegend(const QWidget& widget, int index) {
        chart::ExtraSensors::Sensor& sensor = extras.At(index);
        sensor.legendBox = chart::ExtraLegendBox(
            layout, index, texts.Get(sensor.legend, widget.font()).size().width());
    }
    void LayOutCaption(const QWidget& widget, int index) {
        const QString& text = captions[static_cast<std::size_t>(index)];
        // The legend's lines change with the readings: they are kept out of the labels' cache.
        const double width = texts.Size(text, widget.font(), index == 0).width();
        layout.captions[static_cast<std::size_t>(index)] = chart::CaptionBox(layout, index, width);
    }
    // The legend's lines, one per line, for assistive technology; set only when they changed.
    void UpdateDescription(QWidget& widget) {
        QString& next = descriptions[1 - description];
        next.truncate(0);
        for (int index = 1; index < CaptionCount; ++index) {
            if (index > 1) next.append(QLatin1Char('\n'));
            next.append(captions[static_cast<std::size_t>(index)]);
        }
        for (int index = 0; index < extras.Count(); ++index) {
            next.append(QLatin1Char('\n'));
            next.append(extras.At(index).legend);
        }
        if (next == widget.accessibleDescription()) return;
        widget.setAccessibleDescription(next);
        description = 1 - description;
    }
    const ChartLayout& Current(const QWidget& widget) {
        if (layout.size != widget.size()) {
            LayOut(widget);
        } else if (captionsStale) {
            for (int index = 0; index < CaptionCount; ++index) LayOutCaption(widget, index);
            LayOutExtraLegends(widget);
            captionsStale = false;
        }
        return layout;
    }
    // The geometry for the getters: as laid out, or for a size not yet delivered, worked out
    // afresh without keeping it. The caption boxes are left out of the latter.
    ChartLayout Geometry(const QWidget& widget) const {
        if (layout.size == widget.size()) return layout;
        ChartLayout fresh =
            chart::LayOutChart(widget.size(), widget.fontMetrics(), range, range == scale);
        chart::MakeRoomForExtras(fresh, extras.Count(), extras.StatisticsRowCount());
        return fresh;
    }
    // A new value range may widen or narrow the labels left of the plot.
    void SetRange(const QWidget& widget, const chart::ValueRange& shown) {
        range = shown;
        LayOut(widget);
    }

    // Moves the picture of the plot and its time labels `columns` pixels to the left and has
    // only what that cannot give repainted: the new columns with the one before them (its
    // joint to the next), the leftmost column (its joint to the point before the view), the
    // ends of the label row where labels appear and vanish, and whatever stands still over the
    // plot. The picture scrolls a column at a time, so this replaces nearly every full repaint.
    void Scroll(StripChart& chart, const ChartLayout& layout, int columns) {
        const QRect& plot = layout.plot;
        const int labelBottom = layout.timeLabelTop + layout.textHeight;
        chart.scroll(-columns, 0,
                     QRect(plot.left(), plot.top(), plot.width(), labelBottom - plot.top()));
        chart.update(
            QRect(plot.right() - columns - 2, plot.top() - 2, columns + 4, plot.height() + 4));
        chart.update(QRect(plot.left(), plot.top(), 2, plot.height()));
        const int labelEnd = layout.timeLabelWidth + 8 + columns;
        // From where the leftmost time label may start (PaintTimeGrid), clear of the value
        // labels, which the scroll leaves where they are.
        const int labelsFrom = plot.left() - 5;
        chart.update(QRect(labelsFrom, layout.timeLabelTop, plot.left() - labelsFrom + labelEnd,
                           layout.textHeight));
        chart.update(
            QRect(plot.right() - labelEnd, layout.timeLabelTop, chart.width(), layout.textHeight));
        for (const QRect& still : StillOverPlot(layout)) {
            // Glyphs may reach a pixel or two past their box.
            chart.update(still.adjusted(-columns - 2, -2, 2, 2).intersected(plot));
        }
    }

    // What is drawn over the plot but does not move with time: the legend, the cursor with its
    // readout, and the arrows of setpoints off the scale with their values (near the left end
    // at the top and bottom edges). A layer of that kind added later belongs here too.
    QList<QRect> StillOverPlot(const ChartLayout& layout) const {
        QList<QRect> still;
        for (int index = 1; index < CaptionCount; ++index)
            still.append(layout.captions[static_cast<std::size_t>(index)]);
        for (int index = 0; index < extras.Count(); ++index)
            still.append(extras.At(index).legendBox);
        if (cursorColumn >= 0) still.append(chart::CursorBox(layout, cursorColumn));
        if (!pairBox.isEmpty()) still.append(pairBox);
        still.append(chart::ArrowsStrip(layout, true));
        still.append(chart::ArrowsStrip(layout, false));
        return still;
    }

    // Has the statistics line repainted if the figures of the columns in `grid` differ from
    // those on screen.
    void UpdateStatistics(StripChart& chart, const chart::ColumnGrid& grid) {
        const chart::Statistics now = stores[0].Summarise(grid.StartMs(), grid.EndMs());
        const std::optional<chart::Statistics>& shown = statisticsShown;
        if (shown && shown->count == now.count && shown->min == now.min && shown->max == now.max &&
            shown->sum == now.sum && shown->sumOfSquares == now.sumOfSquares) {
            return;
        }
        chart.update(layout.stats);
    }

    std::int64_t NowMs() const {
        const double seconds =
            now ? now() : static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
        return std::llround(seconds * 1000.0);
    }
    std::optional<std::int64_t> OldestMs() const {
        std::optional<std::int64_t> first;
        for (const auto& store : stores) {
            if (!store.Empty())
                first = std::min(first.value_or(store.FirstTime()), store.FirstTime());
        }
        return first;
    }
    std::int64_t VisibleSpanMs(std::int64_t nowMs) const { return view.SpanMs(nowMs, OldestMs()); }

    // The extra sensors' traces after the channels', and in the difference view each
    // temperature's difference to the reference in place of the temperature.
    void AddExtraTraces(chart::ChartFrame& frame) {
        if (extras.Count() == 0) return;
        const chart::ColumnGrid& grid = frame.grid;
        auto show = [&grid](chart::TraceEntry& entry, const chart::ChannelStore& store,
                            chart::ColumnCache& cache) {
            entry.columns = nullptr;
            entry.lead.reset();
            if (store.Empty()) return;
            entry.columns = &cache.Get(store, grid.widthMs, grid.first, grid.count);
            entry.lead = store.LastBefore(grid.StartMs());
        };
        const bool differences = extras.ShowsDifferences();
        if (differences) {
            for (std::size_t channel = 1; channel < frame.traces.size(); ++channel) {
                frame.traces[channel].columns = nullptr;
                frame.traces[channel].newest.reset();
            }
            chart::TraceEntry& own = frame.traces[0];
            if (extras.Reference() == chart::ExtraSensors::OwnTemperature) {
                own.columns = nullptr;
            } else {
                show(own, extras.OwnDifference().Store(), extras.OwnDifferenceColumns());
            }
        }
        frame.statisticsColours.assign(1, frame.colours.text);
        for (int index = 0; index < extras.Count(); ++index) {
            chart::ExtraSensors::Sensor& sensor = extras.At(index);
            chart::TraceEntry entry;
            entry.colour = chart::ExtraColour(index);
            entry.underneath = true;
            entry.legend = sensor.legend;
            entry.legendBox = sensor.legendBox;
            if (!differences) {
                show(entry, sensor.store, sensor.columns);
            } else if (index != extras.Reference()) {
                show(entry, sensor.difference.Store(), sensor.differenceColumns);
            }
            frame.traces.push_back(entry);
            frame.statisticsColours.push_back(entry.colour);
        }
        if (extras.StatisticsRowCount() > extras.Count())
            frame.statisticsColours.push_back(frame.traces[0].colour);  // compared with one
    }

    // As a channel's line of the readout; "no answer" where the chart's own temperature has a
    // reading but the sensor, shown by then, has none.
    QString ExtraReadoutLine(const chart::ChannelStore& store, std::int64_t startMs,
                             std::int64_t widthMs) const {
        std::vector<chart::ColumnSummary> summary;
        store.Reduce(startMs, startMs + widthMs, 1, summary);
        const chart::ColumnSummary& s = summary.front();
        if (s.count == 0) {
            stores[0].Reduce(startMs, startMs + widthMs, 1, summary);
            const bool due = summary.front().count > 0 && !store.Empty() &&
                             store.FirstTime() < startMs + widthMs;
            return due ? StripChart::tr("no answer") : QStringLiteral("-");
        }
        if (s.count == 1 || s.min == s.max) return ValueLabel(static_cast<double>(s.min));
        return QStringLiteral("%1 .. %2")
            .arg(ValueLabel(static_cast<double>(s.min)), ValueLabel(static_cast<double>(s.max)));
    }
    // The columns on screen at nowMs.
    chart::ColumnGrid Grid(std::int64_t nowMs, int columnCount) const {
        return view.Grid(nowMs, OldestMs(), columnCount);
    }

    // The pair's readout over every trace; the setpoints get no statistics.
    chart::PairReadout PairLines(std::int64_t columnMs) const {
        std::vector<chart::PairTrace> traces;
        // In the difference view what is drawn as a difference is measured as one, and says so.
        const auto own = chart::ExtraSensors::OwnTemperature;
        for (std::size_t channel = 0; channel < stores.size(); ++channel)
            traces.push_back({&stores[channel], channel == 0, QString()});
        if (const chart::ChannelStore* difference = extras.DrawnDifference(own))
            traces[0] = {difference, true, StripChart::tr("Temperature - ref")};
        // The sensors beside it, in the order (and so the colours) of their traces.
        for (int index = 0; index < extras.Count(); ++index) {
            const chart::ChannelStore* difference = extras.DrawnDifference(index);
            traces.push_back({difference ? difference : &extras.At(index).store, true,
                              difference ? extras.At(index).name + StripChart::tr(" - ref")
                                         : extras.At(index).name});
        }
        return chart::CursorPairLines(pair, traces, columnMs);
    }
    // What a repaint draws of the pair, on the frame's grid.
    void FillPair(const QWidget& widget, chart::ChartFrame& frame) {
        chart::CursorPairFrame& shown = frame.pair;
        if (pair.A()) shown.a = chart::ColumnOf(frame.grid, *pair.A());
        if (pair.B()) shown.b = chart::ColumnOf(frame.grid, *pair.B());
        chart::PairReadout readout = PairLines(frame.grid.widthMs);
        shown.box = chart::CursorPairBox(*frame.layout, widget.fontMetrics(), readout.lines);
        shown.lines = std::move(readout.lines);
        shown.lineTraces = std::move(readout.traces);
        pairBox = shown.box;
    }
};

void StripChart::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) d->statisticsFormat.clear();
    if (event->type() == QEvent::FontChange) {
        d->texts.Clear();
        d->LayOut(*this);
    } else if (event->type() == QEvent::StyleChange) {
        d->LayOut(*this);  // a style may bring its own font metrics
    }
    QWidget::changeEvent(event);
}

void StripChart::resizeEvent(QResizeEvent* event) {
    d->LayOut(*this);
    QWidget::resizeEvent(event);
}

void StripChart::showEvent(QShowEvent* event) {
    d->Current(*this);  // captions set while hidden
    QWidget::showEvent(event);
}

StripChart::StripChart(QWidget* parent) : QWidget(parent), d(std::make_unique<Impl>()) {
    setFont(ChartFont());
    setBackgroundRole(QPalette::Button);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    // Arrow keys move the cursor once the chart was clicked; Tab passes it by as before.
    setFocusPolicy(Qt::ClickFocus);
    setAccessibleName(d->captions[0]);
    d->UpdateDescription(*this);
}

StripChart::~StripChart() = default;

void StripChart::AddValue(int channel, double value) { AddValueAt(channel, d->NowMs(), value); }

void StripChart::AddValueAt(int channel, std::int64_t timeMs, double value) {
    if (channel < 0 || channel >= ChannelCount) return;
    d->stores[static_cast<std::size_t>(channel)].Append(timeMs, static_cast<float>(value));
    // The differences to the reference are kept up to date here, so that the getters only read.
    if (channel == 0) d->extras.UpdateDifferences(d->stores[0]);
    // A panned view shows the past, which new data does not change.
    if (!isVisible() || !d->view.Live()) return;
    if (d->fitting && channel == 0) UpdateFit();
    // While the newest column stays the same only its strip changes; once the columns move
    // on, the picture scrolls, or is drawn afresh when its columns changed width or the cursor
    // is out (its readout changes with every column).
    const ChartLayout& layout = d->Current(*this);
    const QRect& plot = layout.plot;
    const chart::ColumnGrid now = chart::GridEndingAt(timeMs, d->VisibleSpanMs(timeMs),
                                                      plot.width(), d->view.SteppedColumns());
    const chart::ColumnGrid& shown = d->shownColumns;
    const bool sameGrid = now.widthMs == shown.widthMs && now.count == shown.count;
    const std::int64_t moved = now.first - shown.first;
    if (sameGrid && moved == 0) {
        update(QRect(plot.right() - 2, plot.top() - 2, 4, plot.height() + 4));
        if (channel == 0) d->UpdateStatistics(*this, now);
        if (d->cursorColumn >= 0) update(chart::CursorBox(layout, d->cursorColumn));
    } else if (sameGrid && moved > 0 && moved < plot.width() / 4 && d->cursorColumn < 0) {
        d->Scroll(*this, layout, static_cast<int>(moved));
        d->shownColumns = now;
        d->UpdateStatistics(*this, now);
    } else {
        update();
    }
    // What the pair measures may reach the newest readings.
    if (d->pair.A() || d->pair.B()) update(d->pairBox.united(CursorPairRect()));
}

void StripChart::SetCaptionIndex(int index) {
    if (index >= 0 && index < CaptionCount) d->captionIndex = index;
}

int StripChart::CaptionIndex() const { return d->captionIndex; }

std::uint64_t StripChart::CaptionChanges(int index) const {
    return index >= 0 && index < CaptionCount ? d->captionChanges[static_cast<std::size_t>(index)]
                                              : 0;
}

void StripChart::SetCaption(const QString& text) {
    QString& caption = d->captions[static_cast<std::size_t>(d->captionIndex)];
    if (caption == text) return;
    // Where the text stood and stands is worked out only when it can be seen: laying out the
    // caption ten times a second for a chart on a hidden tab is wasted.
    const bool shown = isVisible();
    const QRect before =
        shown ? d->Current(*this).captions[static_cast<std::size_t>(d->captionIndex)] : QRect();
    caption = text;
    ++d->captionChanges[static_cast<std::size_t>(d->captionIndex)];
    if (d->captionIndex == 0) {
        setAccessibleName(text);
    } else {
        UpdateDescription();
    }
    if (shown) {
        d->LayOutCaption(*this, d->captionIndex);
        update(before.united(d->layout.captions[static_cast<std::size_t>(d->captionIndex)]));
    } else {
        d->captionsStale = true;
    }
}

QString StripChart::Caption(int index) const {
    if (index < 0 || index >= CaptionCount) return {};
    return d->captions[static_cast<std::size_t>(index)];
}

void StripChart::SetScale(double bottom, double top) {
    if (!(bottom < top) || !std::isfinite(bottom) || !std::isfinite(top)) return;
    d->scale = {bottom, top};
    SetValueRange(d->scale);
}

double StripChart::ScaleBottom() const { return d->scale.bottom; }

double StripChart::ScaleTop() const { return d->scale.top; }

void StripChart::SetTimeSource(std::function<double()> now) {
    d->now = std::move(now);
    update();
}

std::optional<float> StripChart::LastValue(int channel) const {
    if (channel < 0 || channel >= ChannelCount) return std::nullopt;
    const auto& store = d->stores[static_cast<std::size_t>(channel)];
    if (store.Empty()) return std::nullopt;
    const auto last = store.LastBefore(store.LastTime() + 1);
    if (!last) return std::nullopt;
    return last->value;
}

void StripChart::MarkAlert(bool active) {
    const bool wasOpen = d->alertBand.Open();
    d->alertBand.Mark(d->NowMs(), active);
    // The newest column is repainted by the next AddValue anyway; only a band that just
    // started or ended needs the picture now.
    if (d->alertBandShown && wasOpen != active) update();
}

void StripChart::SetAlertBandShown(bool shown) {
    if (d->alertBandShown == shown) return;
    d->alertBandShown = shown;
    update();
    emit AlertBandShownChanged(shown);
}

bool StripChart::AlertBandShown() const { return d->alertBandShown; }

double StripChart::AlertSecondsWithin(double seconds) const {
    const std::int64_t nowMs = d->NowMs();
    const std::int64_t fromMs = nowMs - std::llround(seconds * 1000.0);
    std::int64_t total = 0;
    for (const chart::Span& span : d->alertBand.Spans()) {
        const std::int64_t end =
            d->alertBand.Open() && &span == &d->alertBand.Spans().back() ? nowMs : span.endMs;
        total += std::max<std::int64_t>(0, std::min(end, nowMs) - std::max(span.startMs, fromMs));
    }
    return static_cast<double>(total) / 1000.0;
}

void StripChart::HoldFinishedRun() {
    d->view.HoldFinishedRun();
    for (chart::ChannelStore& store : d->stores) {
        if (store.Empty()) store = chart::ChannelStore(std::numeric_limits<std::size_t>::max());
    }
    d->extras.HoldFinishedRun();
}

void StripChart::SetPictureMode(bool on) {
    if (d->pictureMode == on) return;
    d->pictureMode = on;
    update();
}

qsizetype StripChart::PointCount(int channel) const {
    if (channel < 0 || channel >= ChannelCount) return 0;
    return static_cast<qsizetype>(d->stores[static_cast<std::size_t>(channel)].Count());
}

void StripChart::Zoom(double factor) {
    if (!(factor > 0) || !std::isfinite(factor)) return;
    d->view.Zoom(factor, d->NowMs(), d->OldestMs());
    ViewMoved();
}

double StripChart::VisibleSpan() const {
    return static_cast<double>(d->VisibleSpanMs(d->NowMs())) / 1000.0;
}

bool StripChart::ShowsWholeRun() const { return d->view.WholeRun(); }

QRect StripChart::PlotRect() const { return d->Geometry(*this).plot; }

QRect StripChart::ZoomHandleRect(Qt::Edge edge) const {
    const ChartLayout layout = d->Geometry(*this);
    return edge == Qt::RightEdge ? layout.rightHandle : layout.leftHandle;
}

QSize StripChart::sizeHint() const { return {441, 385}; }

void StripChart::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QPalette& pal = palette();
    const ChartLayout& layout = d->Current(*this);
    const QRect& plot = layout.plot;
    chart::ChartFrame frame;
    frame.layout = &layout;
    frame.colours.background = pal.color(QPalette::Button);
    frame.colours.grid = pal.color(QPalette::Midlight);
    frame.colours.frame = pal.color(QPalette::Dark);
    frame.colours.handle = pal.color(QPalette::Light);
    frame.colours.readout = pal.color(QPalette::ToolTipBase);
    // Most repaints are a thin strip, a caption or the ends of a scroll: every layer draws only
    // where it meets the area to repaint.
    frame.region = event->region();
    frame.dirty = event->rect();

    frame.nowMs = d->NowMs();
    const std::int64_t spanMs = d->VisibleSpanMs(frame.nowMs);
    frame.grid = d->Grid(frame.nowMs, plot.width());
    // A repaint of the whole plot puts the present geometry on screen. A strip, a caption or a
    // scroll's edges complete the picture already there, in its geometry: the clock may have
    // crossed into the next column since the append, and only an append moves the picture on.
    const chart::ColumnGrid& shown = d->shownColumns;
    if (QRegion(plot).subtracted(frame.region).isEmpty()) {
        d->shownColumns = frame.grid;
    } else if (shown.widthMs == frame.grid.widthMs && shown.count == frame.grid.count) {
        frame.grid = shown;
    }
    frame.range = d->range;
    frame.ownScale = d->range == d->scale;

    frame.traces.resize(d->stores.size());
    for (std::size_t channel = 0; channel < d->stores.size(); ++channel) {
        const chart::ChannelStore& store = d->stores[channel];
        chart::TraceEntry& entry = frame.traces[channel];
        entry.colour = ChannelColours[channel];
        entry.legend = d->captions[channel + 1];
        entry.legendBox = layout.captions[channel + 1];
        if (channel > 0) {
            // The setpoints: an arrow when off the scale.
            entry.arrowSlot = static_cast<int>(channel - 1);
            if (const auto last = store.LastBefore(frame.grid.EndMs())) entry.newest = last->value;
        }
        if (store.Empty()) continue;
        entry.columns =
            &d->columns[channel].Get(store, frame.grid.widthMs, frame.grid.first, frame.grid.count);
        entry.lead = store.LastBefore(frame.grid.StartMs());
    }
    if (d->alertBandShown) {
        frame.alertSpans = &d->alertBand.Spans();
        frame.alertOpen = d->alertBand.Open();
    }

    d->AddExtraTraces(frame);

    frame.title = d->captions[0];
    frame.titleBox = layout.captions[0];
    if (frame.region.intersects(layout.stats)) {
        const chart::ColumnGrid now = d->Grid(frame.nowMs, plot.width());
        const chart::Statistics stats = d->stores[0].Summarise(now.StartMs(), now.EndMs());
        if (stats.count == 0) {
            frame.statistics = tr("No temperature in view");
        } else {
            if (d->statisticsFormat.isEmpty()) d->statisticsFormat = StatisticsFormat();
            FillStatistics(d->statisticsText, d->statisticsFormat, stats);
            frame.statistics = d->statisticsText;
        }
        // With sensors beside it, a row each (and the comparison): built afresh, as they change.
        if (d->extras.Count() > 0) frame.statistics = WithExtraStatistics(frame.statistics, now);
        d->statisticsShown = stats;
    }
    if (frame.dirty.bottom() >= layout.spanBox.top()) {
        frame.spanText =
            d->view.WholeRun() ? tr("whole run, %1").arg(SpanText(spanMs)) : SpanText(spanMs);
    }
    // The cursor and the handles belong to the mouse, not to a picture.
    if (!d->pictureMode && d->cursorColumn >= 0 && d->cursorColumn < frame.grid.count) {
        frame.cursorColumn = d->cursorColumn;
        frame.readout = CursorReadout().split(QLatin1Char('\n'));
    }
    frame.handles = !d->pictureMode;
    d->pairBox = {};
    if ((d->pair.A() || d->pair.B()) && (!d->pictureMode || d->cursorsInPictures))
        d->FillPair(*this, frame);
    frame.cutTraces =
        painter.paintEngine() != nullptr && painter.paintEngine()->type() == QPaintEngine::SVG;
    frame.texts = &d->texts;
    frame.scratch = &d->trace;

    chart::PaintLayers(painter, frame);
}

void StripChart::mousePressEvent(QMouseEvent* event) {
    if (HandleCursorClick(*this, *event)) {
        event->accept();
        return;
    }
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPoint pos = event->position().toPoint();
    const ChartLayout& layout = d->Current(*this);
    using Kind = Impl::Drag::Kind;
    Impl::Drag drag;
    drag.start = pos;
    if (layout.leftHandle.contains(pos) || layout.rightHandle.contains(pos)) {
        drag.kind = Kind::Zoom;
        drag.edge = layout.leftHandle.contains(pos) ? Qt::LeftEdge : Qt::RightEdge;
        drag.spanMs = d->VisibleSpanMs(d->NowMs());
    } else if (layout.plot.contains(pos)) {
        drag.kind = Kind::Time;
        drag.grid = d->Grid(d->NowMs(), layout.plot.width());
    } else if (layout.valueAxis.contains(pos)) {
        drag.kind = Kind::Axis;
        drag.range = d->range;
    }
    if (drag.kind != Kind::None) {
        d->drag = drag;
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void StripChart::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    const ChartLayout& layout = d->Current(*this);
    const Impl::Drag& drag = d->drag;
    switch (drag.kind) {
        case Impl::Drag::Kind::Zoom: {
            // Outwards stretches the time axis (zoom in), inwards squeezes it (zoom out).
            const int outwards =
                drag.edge == Qt::LeftEdge ? drag.start.x() - pos.x() : pos.x() - drag.start.x();
            const double factor = std::exp2(-outwards / DragPixelsPerHalving);
            d->view.SetSpan(static_cast<double>(drag.spanMs) * factor, d->NowMs(), d->OldestMs());
            break;
        }
        case Impl::Drag::Kind::Time:
            // The picture follows the pointer: dragging right brings older data into view.
            d->view.PanTo(drag.grid.EndMs() - static_cast<std::int64_t>(pos.x() - drag.start.x()) *
                                                  drag.grid.widthMs,
                          d->NowMs(), d->OldestMs());
            break;
        case Impl::Drag::Kind::Axis: {
            const double perRow = drag.range.Span() / std::max(layout.plot.height() - 1, 1);
            d->fitting = false;
            d->SetRange(*this, chart::PanRange(drag.range, (pos.y() - drag.start.y()) * perRow));
            break;
        }
        case Impl::Drag::Kind::None:
            break;
    }
    if (drag.kind != Impl::Drag::Kind::None) {
        ViewMoved();
        event->accept();
        return;
    }
    if (layout.leftHandle.contains(pos) || layout.rightHandle.contains(pos)) {
        setCursor(Qt::SizeHorCursor);
    } else if (layout.valueAxis.contains(pos)) {
        setCursor(Qt::SizeVerCursor);
    } else {
        unsetCursor();
    }
    SetCursorColumn(layout.plot.contains(pos) ? pos.x() - layout.plot.left() : -1);
    QWidget::mouseMoveEvent(event);
}

void StripChart::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && d->drag.kind != Impl::Drag::Kind::None) {
        d->drag = {};
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void StripChart::wheelEvent(QWheelEvent* event) {
    const int delta = event->angleDelta().y();
    if (delta == 0) {
        QWidget::wheelEvent(event);
        return;
    }
    if (event->modifiers() & Qt::ControlModifier) {
        // The value under the pointer stays where it is.
        const QRect plot = d->Current(*this).plot;
        const double y =
            std::clamp(event->position().y(), double(plot.top()), double(plot.bottom()));
        const double anchor =
            d->range.top - (y - plot.top()) * d->range.Span() / std::max(plot.height() - 1, 1);
        d->fitting = false;
        d->SetRange(
            *this, chart::ZoomRange(d->range, anchor, std::pow(ValueZoomPerNotch, -delta / 120.0)));
        ViewMoved();
        event->accept();
        return;
    }
    // One notch away from the user zooms in by a factor of sqrt(2).
    Zoom(std::exp2(-delta / 240.0));
    event->accept();
}

void StripChart::keyPressEvent(QKeyEvent* event) {
    if (HandleCursorKey(*this, *event)) {
        event->accept();
        return;
    }
    const int step = (event->modifiers() & Qt::ShiftModifier) ? 10 : 1;
    const int columns = d->Current(*this).plot.width();
    switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Right: {
            const int from = d->cursorColumn >= 0 ? d->cursorColumn : columns - 1;
            const int to = from + (event->key() == Qt::Key_Left ? -step : step);
            SetCursorColumn(std::clamp(to, 0, columns - 1));
            event->accept();
            return;
        }
        case Qt::Key_End:
            FollowLive();
            event->accept();
            return;
        default:
            QWidget::keyPressEvent(event);
    }
}

void StripChart::leaveEvent(QEvent* event) {
    // The readout belongs to the pointer; the arrow keys bring it back from the right end.
    SetCursorColumn(-1);
    QWidget::leaveEvent(event);
}

chart::ValueRange StripChart::ValueRange() const { return d->range; }

void StripChart::SetValueRange(const chart::ValueRange& range) {
    if (!(range.top > range.bottom) || !std::isfinite(range.bottom) || !std::isfinite(range.top))
        return;
    d->fitting = false;
    d->SetRange(*this, range);
    ViewMoved();
}

void StripChart::UpdateFit() {
    const ChartLayout& layout = d->Current(*this);
    const QRect& plot = layout.plot;
    const std::int64_t nowMs = d->NowMs();
    const chart::ColumnGrid c = d->Grid(nowMs, plot.width());
    chart::Statistics stats = d->stores[0].Summarise(c.StartMs(), c.EndMs());
    if (d->extras.Count() > 0) {
        stats.count =
            d->extras.Extent(d->stores[0], c.StartMs(), c.EndMs(), stats.min, stats.max) ? 1 : 0;
    }
    const chart::ValueRange fitted =
        stats.count == 0
            ? d->scale
            : chart::FitRange(stats.min, stats.max, plot.height(), layout.valueGridSpacing)
                  .value_or(d->scale);
    if (fitted == d->range) return;
    d->SetRange(*this, fitted);
    update();
}

void StripChart::FitToData() {
    d->fitting = true;
    UpdateFit();
    emit ViewChanged();
}

bool StripChart::FitsToData() const { return d->fitting; }

void StripChart::ShowFullScale() { SetValueRange(d->scale); }

bool StripChart::FollowsLive() const { return d->view.Live(); }

void StripChart::FollowLive() {
    if (d->view.FollowLive()) ViewMoved();
}

void StripChart::PanColumns(int columns) {
    const std::int64_t nowMs = d->NowMs();
    const chart::ColumnGrid c = d->Grid(nowMs, d->Current(*this).plot.width());
    d->view.PanTo((c.first + c.count + columns) * c.widthMs, nowMs, d->OldestMs());
    ViewMoved();
}

std::int64_t StripChart::ViewStartMs() const {
    return d->Grid(d->NowMs(), PlotRect().width()).StartMs();
}

std::int64_t StripChart::ViewEndMs() const {
    return d->Grid(d->NowMs(), PlotRect().width()).EndMs();
}

void StripChart::ViewMoved() {
    if (d->fitting) UpdateFit();
    update();
    emit ViewChanged();
}

int StripChart::CursorColumn() const { return d->cursorColumn; }

void StripChart::SetCursorColumn(int column) {
    const ChartLayout& layout = d->Current(*this);
    if (column < 0 || column >= layout.plot.width()) column = -1;
    if (column == d->cursorColumn) return;
    if (d->cursorColumn >= 0) update(chart::CursorBox(layout, d->cursorColumn));
    d->cursorColumn = column;
    if (column >= 0) update(chart::CursorBox(layout, column));
}

QString StripChart::CursorReadout() const {
    if (d->cursorColumn < 0) return {};
    const chart::ColumnGrid c = d->Grid(d->NowMs(), PlotRect().width());
    const std::int64_t startMs = (c.first + d->cursorColumn) * c.widthMs;
    std::vector<chart::ColumnSummary> summary;
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(startMs);
    QStringList lines;
    lines.append(local.toString(c.widthMs < 1000 ? QStringLiteral("HH:mm:ss.zzz")
                                                 : QStringLiteral("HH:mm:ss")));
    // In the difference view, a trace drawn as a difference reads as one: "Δ" before its value.
    auto marked = [](const chart::ChannelStore* difference, const QString& line) {
        const bool value = line != QStringLiteral("-") && line != tr("no answer");
        return difference && value ? QStringLiteral("\u0394") + line : line;
    };
    const chart::ChannelStore* ownDifference =
        d->extras.DrawnDifference(chart::ExtraSensors::OwnTemperature);
    for (const chart::ChannelStore& channel : d->stores) {
        const chart::ChannelStore* difference = &channel == &d->stores[0] ? ownDifference : nullptr;
        const chart::ChannelStore& store = difference ? *difference : channel;
        store.Reduce(startMs, startMs + c.widthMs, 1, summary);
        const chart::ColumnSummary& s = summary.front();
        if (s.count == 0) {
            lines.append(QStringLiteral("-"));
        } else if (s.count == 1 || s.min == s.max) {
            lines.append(marked(difference, ValueLabel(static_cast<double>(s.min))));
        } else {
            lines.append(marked(difference, QStringLiteral("%1 .. %2")
                                                .arg(ValueLabel(static_cast<double>(s.min)),
                                                     ValueLabel(static_cast<double>(s.max)))));
        }
    }
    for (int index = 0; index < d->extras.Count(); ++index) {
        const chart::ChannelStore* difference = d->extras.DrawnDifference(index);
        lines.append(marked(
            difference, d->ExtraReadoutLine(difference ? *difference : d->extras.At(index).store,
                                            startMs, c.widthMs)));
    }
    return lines.join(QLatin1Char('\n'));
}

QString StripChart::StatisticsText() const {
    const chart::ColumnGrid c = d->Grid(d->NowMs(), PlotRect().width());
    const chart::Statistics stats = d->stores[0].Summarise(c.StartMs(), c.EndMs());
    if (stats.count == 0) return WithExtraStatistics(tr("No temperature in view"), c);
    QString text;
    FillStatistics(text, StatisticsFormat(), stats);
    return WithExtraStatistics(text, c);
}

QString StripChart::StatisticsFormat() const {
    return tr("Min %1  Max %2  Mean %3  SD %4 \u00b0C  (%5 samples)");
}

QString StripChart::WithExtraStatistics(const QString& own, const chart::ColumnGrid& grid) const {
    if (d->extras.Count() == 0) return own;
    QStringList rows(own);
    rows.append(d->extras.StatisticsRows(grid.StartMs(), grid.EndMs()));
    if (const QString compared = d->extras.OwnComparison(grid.StartMs(), grid.EndMs());
        !compared.isEmpty()) {
        rows.append(compared);
    }
    return rows.join(QLatin1Char('\n'));
}

void StripChart::UpdateDescription() { d->UpdateDescription(*this); }

void StripChart::SetExtraSensors(const QStringList& names) {
    if (!d->extras.SetNames(names)) return;
    d->LayOut(*this);
    UpdateDescription();
    if (d->fitting) UpdateFit();
    update();
    emit ViewChanged();
}

int StripChart::ExtraSensorCount() const { return d->extras.Count(); }

QString StripChart::ExtraSensorName(int index) const {
    return index >= 0 && index < d->extras.Count() ? d->extras.At(index).name : QString();
}

QString StripChart::ExtraLegend(int index) const {
    return index >= 0 && index < d->extras.Count() ? d->extras.At(index).legend : QString();
}

const chart::ChannelStore& StripChart::ExtraStore(int index) const {
    return d->extras.At(index).store;
}

void StripChart::AddExtraValue(int index, std::optional<double> value) {
    AddExtraValueAt(index, d->NowMs(), value);
}

void StripChart::AddExtraValueAt(int index, std::int64_t timeMs, std::optional<double> value) {
    if (index < 0 || index >= d->extras.Count()) return;
    chart::ExtraSensors::Sensor& sensor = d->extras.At(index);
    const QString before = sensor.legend;
    d->extras.Add(index, timeMs, value);
    d->extras.UpdateDifferences(d->stores[0]);
    const bool shown = isVisible();
    if (sensor.legend != before) {
        UpdateDescription();
        if (shown) {
            const QRect was = sensor.legendBox;
            d->Current(*this);
            d->LayOutExtraLegend(*this, index);
            update(was.united(sensor.legendBox));
        } else {
            d->captionsStale = true;
        }
    }
    if (!shown || !d->view.Live()) return;
    if (d->fitting) UpdateFit();
    const ChartLayout& layout = d->Current(*this);
    const QRect& plot = layout.plot;
    update(QRect(plot.right() - 2, plot.top() - 2, 4, plot.height() + 4));
    update(layout.stats);
    if (d->cursorColumn >= 0) update(chart::CursorBox(layout, d->cursorColumn));
}

void StripChart::SetReference(int reference) {
    if (!d->extras.SetReference(reference)) return;
    d->extras.UpdateDifferences(d->stores[0]);
    d->LayOut(*this);  // the statistics may gain or lose a row
    if (d->fitting) UpdateFit();
    update();
}

int StripChart::Reference() const { return d->extras.Reference(); }

void StripChart::SetDifferenceView(bool on) {
    if (d->extras.differenceView == on) return;
    d->extras.differenceView = on;
    if (d->fitting) UpdateFit();
    update();
    emit ViewChanged();
}

bool StripChart::DifferenceView() const { return d->extras.differenceView; }

void StripChart::SetOwnSensorName(const QString& name) { d->extras.ownName = name; }

QString StripChart::OwnSensorName() const { return d->extras.ownName; }

const chart::ChannelStore& StripChart::Store(int channel) const {
    return d->stores[static_cast<std::size_t>(std::clamp(channel, 0, ChannelCount - 1))];
}

QRect StripChart::ValueAxisRect() const { return d->Geometry(*this).valueAxis; }

QRect StripChart::StatisticsRect() const { return d->Geometry(*this).stats; }

std::optional<std::int64_t> StripChart::CursorA() const { return d->pair.A(); }

std::optional<std::int64_t> StripChart::CursorB() const { return d->pair.B(); }

void StripChart::SetCursorA(std::int64_t timeMs) {
    d->pair.SetA(timeMs);
    CursorsMoved();
}

void StripChart::SetCursorB(std::int64_t timeMs) {
    d->pair.SetB(timeMs);
    CursorsMoved();
}

void StripChart::ClearCursors() {
    if (!d->pair.A() && !d->pair.B()) return;
    d->pair.Clear();
    CursorsMoved();
}

// Rare, and the readout may change size: the whole chart is repainted.
void StripChart::CursorsMoved() {
    update();
    emit CursorsChanged();
}

std::optional<std::int64_t> StripChart::TimeAtColumn(int column) const {
    const int columns = PlotRect().width();
    if (column < 0 || column >= columns) return std::nullopt;
    return chart::TimeOfColumn(d->Grid(d->NowMs(), columns), column);
}

QString StripChart::CursorPairReadout() const {
    const chart::ColumnGrid c = d->Grid(d->NowMs(), PlotRect().width());
    return d->PairLines(c.widthMs).lines.join(QLatin1Char('\n'));
}

QRect StripChart::CursorPairRect() const {
    const chart::ColumnGrid c = d->Grid(d->NowMs(), PlotRect().width());
    return chart::CursorPairBox(d->Geometry(*this), fontMetrics(), d->PairLines(c.widthMs).lines);
}

void StripChart::SetCursorsInPictures(bool on) {
    if (d->cursorsInPictures == on) return;
    d->cursorsInPictures = on;
    if (d->pictureMode) update();
}

bool StripChart::CursorsInPictures() const { return d->cursorsInPictures; }
