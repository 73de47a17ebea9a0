#pragma once

#include <QColor>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <experimental/propagate_const>
#include <functional>
#include <memory>
#include <optional>

#include "chartcore/valuescale.h"

namespace chart {
class ChannelStore;
struct ColumnGrid;
}  // namespace chart

// A time-scrolling strip chart with three channels and four captions (0: title, 1..3: legend
// of channels 0..2), all empty until set. It keeps every point of a day-long run and lets the
// user zoom out to the whole run with arrow handles at its edges. As a measuring instrument it
// also scales its value axis (fit to data, Ctrl+wheel, dragging the axis), pans back in time by
// dragging the plot, and shows a cursor readout and the statistics of the visible temperature.
// Whoever makes a chart gives it its context menu (chart/chartmenu.h).
class StripChart : public QWidget {
    Q_OBJECT
public:
    explicit StripChart(QWidget* parent = nullptr);
    ~StripChart() override;

    static constexpr int ChannelCount = 3;
    static constexpr int CaptionCount = 4;

    // Adds a value to a channel (0..2) at the present time; other channel numbers are ignored.
    void AddValue(int channel, double value);
    // The same at a given time (ms since the epoch), for a saved log; times must not go back.
    void AddValueAt(int channel, std::int64_t timeMs, double value);

    // Chooses the caption (0..3) that the next SetCaption addresses.
    void SetCaptionIndex(int index);
    int CaptionIndex() const;
    void SetCaption(const QString& text);
    // How often caption `index` changed its text: lets a writer that skips unchanged values
    // see that someone else wrote the caption meanwhile.
    std::uint64_t CaptionChanges(int index) const;
    QString Caption(int index) const;

    // The chart's own value scale: bottom on the plot's bottom row, top on its top row
    // (bottom < top; other pairs are ignored). 0 to 100 until set. Setting it also shows it, and
    // "Full scale" returns to it.
    void SetScale(double bottom, double top);
    double ScaleBottom() const;
    double ScaleTop() const;

    // Test and benchmark seam: the source of "the present time", in seconds since the epoch.
    // Empty restores the system clock.
    void SetTimeSource(std::function<double()> now);

    // The sensor's OS output as predicted at the present reading. Where it was active the
    // chart shades the plot's background, while the band is shown (off at first; whoever
    // offers a switch for it hears of changes by AlertBandShownChanged). Legend and captions
    // stay as they are.
    void MarkAlert(bool active);
    void SetAlertBandShown(bool shown);
    bool AlertBandShown() const;
    // Seconds of the marked spans that lie within the last `seconds` up to now.
    double AlertSecondsWithin(double seconds) const;

    // For a run that has ended, such as a saved log; call before adding points. Every point is
    // kept however many there are (the live chart keeps about a day), and the whole run is the
    // run's own length however short (the live chart shows at least the default span).
    void HoldFinishedRun();

    // While on, the chart paints itself as a picture to keep: without the cursor and its
    // readout and without the zoom handles, which belong to the mouse.
    void SetPictureMode(bool on);

    // Number of points stored on a channel (0 for other channel numbers).
    qsizetype PointCount(int channel) const;
    // The newest point's value on a channel as stored (single precision); none when empty.
    std::optional<float> LastValue(int channel) const;

    // The time view always ends at the present time. Its span starts at DefaultSpanSeconds and
    // stays between MinSpanSeconds and the whole run (oldest stored point to now), or the
    // default span while the run is shorter than that.
    static constexpr double DefaultSpanSeconds = 120;
    static constexpr double MinSpanSeconds = 5;
    // Multiplies the span by factor (> 1 zooms out). Reaching the whole run makes the view
    // keep showing the whole run as it grows, until the next zoom in.
    void Zoom(double factor);
    double VisibleSpan() const;  // seconds
    bool ShowsWholeRun() const;

    // The value axis as shown: the own scale (SetScale) unless the user changed it. Setting a
    // range turns fitting off.
    chart::ValueRange ValueRange() const;
    void SetValueRange(const chart::ValueRange& range);
    // Scales the axis to the visible temperature and keeps doing so as new data arrives, until
    // the axis is changed by hand.
    void FitToData();
    bool FitsToData() const;
    void ShowFullScale();

