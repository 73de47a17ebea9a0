#include "widgets/stripchart.h"

#include <QContextMenuEvent>
#include <QDateTime>
#include <QFontMetrics>
#include <QHash>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPolygon>
#include <QRegion>
#include <QStaticText>
#include <QWheelEvent>
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "chartcore/alertband.h"
#include "chartcore/chartaxis.h"
#include "chartcore/chartstore.h"

namespace {

constexpr std::int64_t DefaultSpanMs =
    static_cast<std::int64_t>(StripChart::DefaultSpanSeconds * 1000);
constexpr std::int64_t MinSpanMs = static_cast<std::int64_t>(StripChart::MinSpanSeconds * 1000);
// Dragging a handle this far outwards halves the span; inwards doubles it.
constexpr double DragPixelsPerHalving = 50;

const std::array<QColor, StripChart::ChannelCount> ChannelColours = {
    QColor(255, 0, 0), QColor(0, 128, 0), QColor(0, 0, 255)};
const std::array<double, StripChart::ChannelCount> LegendHeights = {0.10, 0.13, 0.16};
constexpr double TitleX = 0.56;
constexpr double TitleY = 0.06;
constexpr double LegendX = 0.95;

// Smallest of 1, ceil(1.01), ceil(1.01^2), ... that is at least widthMs.
std::int64_t StepUp(std::int64_t widthMs) {
    constexpr double Ratio = 1.01;
    if (widthMs <= 1) return 1;
    auto step =
        static_cast<int>(std::floor(std::log(static_cast<double>(widthMs)) / std::log(Ratio)));
    auto value = [](int k) { return static_cast<std::int64_t>(std::ceil(std::pow(Ratio, k))); };
    while (value(step) < widthMs) ++step;
    return value(step);
}

QFont ChartFont() {
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(8.25);
    font.setBold(true);
    return font;
}

// Which time each pixel column of the plot stands for at a given moment.
struct Columns {
    std::int64_t widthMs = 1;
    std::int64_t first = 0;  // index of the leftmost column since the epoch
    int count = 0;
};

Columns ComputeColumns(std::int64_t nowMs, std::int64_t spanMs, int columnCount, bool wholeRun) {
    // One pixel column per whole multiple of the column width since the epoch, the last one
    // holding now: the picture scrolls a pixel at a time, and the columns that scrolled in
    // earlier stay as they were summarised, so only the newest ones are summarised again. The
    // span fits in all columns but the newest, which is only partly past.
    Columns c;
    c.count = columnCount;
    c.widthMs =
        std::max<std::int64_t>(1, (spanMs + columnCount - 2) / std::max(columnCount - 1, 1));
    // The whole run grows with every point; widening the columns in steps of 1 % instead of
    // each time keeps their summaries valid for hundreds of ticks, at the price of a few
    // pixels left blank.
    if (wholeRun) c.widthMs = StepUp(c.widthMs);
    c.first = chart::FloorDiv(nowMs, c.widthMs) - columnCount + 1;
    return c;
}

struct Layout {
    QRect plot;  // the data area, inside the frame
    QRect leftHandle;
    QRect rightHandle;
    int timeLabelTop = 0;
};

// The value labels at the scale's ends are the widest: they set the left margin.
Layout ComputeLayout(QSize size, const QFontMetrics& metrics, double scaleBottom, double scaleTop) {
    const int w = size.width();
    const int h = size.height();
    const int text = metrics.height();
    const int left = std::max(metrics.horizontalAdvance(QString::number(scaleBottom)),
                              metrics.horizontalAdvance(QString::number(scaleTop))) +
                     9;
    const int top = static_cast<int>(std::lround(TitleY * h)) + text / 2 + 3;
    const int handleHeight = text;
    const int handleTop = h - 3 - handleHeight;
    const int bottom = handleTop - 3 - text - 3;
    Layout layout;
    layout.plot = QRect(QPoint(left + 1, top + 1), QPoint(w - 13, std::max(bottom - 1, top + 10)));
    const int handleWidth = 2 * handleHeight;
    layout.leftHandle = QRect(layout.plot.left() - 1, handleTop, handleWidth, handleHeight);
    layout.rightHandle =
        QRect(layout.plot.right() - handleWidth + 2, handleTop, handleWidth, handleHeight);
    layout.timeLabelTop = layout.plot.bottom() + 4;
    return layout;
}

QString SpanText(std::int64_t spanMs) {
    const std::int64_t seconds = (spanMs + 500) / 1000;
    if (seconds < 120) return QStringLiteral("%1 s").arg(seconds);
    const std::int64_t minutes = (seconds + 30) / 60;
    if (minutes < 120) return QStringLiteral("%1 min").arg(minutes);
    return QStringLiteral("%1 h %2 min").arg(minutes / 60).arg(minutes % 60);
}

// A horizontal two-headed arrow: "drag me sideways".
void DrawHandle(QPainter& painter, const QRect& rect, const QPalette& palette) {
    painter.setPen(palette.color(QPalette::Dark));
    painter.setBrush(palette.color(QPalette::Light));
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

}  // namespace

struct StripChart::Impl {
    std::array<chart::ChannelStore, ChannelCount> stores;
    std::array<QString, CaptionCount> captions;
    double scaleBottom = 0;
    double scaleTop = 100;
    int captionIndex = 0;
    std::function<double()> now;

