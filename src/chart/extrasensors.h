#pragma once

#include <QColor>
#include <QRect>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "chart/chartlayout.h"
#include "chartcore/chartstore.h"
#include "chartcore/difference.h"

class QFontMetrics;

// The sensors a strip chart shows beside its three channels: one temperature trace each, with a
// legend entry under the channels' and a row of the statistics line, and the comparison with a
// reference (a sensor or the chart's own temperature). No widget in here: the chart asks.
namespace chart {

// The colour of the extra sensor `index`: distinct from the channels' red, green and blue and from
// one another, dark enough to read on the chart's grey.
QColor ExtraColour(int index);

// "0x49 LM75 = 24.500°C", "0x49 LM75 = no answer", or the name alone before the first value.
QString ExtraLegendText(const QString& name, std::optional<double> value, bool answered);

// Room for `count` extra sensors: the statistics line grows by `statisticsRows` rows (the plot
// shrinks by as much), the cursor's readout by a line each and moves below their legend entries.
void MakeRoomForExtras(ChartLayout& layout, int count, int statisticsRows);
// The legend entry of extra sensor `index` for a text of this width, right-aligned under the
// channels' entries.
QRect ExtraLegendBox(const ChartLayout& layout, int index, double textWidth);

class ExtraSensors {
public:
    // Which trace the others are compared with.
    static constexpr int NoReference = -2;
    static constexpr int OwnTemperature = -1;  // the chart's channel 0

    struct Sensor {
        explicit Sensor(QString name, std::size_t maxChunks);
        QString name;
        ChannelStore store;
        ColumnCache columns;
        std::optional<double> last;   // the newest value; empty while not answering
        bool answered = false;        // a value or a no-answer came since it was shown
        DifferenceSeries difference;  // minus the reference
        ColumnCache differenceColumns;
        QString legend;
        QRect legendBox;
        bool legendWritten = false;         // legend holds a value or a no-answer
        std::optional<double> legendValue;  // in thousandths, as written there; empty: no answer
    };

    // Shows exactly these sensors in this order; a name that stays keeps its points. The
    // reference is dropped when its sensor goes. True when anything changed.
    bool SetNames(const QStringList& names);
    int Count() const { return static_cast<int>(sensors_.size()); }
    Sensor& At(int index) { return *sensors_[static_cast<std::size_t>(index)]; }
    const Sensor& At(int index) const { return *sensors_[static_cast<std::size_t>(index)]; }
    // Index of a name, or -1.
    int Find(const QString& name) const;

    // A value of sensor `index` at timeMs; empty: it did not answer, and its trace gets a gap.
    void Add(int index, std::int64_t timeMs, std::optional<double> value);

    // For a run that has ended: every point is kept.
    void HoldFinishedRun() { maxChunks_ = std::numeric_limits<std::size_t>::max(); }

    // NoReference, OwnTemperature or an extra sensor's index; others are ignored. True on a
    // change.
    bool SetReference(int reference);
    int Reference() const { return reference_; }
    bool differenceView = false;
    // The chart's own temperature's sensor as the legend names one ("0x48 RQ561"); empty when
    // the chart does not say (the window's, whose sensor is the selected one).
    QString ownName;
    // The difference view applies: it is on, with a reference and a sensor beside it.
    bool ShowsDifferences() const {
        return differenceView && reference_ != NoReference && !sensors_.empty();
    }

    // Brings every difference series up to the stores (cheap: only new samples are paired).
    void UpdateDifferences(const ChannelStore& own);
    // The chart's own temperature minus an extra sensor as reference.
    const DifferenceSeries& OwnDifference() const { return ownDifference_; }
    ColumnCache& OwnDifferenceColumns() { return ownDifferenceColumns_; }
    const ChannelStore& ReferenceStore(const ChannelStore& own) const;
    // What the difference view draws in place of a temperature (OwnTemperature or a sensor's
    // index): its difference to the reference; nullptr when the temperature is drawn as it is,
    // or not at all (the reference's).
    const ChannelStore* DrawnDifference(int index) const;

    // The statistics rows of the extra sensors over [startMs, endMs), and the row comparing the
    // chart's own temperature with an extra sensor as reference (empty otherwise).
    QStringList StatisticsRows(std::int64_t startMs, std::int64_t endMs) const;
    QString OwnComparison(std::int64_t startMs, std::int64_t endMs) const;
    // Rows the statistics line has beyond the chart's own.
    int StatisticsRowCount() const { return Count() + (Count() > 0 && reference_ >= 0 ? 1 : 0); }

    // Extends [low, high] by every shown temperature (or difference, in the difference view) in
    // [startMs, endMs); false when there was none.
    bool Extent(const ChannelStore& own, std::int64_t startMs, std::int64_t endMs, float& low,
                float& high) const;

private:
    void ResetDifferences();
    static QString Comparison(const Difference& d);

    std::vector<std::unique_ptr<Sensor>> sensors_;
    std::size_t maxChunks_ = ChannelStore::DefaultMaxChunks;
    int reference_ = NoReference;
    DifferenceSeries ownDifference_;
    ColumnCache ownDifferenceColumns_;
};

}  // namespace chart
