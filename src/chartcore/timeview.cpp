/*
 * Keeps the chart's time view and turns it into aligned pixel columns. TimeView holds only the
 * span, a panned end and its whole-run, live and finished flags. Every call gets the present time
 * and the oldest point from the caller, and Grid feeds SpanMs and the view's end into
 * GridEndingAt.
 */
#include "chartcore/timeview.h"

#include <algorithm>
#include <cmath>

#include "chartcore/chartaxis.h"

namespace chart {

std::int64_t StepUp(std::int64_t widthMs) {
    constexpr double Ratio = 1.01;
    if (widthMs <= 1) return 1;
    // Starts from floor(log base 1.01 of widthMs) and steps up: 152 starts at k = 504, whose
    // ceil(1.01^504) is 151, and k = 505 then gives 153.
    auto step =
        static_cast<int>(std::floor(std::log(static_cast<double>(widthMs)) / std::log(Ratio)));
    auto value = [](int k) { return static_cast<std::int64_t>(std::ceil(std::pow(Ratio, k))); };
    while (value(step) < widthMs) ++step;
    return value(step);
}

ColumnGrid GridEndingAt(std::int64_t endMs, std::int64_t spanMs, int columnCount, bool stepped) {
    ColumnGrid grid;
    grid.count = columnCount;
    grid.widthMs =
        std::max<std::int64_t>(1, (spanMs + columnCount - 2) / std::max(columnCount - 1, 1));
    // The whole run grows with every point; widening the columns in steps of 1 % instead of
    // each time keeps their summaries valid for hundreds of ticks, at the price of a few
    // pixels left blank.
    if (stepped) grid.widthMs = StepUp(grid.widthMs);
    // The newest column is FloorDiv(endMs, width): end 1000100, width 200 and 601 columns give
    // columns 4400 to 5000.
    grid.first = FloorDiv(endMs, grid.widthMs) - columnCount + 1;
    return grid;
}

std::int64_t TimeView::RunLengthMs(std::int64_t nowMs, std::optional<std::int64_t> oldestMs) {
    // The + 1 counts the present millisecond: oldest 4000 and now 10000 give 6001.
    return oldestMs ? std::max<std::int64_t>(nowMs + 1 - *oldestMs, 0) : 0;
}

std::int64_t TimeView::MaxSpanMs(std::int64_t nowMs, std::optional<std::int64_t> oldestMs) const {
    return std::max(RunLengthMs(nowMs, oldestMs),
                    finishedRun_ ? std::int64_t{1000} : DefaultSpanMs);
}

std::int64_t TimeView::SpanMs(std::int64_t nowMs, std::optional<std::int64_t> oldestMs) const {
    return wholeRun_ ? MaxSpanMs(nowMs, oldestMs) : spanMs_;
}

void TimeView::SetSpan(double requestedMs, std::int64_t nowMs,
                       std::optional<std::int64_t> oldestMs) {
    const std::int64_t maxSpan = MaxSpanMs(nowMs, oldestMs);
    // A run no longer than MinSpanMs is always shown whole.
    wholeRun_ = requestedMs >= static_cast<double>(maxSpan) || maxSpan <= MinSpanMs;
    spanMs_ = wholeRun_ ? maxSpan
                        : std::max(static_cast<std::int64_t>(std::llround(requestedMs)), MinSpanMs);
}

void TimeView::Zoom(double factor, std::int64_t nowMs, std::optional<std::int64_t> oldestMs) {
    if (!(factor > 0) || !std::isfinite(factor)) return;
    SetSpan(static_cast<double>(SpanMs(nowMs, oldestMs)) * factor, nowMs, oldestMs);
    if (wholeRun_) live_ = true;
}

void TimeView::PanTo(std::int64_t endMs, std::int64_t nowMs, std::optional<std::int64_t> oldestMs) {
    if (live_ || wholeRun_) {
        // The span in force is frozen first, so panning keeps the width the view had.
        spanMs_ = SpanMs(nowMs, oldestMs);
        wholeRun_ = false;
    }
    if (endMs >= nowMs) {
        live_ = true;
        return;
    }
    live_ = false;
    const std::int64_t earliestEnd = oldestMs ? *oldestMs + spanMs_ : nowMs;
    // The end stays at least the span past the oldest point, capped at now: with oldest 0, span
    // 5000 and now 20000, a pan to 1000 ends at 5000.
    endMs_ = std::max(endMs, std::min(earliestEnd, nowMs));
}

bool TimeView::FollowLive() {
    if (live_) return false;
    live_ = true;
    return true;
}

ColumnGrid TimeView::Grid(std::int64_t nowMs, std::optional<std::int64_t> oldestMs,
                          int columnCount) const {
    ColumnGrid grid = GridEndingAt(live_ ? nowMs : std::min(endMs_, nowMs), SpanMs(nowMs, oldestMs),
                                   columnCount, SteppedColumns() && live_);
    if (finishedRun_ && wholeRun_ && live_ && oldestMs) {
        // The time that whole milliseconds per column leave over goes after the run's end,
        // where no label can predate the run.
        grid.first = std::max(grid.first, FloorDiv(*oldestMs, grid.widthMs));
    }
    return grid;
}

}  // namespace chart