    std::int64_t spanMs = DefaultSpanMs;
    bool wholeRun = false;

    // Zoom drag in progress: which handle, where it started, and the span then.
    Qt::Edge dragEdge = Qt::LeftEdge;
    bool dragging = false;
    int dragStartX = 0;
    std::int64_t dragStartSpanMs = 0;

    chart::AlertBand alertBand;
    bool alertBandShown = false;

    std::array<chart::ColumnCache, ChannelCount> columns;  // per channel, kept across repaints
    Columns paintedColumns;  // the column geometry of the last full picture

    // Text shaping is the dearest part of a repaint: every text is laid out once and drawn
    // from its cached layout. The layout depends only on the widget's size, font and scale.
    QHash<QString, QStaticText> texts;
    Layout layout;
    QSize layoutSize;
    bool layoutValid = false;

    const Layout& CurrentLayout(const QWidget& widget) {
        if (!layoutValid || layoutSize != widget.size()) {
            layout = ComputeLayout(widget.size(), widget.fontMetrics(), scaleBottom, scaleTop);
            layoutSize = widget.size();
            layoutValid = true;
        }
        return layout;
    }

    void DrawText(QPainter& painter, const QRect& box, int alignment, const QString& text) {
        const QStaticText& staticText = Text(text, painter.font());
        const QSizeF size = staticText.size();
        double x = box.left();
        if (alignment & Qt::AlignRight) x = box.right() + 1 - size.width();
        if (alignment & Qt::AlignHCenter) x = box.left() + (box.width() - size.width()) / 2;
        const double y = box.top() + (box.height() - size.height()) / 2;
        painter.drawStaticText(QPointF(std::round(x), std::round(y)), staticText);
    }

    const QStaticText& Text(const QString& text, const QFont& font) {
        auto it = texts.find(text);
        if (it == texts.end()) {
            // Time labels come and go as the picture scrolls; the cache is kept small.
            if (texts.size() > 256) texts.clear();
            QStaticText staticText(text);
            staticText.setTextFormat(Qt::PlainText);
            staticText.setPerformanceHint(QStaticText::AggressiveCaching);
            staticText.prepare(QTransform(), font);
            it = texts.insert(text, staticText);
        }
        return *it;
    }
    QPolygon trace;

