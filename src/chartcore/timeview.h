#pragma once

#include <cstdint>
#include <optional>

// Which stretch of time the strip chart shows and how it maps onto pixel columns, kept apart
// from the widget so it can be checked alone. Times are in ms since the epoch.
namespace chart {

// The pixel columns of the plot: column i stands for [(first + i) * widthMs, + widthMs).
struct ColumnGrid {
    std::int64_t widthMs = 1;
    std::int64_t first = 0;  // index of the leftmost column since the epoch
    int count = 0;

    std::int64_t StartMs() const { return first * widthMs; }
    std::int64_t EndMs() const { return (first + count) * widthMs; }
    bool operator==(const ColumnGrid&) const = default;
};

// Smallest of 1, ceil(1.01), ceil(1.01^2), ... that is at least widthMs.
std::int64_t StepUp(std::int64_t widthMs);

// The columns of a view whose newest column holds endMs: one per whole multiple of the column
// width since the epoch, so the picture scrolls a column at a time and the columns that
// scrolled in earlier keep their summaries. The span fits in all columns but the newest, which
// is only partly past. `stepped` widens the columns in steps of 1 %.
ColumnGrid GridEndingAt(std::int64_t endMs, std::int64_t spanMs, int columnCount, bool stepped);

// The time view: its span (a default at first, at least a minimum, at most the whole run), or
// the whole run as it grows; live (ending at the present time) or panned to an earlier end.
// The run is told by the time of its oldest point, none while it is empty.
class TimeView {
public:
    static constexpr std::int64_t DefaultSpanMs = 120'000;
    static constexpr std::int64_t MinSpanMs = 5'000;

    // For a run that has ended: it does not grow into the default span, and its columns do not
    // widen in steps.
    void HoldFinishedRun() { finishedRun_ = true; }
    bool FinishedRun() const { return finishedRun_; }

    bool WholeRun() const { return wholeRun_; }
    bool Live() const { return live_; }

    // From the oldest point to the end of the present millisecond.
    static std::int64_t RunLengthMs(std::int64_t nowMs, std::optional<std::int64_t> oldestMs);
    // The longest span: the whole run, or the default span while the run is shorter (a second
    // for a finished run, which keeps a lone reading's view in proportion).
    std::int64_t MaxSpanMs(std::int64_t nowMs, std::optional<std::int64_t> oldestMs) const;
    std::int64_t SpanMs(std::int64_t nowMs, std::optional<std::int64_t> oldestMs) const;
    // Whether the columns widen in steps: only while the whole run grows.
    bool SteppedColumns() const { return wholeRun_ && !finishedRun_; }

    // Asks for a span in ms: reaching the whole run shows the whole run as it grows.
    void SetSpan(double requestedMs, std::int64_t nowMs, std::optional<std::int64_t> oldestMs);
    // Multiplies the span by factor (> 1 zooms out); the whole run always ends now.
    void Zoom(double factor, std::int64_t nowMs, std::optional<std::int64_t> oldestMs);
    // Ends the view at endMs, keeping its span: live again once the end reaches now, and never
    // so early that the oldest data leaves the view.
    void PanTo(std::int64_t endMs, std::int64_t nowMs, std::optional<std::int64_t> oldestMs);
    // Back to the present time; false when the view was live already.
    bool FollowLive();

    // The columns on screen: ending at now while live, else at the panned end. A finished run
    // shown whole starts in the first column.
    ColumnGrid Grid(std::int64_t nowMs, std::optional<std::int64_t> oldestMs,
                    int columnCount) const;

private:
    std::int64_t spanMs_ = DefaultSpanMs;
    std::int64_t endMs_ = 0;  // end of a panned view
    bool wholeRun_ = false;
    bool live_ = true;
    bool finishedRun_ = false;
};

}  // namespace chart
