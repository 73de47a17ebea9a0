/*
 * Keeps the extra sensors beside the chart's own temperature: their colours, legend texts and
 * boxes, the room the layout gives them, and one ExtraSensors collection holding each sensor's
 * readings. A reference can be chosen (SetReference); each other series then keeps a difference
 * series against it, refilled by UpdateDifferences from the current stores and cleared whenever
 * the names or the reference change. StatisticsRows, OwnComparison and Extent read those stores
 * for the visible span, so UpdateDifferences should run after new readings and before they are
 * asked for.
 */
#include "chart/extrasensors.h"

#include <QFontMetrics>
#include <algorithm>
#include <array>
#include <cmath>

namespace chart {

namespace {

// The legend's anchors, as the channels' entries have them (chartlayout.cpp).
constexpr double LegendX = 0.95;
constexpr double LastChannelLegendY = 0.16;
constexpr double LegendPitch = 0.03;

// A share of the widget's height, but never less than one text line: height 400 gives 12 px, which
// a 14 px text height raises to 14.
int LegendPitchPx(const ChartLayout& layout) {
    return std::max(static_cast<int>(std::lround(LegendPitch * layout.size.height())),
                    layout.textHeight);
}

// Four decimals, as the chart's own statistics: 1/16 degree steps show exactly.
QString Number(double value) { return QString::number(value, 'f', 4); }

}  // namespace

// Wraps around the eight colours: index 9 gets the second.
QColor ExtraColour(int index) {
    static const std::array<QColor, 8> colours = {
        QColor(230, 115, 0),  QColor(148, 0, 211),  QColor(0, 139, 139), QColor(199, 21, 133),
        QColor(107, 142, 35), QColor(70, 130, 180), QColor(160, 82, 45), QColor(255, 20, 147)};
    return colours[static_cast<std::size_t>(index) % colours.size()];
}

// Three cases: a sensor not yet answered shows its name alone, one that answered without a value
// shows "no answer", and a value shows in degrees. With the default rounding mode, 1.0625 becomes
// 1062.5, then 1062, and shows as "1.062".
QString ExtraLegendText(const QString& name, std::optional<double> value, bool answered) {
    if (!answered) return name;
    if (!value) return QStringLiteral("%1 = no answer").arg(name);
    // Rounded half to even to three decimals first, as the chart's own temperature caption is.
    const double rounded = std::nearbyint(*value * 1000.0) / 1000.0;
    return QStringLiteral("%1 = %2\u00b0C").arg(name, QString::number(rounded, 'f', 3));
}

// With no extras the layout is left as it was. Otherwise the statistics box grows upward by one
// text line per statistics row and the plot loses the same height, though it keeps at least 10 px.
// The value axis and time labels follow the new bottom, and the readout gains a line per extra.
// Its top moves below the last extra's legend entry: with height 500, pitch 15 and two extras,
// that entry sits at 80 + 30 = 110.
void MakeRoomForExtras(ChartLayout& layout, int count, int statisticsRows) {
    if (count <= 0) return;
    const int text = layout.textHeight;
    const int rows = statisticsRows * text;
    layout.stats.setTop(layout.stats.top() - rows);
    layout.plot.setBottom(std::max(layout.plot.bottom() - rows, layout.plot.top() + 10));
    layout.valueAxis.setHeight(layout.plot.height());
    layout.timeLabelTop = layout.plot.bottom() + 4;
    layout.readoutSize.setHeight(layout.readoutSize.height() + count * text);
    const int lastLegend =
        static_cast<int>(std::lround(LastChannelLegendY * layout.size.height())) +
        count * LegendPitchPx(layout);
    layout.readoutTop = std::max(layout.plot.top() + 4, lastLegend + text);
}

// Entry index sits (index + 1) pitches below the last channel entry, right-aligned at the legend's
// x and centred on that row. The box is 2 px wider than the text and is then clamped so that it
// stays inside the widget horizontally.
QRect ExtraLegendBox(const ChartLayout& layout, int index, double textWidth) {
    const int width = static_cast<int>(std::ceil(textWidth)) + 2;
    const int height = layout.textHeight;
    const int x = static_cast<int>(std::lround(LegendX * layout.size.width()));
    const int y = static_cast<int>(std::lround(LastChannelLegendY * layout.size.height())) +
                  (index + 1) * LegendPitchPx(layout);
    QRect box(x - width, y - height / 2, width, height);
    box.moveLeft(std::clamp(box.left(), 0, std::max(0, layout.size.width() - box.width())));
    return box;
}

ExtraSensors::Sensor::Sensor(QString name, std::size_t maxChunks)
    : name(std::move(name)),
      store(maxChunks),
      difference(DefaultPairToleranceMs, maxChunks),
      legend(this->name) {}

// Returns false only when the names and their order are unchanged. A sensor whose name stays keeps
// its stored readings; its old slot is left null by the move, which is why Find skips null slots.
// A name listed twice therefore reuses the old sensor only once, and the second gets a fresh one.
// The reference follows its sensor's name and falls back to NoReference when that name is gone.
bool ExtraSensors::SetNames(const QStringList& names) {
    bool same = names.size() == Count();
    for (int i = 0; same && i < Count(); ++i) same = At(i).name == names[i];
    if (same) return false;
    const QString referenceName = reference_ >= 0 ? At(reference_).name : QString();
    std::vector<std::unique_ptr<Sensor>> next;
    for (const QString& name : names) {
        const int old = Find(name);
        next.push_back(old >= 0 ? std::move(sensors_[static_cast<std::size_t>(old)])
                                : std::make_unique<Sensor>(name, maxChunks_));
    }
    sensors_ = std::move(next);
    if (reference_ >= 0) {
        const int found = Find(referenceName);
        reference_ = found >= 0 ? found : NoReference;
    }
    ResetDifferences();
    return true;
}

int ExtraSensors::Find(const QString& name) const {
    for (int i = 0; i < Count(); ++i) {
        if (sensors_[static_cast<std::size_t>(i)] && At(i).name == name) return i;
    }
    return -1;
}

// Out-of-range indices are ignored. A missing or non-finite value still counts as an answer, but
// it clears the last value and marks a gap in the store.
void ExtraSensors::Add(int index, std::int64_t timeMs, std::optional<double> value) {
    if (index < 0 || index >= Count()) return;
    Sensor& sensor = At(index);
    sensor.answered = true;
    sensor.last = value;
    if (value && std::isfinite(*value)) {
        sensor.store.Append(timeMs, static_cast<float>(*value));
    } else {
        sensor.last.reset();
        sensor.store.MarkGap();
    }
    // Written again only when its text changes: most refreshes read what the last one did.
    const std::optional<double> shown =
        sensor.last ? std::optional(std::nearbyint(*sensor.last * 1000.0)) : std::nullopt;
    if (sensor.legendWritten && shown == sensor.legendValue) return;
    sensor.legend = ExtraLegendText(sensor.name, sensor.last, true);
    sensor.legendValue = shown;
    sensor.legendWritten = true;
}

// Accepts NoReference, OwnTemperature or an extra's index. Returns true only on a change, which
// discards every difference series.
bool ExtraSensors::SetReference(int reference) {
    if (reference != NoReference && reference != OwnTemperature &&
        (reference < 0 || reference >= Count())) {
        return false;
    }
    if (reference == reference_) return false;
    reference_ = reference;
    ResetDifferences();
    return true;
}

void ExtraSensors::ResetDifferences() {
    for (auto& sensor : sensors_) {
        sensor->difference = DifferenceSeries(DefaultPairToleranceMs, maxChunks_);
        sensor->differenceColumns = ColumnCache();
    }
    ownDifference_ = DifferenceSeries(DefaultPairToleranceMs, maxChunks_);
    ownDifferenceColumns_ = ColumnCache();
}

const ChannelStore& ExtraSensors::ReferenceStore(const ChannelStore& own) const {
    return reference_ >= 0 ? At(reference_).store : own;
}

// Null for the reference itself, for an index that is neither OwnTemperature nor an extra, and
// whenever differences are not shown.
const ChannelStore* ExtraSensors::DrawnDifference(int index) const {
    if (!ShowsDifferences() || index == reference_) return nullptr;
    if (index == OwnTemperature) return &ownDifference_.Store();
    return index >= 0 && index < Count() ? &At(index).difference.Store() : nullptr;
}

// The own temperature gets a difference series only when the reference is an extra, never against
// itself.
void ExtraSensors::UpdateDifferences(const ChannelStore& own) {
    if (reference_ == NoReference) return;
    const ChannelStore& reference = ReferenceStore(own);
    for (int i = 0; i < Count(); ++i) {
        if (i != reference_) At(i).difference.Update(At(i).store, reference);
    }
    if (reference_ >= 0) ownDifference_.Update(own, reference);
}

QString ExtraSensors::Comparison(const Difference& d) {
    if (d.count == 0) return QStringLiteral("vs ref: none paired");
    return QStringLiteral("vs ref: mean %1  largest %2")
        .arg(Number(d.mean), Number(static_cast<double>(d.largest)));
}

// One row per extra, in order. Once a reference is set, each row shows only its mean, and rows
// other than the reference's add their comparison.
QStringList ExtraSensors::StatisticsRows(std::int64_t startMs, std::int64_t endMs) const {
    QStringList rows;
    for (int i = 0; i < Count(); ++i) {
        const Sensor& sensor = At(i);
        const Statistics stats = sensor.store.Summarise(startMs, endMs);
        // A row of the statistics line's width: with a reference, the mean stands for the rest.
        if (stats.count == 0) {
            rows.append(QStringLiteral("%1: no temperature in view").arg(sensor.name));
        } else if (reference_ == NoReference) {
            rows.append(
                QStringLiteral("%1: Min %2  Max %3  Mean %4 \u00b0C")
                    .arg(sensor.name, Number(stats.min), Number(stats.max), Number(stats.Mean())));
        } else if (i == reference_) {
            rows.append(QStringLiteral("%1: Mean %2 \u00b0C  (reference)")
                            .arg(sensor.name, Number(stats.Mean())));
        } else {
            rows.append(QStringLiteral("%1: Mean %2 \u00b0C  %3")
                            .arg(sensor.name, Number(stats.Mean()),
                                 Comparison(sensor.difference.Over(startMs, endMs))));
        }
    }
    return rows;
}

// Empty unless the reference is an extra sensor.
QString ExtraSensors::OwnComparison(std::int64_t startMs, std::int64_t endMs) const {
    if (sensors_.empty() || reference_ < 0) return {};
    return QStringLiteral("Temperature: ") + Comparison(ownDifference_.Over(startMs, endMs));
}

// Low and high are written only when some store has points in the span, which is when this returns
// true. While differences are shown, only the difference series count, not the raw readings.
bool ExtraSensors::Extent(const ChannelStore& own, std::int64_t startMs, std::int64_t endMs,
                          float& low, float& high) const {
    bool any = false;
    auto take = [&](const ChannelStore& store) {
        const Statistics stats = store.Summarise(startMs, endMs);
        if (stats.count == 0) return;
        low = any ? std::min(low, stats.min) : stats.min;
        high = any ? std::max(high, stats.max) : stats.max;
        any = true;
    };
    if (ShowsDifferences()) {
        if (reference_ >= 0) take(ownDifference_.Store());
        for (int i = 0; i < Count(); ++i) {
            if (i != reference_) take(At(i).difference.Store());
        }
        return any;
    }
    take(own);
    for (int i = 0; i < Count(); ++i) take(At(i).store);
    return any;
}

}  // namespace chart