    std::int64_t NowMs() const {
        const double seconds =
            now ? now() : static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
        return std::llround(seconds * 1000.0);
    }
    std::int64_t RunLengthMs(std::int64_t nowMs) const {
        std::int64_t first = 0;
        bool any = false;
        for (const auto& store : stores) {
            if (store.Empty()) continue;
            first = any ? std::min(first, store.FirstTime()) : store.FirstTime();
            any = true;
        }
        // From the oldest point to the end of the present millisecond.
        return any ? std::max<std::int64_t>(nowMs + 1 - first, 0) : 0;
    }
    std::int64_t MaxSpanMs(std::int64_t nowMs) const {
        return std::max(RunLengthMs(nowMs), DefaultSpanMs);
    }
    std::int64_t VisibleSpanMs(std::int64_t nowMs) const {
        return wholeRun ? MaxSpanMs(nowMs) : spanMs;
    }
    void SetSpanMs(double requested, std::int64_t nowMs) {
        const std::int64_t maxSpan = MaxSpanMs(nowMs);
        wholeRun = requested >= static_cast<double>(maxSpan);
        spanMs = wholeRun ? maxSpan
                          : std::max(static_cast<std::int64_t>(std::llround(requested)), MinSpanMs);
    }
};

void StripChart::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        d->texts.clear();
        d->layoutValid = false;
    }
    QWidget::changeEvent(event);
}

StripChart::StripChart(QWidget* parent) : QWidget(parent), d(std::make_unique<Impl>()) {
    setFont(ChartFont());
    setBackgroundRole(QPalette::Button);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setAccessibleName(d->captions[0]);
    setAccessibleDescription(
        QStringList({d->captions[1], d->captions[2], d->captions[3]}).join(QLatin1Char('\n')));
}

StripChart::~StripChart() = default;

void StripChart::AddValue(int channel, double value) {
    if (channel < 0 || channel >= ChannelCount) return;
    const std::int64_t nowMs = d->NowMs();
    d->stores[static_cast<std::size_t>(channel)].Append(nowMs, static_cast<float>(value));
    if (!isVisible()) return;
    // While the newest column stays the same only its strip changes; once the columns move
    // on, the whole picture scrolls.
    const QRect plot = d->CurrentLayout(*this).plot;
    const Columns now = ComputeColumns(nowMs, d->VisibleSpanMs(nowMs), plot.width(), d->wholeRun);
    const Columns& painted = d->paintedColumns;
    if (now.first == painted.first && now.widthMs == painted.widthMs &&
        now.count == painted.count) {
        update(QRect(plot.right() - 2, plot.top() - 2, 4, plot.height() + 4));
    } else {
        update();
    }
}

void StripChart::SetCaptionIndex(int index) {
    if (index >= 0 && index < CaptionCount) d->captionIndex = index;
}

int StripChart::CaptionIndex() const { return d->captionIndex; }

void StripChart::SetCaption(const QString& text) {
    QString& caption = d->captions[static_cast<std::size_t>(d->captionIndex)];
    if (caption == text) return;
    const QRect before = CaptionRect(d->captionIndex);
    caption = text;
    if (d->captionIndex == 0) {
        setAccessibleName(text);
    } else {
        setAccessibleDescription(
            QStringList({d->captions[1], d->captions[2], d->captions[3]}).join(QLatin1Char('\n')));
    }
    update(before.united(CaptionRect(d->captionIndex)));
}

QString StripChart::Caption(int index) const {
    if (index < 0 || index >= CaptionCount) return {};
    return d->captions[static_cast<std::size_t>(index)];
}

void StripChart::SetScale(double bottom, double top) {
    if (!(bottom < top) || !std::isfinite(bottom) || !std::isfinite(top)) return;
    d->scaleBottom = bottom;
    d->scaleTop = top;
    d->layoutValid = false;
    update();
}

double StripChart::ScaleBottom() const { return d->scaleBottom; }

double StripChart::ScaleTop() const { return d->scaleTop; }

