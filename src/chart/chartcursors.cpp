/*
 * Builds the cursor pair's readout text and box, and turns the chart's clicks, keys and
 * context-menu entries into setting or clearing cursors A and B. CursorPairLines asks Measure for
 * each trace's values at the two cursor times, and pairs every line it writes with the index of
 * the trace whose colour that line takes. CursorPairBox then sizes a rectangle to fit those lines.
 * Each input path ends in SetAtColumn, which turns a plot column into a time through the chart's
 * TimeAtColumn, so a column with no time leaves both cursors as they were. The context menu's
 * "here" entries use the column that a MenuPlace filter stored when the menu opened.
 */
#include "chart/chartcursors.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <algorithm>
#include <array>
#include <optional>

#include "chart/stripchart.h"

namespace chart {

namespace {

// Four decimals, as the statistics line: the sensor's 1/16 degree steps show exactly.
QString Fixed(double value) { return QString::number(value, 'f', 4); }

// A trace with no reading at a cursor shows a dash instead of a number.
QString ValueText(const std::optional<Sample>& sample) {
    return sample ? ValueLabel(static_cast<double>(sample->value)) : QStringLiteral("-");
}

}  // namespace

PairReadout CursorPairLines(const CursorPair& pair, const std::vector<PairTrace>& traces,
                            std::int64_t columnMs) {
    PairReadout readout;
    // With neither cursor set, lines stay empty, and CursorPairBox then gives an empty rect.
    if (!pair.A() && !pair.B()) return readout;
    // When columns are under a second wide (columnMs 500, say), the times show milliseconds, so
    // cursors one column apart still read differently.
    const QString format =
        columnMs < 1000 ? QStringLiteral("HH:mm:ss.zzz") : QStringLiteral("HH:mm:ss");
    auto timeText = [&format](std::int64_t timeMs) {
        return QDateTime::fromMSecsSinceEpoch(timeMs).toString(format);
    };
    QStringList head;
    if (pair.A()) head << QStringLiteral("A %1").arg(timeText(*pair.A()));
    if (pair.B()) head << QStringLiteral("B %1").arg(timeText(*pair.B()));
    // B-A is in seconds with three decimals: cursors 1500 ms apart show "1.500 s". It is negative
    // when B stands before A.
    if (pair.Both()) {
        head << QStringLiteral("B-A %1 s")
                    .arg(QString::number(static_cast<double>(*pair.B() - *pair.A()) / 1000.0, 'f',
                                         3));
    }
    readout.lines << head.join(QStringLiteral("  "));
    // -1 keeps traces as long as lines and gives the head line the text's colour.
    readout.traces.push_back(-1);

    for (std::size_t index = 0; index < traces.size(); ++index) {
        const PairTrace& trace = traces[index];
        CursorMeasure measure;
        if (trace.store != nullptr) {
            // An unset cursor is passed as 0. Its values never reach the text, because A or B is
            // printed only when that cursor is set.
            measure = Measure(*trace.store, pair.A().value_or(0), pair.B().value_or(0));
        }
        const QString prefix = trace.name.isEmpty() ? QString() : trace.name + QStringLiteral(": ");
        QStringList line;
        if (pair.A()) line << QStringLiteral("A %1").arg(ValueText(measure.atA));
        if (pair.B()) line << QStringLiteral("B %1").arg(ValueText(measure.atB));
        if (pair.Both()) {
            line << QStringLiteral("B-A %1 \u00b0C")
                        .arg(measure.deltaValue ? Fixed(*measure.deltaValue) : QStringLiteral("-"));
            line << QStringLiteral("%1 \u00b0C/min")
                        .arg(measure.ratePerMinute ? Fixed(*measure.ratePerMinute)
                                                   : QStringLiteral("-"));
        }
        readout.lines << prefix + line.join(QStringLiteral("  "));
        readout.traces.push_back(static_cast<int>(index));
        // Setpoints, and every trace while only one cursor is set, get no statistics line. The
        // value line's index was pushed already, so the two vectors still match in length.
        if (!pair.Both() || !trace.temperature) continue;
        const Statistics& stats = measure.between;
        // A count of 0 means no sample fell between A and B, so min, max, mean and SD would mean
        // nothing.
        readout.lines << prefix +
                             (stats.count == 0
                                  ? QStringLiteral("No reading between A and B")
                                  : QStringLiteral("Min %1  Max %2  Mean %3  SD %4 \u00b0C  (%5)")
                                        .arg(Fixed(stats.min), Fixed(stats.max),
                                             Fixed(stats.Mean()), Fixed(stats.StandardDeviation()))
                                        .arg(stats.count));
        // The statistics line takes the same trace colour as the value line above it.
        readout.traces.push_back(static_cast<int>(index));
    }
    return readout;
}

// Example: textHeight 14 and three lines give a height of 46. The box's bottom sits 2 pixels above
// the arrows strip. Its top never rises above 2 pixels below the plot's top, and its height is
// capped at the plot's height less 4.
QRect CursorPairBox(const ChartLayout& layout, const QFontMetrics& metrics,
                    const QStringList& lines) {
    if (lines.isEmpty()) return {};
    int width = 0;
    for (const QString& line : lines) width = std::max(width, metrics.horizontalAdvance(line));
    const QRect& plot = layout.plot;
    // 8 pixels of room around the widest line, but never wider than the plot less 8.
    width = std::min(width + 8, plot.width() - 8);
    const int height = static_cast<int>(lines.size()) * layout.textHeight + 4;
    const int bottom = ArrowsStrip(layout, false).top() - 2;
    const int top = std::max(plot.top() + 2, bottom - height + 1);
    return QRect(plot.left() + 4, top, width, std::min(height, plot.height() - 4));
}

}  // namespace chart