    // Panning in time: a panned view keeps its end time while new data arrives, until
    // FollowLive. PanColumns moves the view by whole pixel columns (positive: later).
    bool FollowsLive() const;
    void FollowLive();
    void PanColumns(int columns);
    // The visible time window [start, end) in ms since the epoch, as last computed.
    std::int64_t ViewStartMs() const;
    std::int64_t ViewEndMs() const;

    // The cursor: a pixel column of the plot, or -1 when hidden. Its readout as shown.
    int CursorColumn() const;
    void SetCursorColumn(int column);
    QString CursorReadout() const;
    // The statistics line of the visible temperature, as shown under the plot.
    QString StatisticsText() const;

    // Cursors A and B, each a time (ms since the epoch), so they stay on the data while the
    // view scrolls or zooms; none set at first. Drawn as labelled lines when in view, with a
    // readout of what they measure (chart/chartcursors.h).
    std::optional<std::int64_t> CursorA() const;
    std::optional<std::int64_t> CursorB() const;
    void SetCursorA(std::int64_t timeMs);
    void SetCursorB(std::int64_t timeMs);
    void ClearCursors();
    // The time a cursor set on a plot column takes (the column's start); none off the plot.
    std::optional<std::int64_t> TimeAtColumn(int column) const;
    // The pair's readout as shown, one line per row of its box; empty with no cursor set.
    QString CursorPairReadout() const;
    QRect CursorPairRect() const;  // its box, empty with no cursor set
    // Whether pictures (SetPictureMode) show the pair and its readout: off at first.
    void SetCursorsInPictures(bool on);
    bool CursorsInPictures() const;

    // The store of a channel (0..2), for export.
    const chart::ChannelStore& Store(int channel) const;

    // Sensors shown beside the three channels: one temperature trace each in its own colour
    // (chart::ExtraColour), a legend entry under the channels' ("0x49 LM75 = 24.500°C") that
    // joins the accessible description, a line of the cursor's readout and a row of the
    // statistics. Named as the legend names them; a name that stays keeps its points. With none
    // the chart is exactly as it was without them.
    void SetExtraSensors(const QStringList& names);
    int ExtraSensorCount() const;
    QString ExtraSensorName(int index) const;
    // A value of extra sensor `index` at the present time, or at a given one for a saved log
    // (times must not go back); empty: the sensor did not answer (its legend entry says "no
    // answer" and its trace gets a gap). Other indexes are ignored.
    void AddExtraValue(int index, std::optional<double> value);
    void AddExtraValueAt(int index, std::int64_t timeMs, std::optional<double> value);
    QString ExtraLegend(int index) const;
    const chart::ChannelStore& ExtraStore(int index) const;  // index in range
    // What the others are compared with in the statistics and the difference view:
    // chart::ExtraSensors::NoReference, OwnTemperature (channel 0) or an extra sensor's index.
    void SetReference(int reference);
    int Reference() const;
    // Each temperature minus the reference's instead of the temperatures, while there is a
    // reference and an extra sensor; the setpoints are not drawn meanwhile.
    void SetDifferenceView(bool on);
    bool DifferenceView() const;
    // The sensor of the chart's own temperature, as the legend names the others ("0x48 RQ561"),
    // for the menu's reference choice; empty at first.
    void SetOwnSensorName(const QString& name);
    QString OwnSensorName() const;

    // Geometry for tests: the data area inside the plot's frame (one pixel column per column
    // of the reduction, the scale's top on its top row, its bottom on the bottom row) and the
    // zoom handle at Qt::LeftEdge or Qt::RightEdge.
    QRect PlotRect() const;
    QRect ZoomHandleRect(Qt::Edge edge) const;
    QRect ValueAxisRect() const;   // the labels left of the plot: drag here to pan the scale
    QRect StatisticsRect() const;  // the statistics line

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

signals:
    // The view changed its time window, value range or following: for the context menu's ticks.
    void ViewChanged();
    // The alert band was switched on or off.
    void AlertBandShownChanged(bool shown);
    // Cursor A or B was set or cleared.
    void CursorsChanged();

private:
    void UpdateFit();
    void UpdateDescription();
    // The statistics line with a row per extra sensor and the comparison with the reference.
    QString WithExtraStatistics(const QString& own, const chart::ColumnGrid& grid) const;
    void ViewMoved();
    void CursorsMoved();
    QString StatisticsFormat() const;

    struct Impl;
    // Const members see a const Impl: a getter cannot fill a cache.
    std::experimental::propagate_const<std::unique_ptr<Impl>> d;
};