void StripChart::SetTimeSource(std::function<double()> now) {
    d->now = std::move(now);
    update();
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

void StripChart::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    QAction* band = menu.addAction(tr("Shade where the OS output was active"));
    band->setObjectName(QStringLiteral("actAlertBand"));
    band->setCheckable(true);
    band->setChecked(d->alertBandShown);
    connect(band, &QAction::toggled, this, &StripChart::SetAlertBandShown);
    menu.exec(event->globalPos());
}

qsizetype StripChart::PointCount(int channel) const {
    if (channel < 0 || channel >= ChannelCount) return 0;
    return static_cast<qsizetype>(d->stores[static_cast<std::size_t>(channel)].Count());
}

void StripChart::Zoom(double factor) {
    if (!(factor > 0) || !std::isfinite(factor)) return;
    const std::int64_t nowMs = d->NowMs();
    d->SetSpanMs(static_cast<double>(d->VisibleSpanMs(nowMs)) * factor, nowMs);
    update();
}

double StripChart::VisibleSpan() const {
    return static_cast<double>(d->VisibleSpanMs(d->NowMs())) / 1000.0;
}

bool StripChart::ShowsWholeRun() const { return d->wholeRun; }

QRect StripChart::PlotRect() const { return d->CurrentLayout(*this).plot; }

QRect StripChart::ZoomHandleRect(Qt::Edge edge) const {
    const Layout& layout = d->CurrentLayout(*this);
    return edge == Qt::RightEdge ? layout.rightHandle : layout.leftHandle;
}

QSize StripChart::sizeHint() const { return {441, 385}; }

QRect StripChart::CaptionRect(int index) const {
    // Title centred on its anchor, legend right-aligned on its anchors; both kept inside.
    const QFontMetrics metrics = fontMetrics();
    const QString& text = d->captions[static_cast<std::size_t>(index)];
    const bool title = index == 0;
    const double anchorX = title ? TitleX : LegendX;
    const double anchorY = title ? TitleY : LegendHeights[static_cast<std::size_t>(index - 1)];
    const int textWidth = static_cast<int>(std::ceil(d->Text(text, font()).size().width())) + 2;
    const int textHeight = metrics.height();
    const int x = static_cast<int>(std::lround(anchorX * width()));
    const int y = static_cast<int>(std::lround(anchorY * height()));
    QRect box(title ? x - textWidth / 2 : x - textWidth, y - textHeight / 2, textWidth, textHeight);
    box.moveLeft(std::clamp(box.left(), 0, std::max(0, width() - box.width())));
    return box;
}