namespace {

// The plot column at a point of the chart, -1 off the plot.
int ColumnAt(const StripChart& chart, QPoint pos) {
    const QRect plot = chart.PlotRect();
    return plot.contains(pos) ? pos.x() - plot.left() : -1;
}

// Sets A (`b` false) or B at a plot column; false off the plot.
bool SetAtColumn(StripChart& chart, bool b, int column) {
    const std::optional<std::int64_t> timeMs = chart.TimeAtColumn(column);
    // Without a time at that column (for example -1, off the plot), nothing changes and the caller
    // treats the input as unused.
    if (!timeMs) return false;
    if (b) {
        chart.SetCursorB(*timeMs);
    } else {
        chart.SetCursorA(*timeMs);
    }
    return true;
}

// Remembers where the context menu was opened, for its "here" entries, and enables them only
// over the plot. It sees the event before the chart shows the menu.
class MenuPlace : public QObject {
public:
    MenuPlace(StripChart& chart, QAction* setA, QAction* setB)
        : QObject(&chart), chart_(chart), setA_(setA), setB_(setB) {
        chart.installEventFilter(this);
    }
    int Column() const { return column_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &chart_ && event->type() == QEvent::ContextMenu) {
            const auto* menu = static_cast<QContextMenuEvent*>(event);
            // A menu opened by the keyboard has no useful mouse position, so the hover cursor's
            // column stands in. A negative column disables both entries.
            column_ = menu->reason() == QContextMenuEvent::Mouse ? ColumnAt(chart_, menu->pos())
                                                                 : chart_.CursorColumn();
            setA_->setEnabled(column_ >= 0);
            setB_->setEnabled(column_ >= 0);
        }
        // Returning false lets the chart go on to show the menu with the entries just updated.
        return false;
    }

private:
    StripChart& chart_;
    QAction* setA_;
    QAction* setB_;
    int column_ = -1;
};

QAction* AddEntry(StripChart& chart, const char* name, const QString& text) {
    // Owned by the chart. The object name lets the action be found by name.
    auto* action = new QAction(text, &chart);
    action->setObjectName(QString::fromLatin1(name));
    chart.addAction(action);
    return action;
}

}  // namespace

bool HandleCursorClick(StripChart& chart, const QMouseEvent& event) {
    if (event.button() != Qt::LeftButton) return false;
    // Only Shift, Ctrl and Alt are looked at. Shift alone sets A and Ctrl alone sets B;
    // Shift+Ctrl, or any mix with Alt, is passed on as unused.
    const Qt::KeyboardModifiers modifiers =
        event.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    if (modifiers != Qt::ShiftModifier && modifiers != Qt::ControlModifier) return false;
    return SetAtColumn(chart, modifiers == Qt::ControlModifier,
                       ColumnAt(chart, event.position().toPoint()));
}

bool HandleCursorKey(StripChart& chart, const QKeyEvent& event) {
    // The keypad flag is ignored, so keys count wherever they come from. Any other modifier, as in
    // Shift+A, leaves the key unused.
    if ((event.modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
    switch (event.key()) {
        case Qt::Key_A:
        case Qt::Key_B:
            // Both keys use the hover cursor's column, and a column with no time sets nothing and
            // reports the key unused.
            return SetAtColumn(chart, event.key() == Qt::Key_B, chart.CursorColumn());
        case Qt::Key_Escape:
            // With nothing to clear, Escape is left to whoever else wants it.
            if (!chart.CursorA() && !chart.CursorB()) return false;
            chart.ClearCursors();
            return true;
        default:
            return false;
    }
}

void AddCursorActions(StripChart& chart) {
    // The entries are appended to the chart's existing actions, after a separator.
    auto* separator = new QAction(&chart);
    separator->setSeparator(true);
    chart.addAction(separator);
    // The text after the tab is only the menu's shortcut hint. The keys themselves are handled by
    // HandleCursorKey, since these actions get no shortcut.
    QAction* setA = AddEntry(chart, "actSetCursorA", QObject::tr("Set cursor A here\tA"));
    QAction* setB = AddEntry(chart, "actSetCursorB", QObject::tr("Set cursor B here\tB"));
    auto* place = new MenuPlace(chart, setA, setB);
    QObject::connect(setA, &QAction::triggered, &chart,
                     [&chart, place] { SetAtColumn(chart, false, place->Column()); });
    QObject::connect(setB, &QAction::triggered, &chart,
                     [&chart, place] { SetAtColumn(chart, true, place->Column()); });
    QAction* clear = AddEntry(chart, "actClearCursors", QObject::tr("Clear cursors\tEsc"));
    QObject::connect(clear, &QAction::triggered, &chart, [&chart] { chart.ClearCursors(); });
    QAction* inPictures =
        AddEntry(chart, "actCursorsInPictures", QObject::tr("Cursors in pictures"));
    inPictures->setCheckable(true);
    inPictures->setChecked(chart.CursorsInPictures());
    // The check box drives the chart's setter directly. Its first state is read from the chart
    // above.
    QObject::connect(inPictures, &QAction::toggled, &chart, &StripChart::SetCursorsInPictures);
    // Clear is enabled only while a cursor is set. CursorsChanged keeps it current, and the call
    // below gives it its first state.
    auto updateClear = [&chart, clear] {
        clear->setEnabled(chart.CursorA().has_value() || chart.CursorB().has_value());
    };
    QObject::connect(&chart, &StripChart::CursorsChanged, clear, updateClear);
    updateClear();
}