void StripChart::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QPalette& pal = palette();
    const QFontMetrics metrics = fontMetrics();
    const Layout& layout = d->CurrentLayout(*this);
    const QRect& plot = layout.plot;
    painter.fillRect(rect(), pal.color(QPalette::Button));

    const std::int64_t nowMs = d->NowMs();
    const std::int64_t spanMs = d->VisibleSpanMs(nowMs);
    const Columns geometry = ComputeColumns(nowMs, spanMs, plot.width(), d->wholeRun);
    const int columnCount = geometry.count;
    const std::int64_t widthMs = geometry.widthMs;
    const std::int64_t firstColumn = geometry.first;
    // Painted only when the columns moved on; an append within the newest column repaints
    // just that strip.
    if (QRegion(plot).subtracted(event->region()).isEmpty()) d->paintedColumns = geometry;
    const std::int64_t startMs = firstColumn * widthMs;
    const std::int64_t endMs = startMs + columnCount * widthMs;
    const double scaleBottom = d->scaleBottom;
    const double scaleTop = d->scaleTop;
    const double rowsPerUnit = (plot.height() - 1) / (scaleTop - scaleBottom);
    auto rowOf = [&](double value) {
        const double y = plot.top() + (scaleTop - value) * rowsPerUnit;
        return static_cast<int>(std::lround(std::clamp(y, plot.top() - 2.0, plot.bottom() + 2.0)));
    };

    // Value grid and labels: the two ends of the scale, and every multiple of 20 between
    // unless its label would run into an end label.
    const QPen gridPen(pal.color(QPalette::Midlight), 1);
    const int textHeight = metrics.height();
    // Most repaints are a thin strip or a caption: text outside the dirty area is not laid out.
    const QRect dirty = event->rect();
    auto drawValueLabel = [&](double value) {
        const QRect box(0, rowOf(value) - textHeight / 2, plot.left() - 5, textHeight);
        if (box.intersects(dirty))
            d->DrawText(painter, box, Qt::AlignRight | Qt::AlignVCenter, QString::number(value));
    };
    painter.setPen(Qt::black);
    drawValueLabel(scaleTop);
    drawValueLabel(scaleBottom);
    constexpr double GridStep = 20;
    for (double value = std::ceil(scaleBottom / GridStep) * GridStep; value < scaleTop;
         value += GridStep) {
        const int y = rowOf(value);
        if (std::abs(y - rowOf(scaleTop)) < textHeight + 4 ||
            std::abs(y - rowOf(scaleBottom)) < textHeight + 4) {
            continue;
        }
        painter.setPen(gridPen);
        painter.drawLine(plot.left(), y, plot.right(), y);
        painter.setPen(Qt::black);
        drawValueLabel(value);
    }

    // Time grid and labels, on round steps of local time.
    const int labelWidth = metrics.horizontalAdvance(QStringLiteral("00 00 00"));
    const std::int64_t step = chart::TimeTickStepMs(endMs - startMs, columnCount, labelWidth + 16);
    for (const std::int64_t tick :
         chart::TimeTicks(startMs, endMs, step, chart::UtcOffsetMs(startMs))) {
        const int x = plot.left() + static_cast<int>((tick - startMs) / widthMs);
        painter.setPen(gridPen);
        painter.drawLine(x, plot.top(), x, plot.bottom());
        // A label that would run into the value labels or off the chart is left out.
        const QRect box(x - labelWidth / 2 - 2, layout.timeLabelTop, labelWidth + 4, textHeight);
        if (box.left() < plot.left() - 5 || box.right() >= width() || !box.intersects(dirty)) {
            continue;
        }
        painter.setPen(Qt::black);
        d->DrawText(painter, box, Qt::AlignCenter, QString::fromStdString(chart::TimeLabel(tick)));
    }

    // Traces: each pixel column shows the min..max of its samples, joined to its neighbours.
    painter.save();
    painter.setClipRect(plot);
    if (d->alertBandShown) {
        // Behind the traces; an open span reaches the present time.
        const std::vector<chart::Span>& spans = d->alertBand.Spans();
        for (std::size_t i = 0; i < spans.size(); ++i) {
            const std::int64_t end =
                d->alertBand.Open() && i + 1 == spans.size() ? nowMs : spans[i].endMs;
            if (end < startMs || spans[i].startMs >= endMs) continue;
            const int x0 =
                plot.left() + static_cast<int>(chart::FloorDiv(
                                  std::max(spans[i].startMs, startMs) - startMs, widthMs));
            const int x1 = plot.left() + static_cast<int>(chart::FloorDiv(
                                             std::min(end, endMs - 1) - startMs, widthMs));
            painter.fillRect(QRect(x0, plot.top(), x1 - x0 + 1, plot.height()),
                             QColor(255, 170, 0, 70));
        }
    }
    for (std::size_t channel = 0; channel < d->stores.size(); ++channel) {
        const chart::ChannelStore& store = d->stores[channel];
        if (store.Empty()) continue;
        const std::vector<chart::ColumnSummary>& columns =
            d->columns[channel].Get(store, widthMs, firstColumn, columnCount);
        QPolygon& trace = d->trace;
        trace.clear();
        auto add = [&trace](int x, int y) {
            if (trace.isEmpty() || trace.constLast() != QPoint(x, y)) trace.append(QPoint(x, y));
        };
        const int firstDirty = std::max(0, dirty.left() - plot.left() - 1);
        const int lastDirty = std::min(columnCount - 1, dirty.right() - plot.left() + 1);
        if (const auto lead = store.LastBefore(startMs); lead && firstDirty == 0) {
            const double x =
                plot.left() + static_cast<double>(chart::FloorDiv(lead->timeMs - startMs, widthMs));
            add(static_cast<int>(std::max(x, plot.left() - 2.0)), rowOf(lead->value));
        }
        for (int column = firstDirty; column <= lastDirty; ++column) {
            const chart::ColumnSummary& summary = columns[static_cast<std::size_t>(column)];
            if (summary.count == 0) continue;
            const int x = plot.left() + column;
            add(x, rowOf(summary.first));
            add(x, rowOf(summary.max));
            add(x, rowOf(summary.min));
            add(x, rowOf(summary.last));
        }
        painter.setPen(QPen(ChannelColours[channel], 1));
        painter.drawPolyline(trace);
    }
    painter.restore();

    painter.setPen(pal.color(QPalette::Dark));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(plot.adjusted(-1, -1, 0, 0));  // stroked one pixel outside the data area

    if (const QRect box = CaptionRect(0); box.intersects(dirty)) {
        painter.setPen(Qt::black);
        d->DrawText(painter, box, Qt::AlignCenter, d->captions[0]);
    }
    for (std::size_t channel = 0; channel < ChannelColours.size(); ++channel) {
        const QRect box = CaptionRect(static_cast<int>(channel) + 1);
        if (!box.intersects(dirty)) continue;
        painter.setPen(ChannelColours[channel]);
        d->DrawText(painter, box, Qt::AlignRight | Qt::AlignVCenter, d->captions[channel + 1]);
    }

    if (dirty.bottom() < layout.leftHandle.top() - 1) return;
    DrawHandle(painter, layout.leftHandle, pal);
    DrawHandle(painter, layout.rightHandle, pal);
    painter.setPen(Qt::black);
    const QRect spanBox(layout.leftHandle.right() + 4, layout.leftHandle.top() - 1,
                        layout.rightHandle.left() - layout.leftHandle.right() - 8,
                        layout.leftHandle.height() + 2);
    const QString spanText =
        d->wholeRun ? tr("whole run, %1").arg(SpanText(spanMs)) : SpanText(spanMs);
    d->DrawText(painter, spanBox, Qt::AlignCenter, spanText);
}

void StripChart::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPoint pos = event->position().toPoint();
    const Layout& layout = d->CurrentLayout(*this);
    if (layout.leftHandle.contains(pos) || layout.rightHandle.contains(pos)) {
        d->dragging = true;
        d->dragEdge = layout.leftHandle.contains(pos) ? Qt::LeftEdge : Qt::RightEdge;
        d->dragStartX = pos.x();
        d->dragStartSpanMs = d->VisibleSpanMs(d->NowMs());
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void StripChart::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    if (d->dragging) {
        // Outwards stretches the time axis (zoom in), inwards squeezes it (zoom out).
        const int outwards =
            d->dragEdge == Qt::LeftEdge ? d->dragStartX - pos.x() : pos.x() - d->dragStartX;
        const double factor = std::exp2(-outwards / DragPixelsPerHalving);
        d->SetSpanMs(static_cast<double>(d->dragStartSpanMs) * factor, d->NowMs());
        update();
        event->accept();
        return;
    }
    const Layout& layout = d->CurrentLayout(*this);
    if (layout.leftHandle.contains(pos) || layout.rightHandle.contains(pos)) {
        setCursor(Qt::SizeHorCursor);
    } else {
        unsetCursor();
    }
    QWidget::mouseMoveEvent(event);
}

void StripChart::mouseReleaseEvent(QMouseEvent* event) {
    if (d->dragging && event->button() == Qt::LeftButton) {
        d->dragging = false;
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
    // One notch away from the user zooms in by a factor of sqrt(2).
    Zoom(std::exp2(-delta / 240.0));
    event->accept();
}
