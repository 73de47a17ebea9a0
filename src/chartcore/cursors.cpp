/*
 * Turns cursor times into what each trace reads there. ValueAt finds the latest sample at or
 * before a time with LastBefore, then decides whether the line is drawn on from it: a one-column
 * reduction of everything after the time tells whether a sample follows without a gap, and
 * otherwise the store's lateness rule limits how far the value reaches. Measure clamps both
 * cursors, reads a value at each, takes their difference and rate, and gathers statistics over
 * Between. ColumnOf maps a time to a grid column.
 */
#include "chartcore/cursors.h"

#include <algorithm>
#include <limits>

namespace chart {

namespace {

// Far beyond any clock, and keeps B - A and the store's offsets from overflowing.
constexpr std::int64_t Limit = std::int64_t{1} << 61;

// With both ends within ±2^61, B - A stays within ±2^62, far inside int64.
std::int64_t Clamp(std::int64_t timeMs) { return std::clamp(timeMs, -Limit, Limit); }

}  // namespace

std::optional<Sample> ValueAt(const ChannelStore& store, std::int64_t timeMs) {
    if (store.Empty() || timeMs < store.FirstTime()) return std::nullopt;
    // Keeps timeMs + 1 from overflowing, so LastBefore covers samples at exactly timeMs.
    timeMs = std::min(timeMs, std::numeric_limits<std::int64_t>::max() - 1);
    const std::optional<Sample> at = store.LastBefore(timeMs + 1);
    if (!at) return std::nullopt;
    if (at->timeMs == timeMs) return at;
    const std::int64_t last = store.LastTime();
    if (timeMs < last) {
        // The first column summary from just after timeMs starts at the next sample.
        std::vector<ColumnSummary> next;
        // The single column spans (timeMs, last]; last + 1 brings the newest sample in unless that
        // would overflow. Its earliest sample is the next one, so count > 0 and no gapBefore mean
        // the line continues.
        store.Reduce(timeMs + 1, last == std::numeric_limits<std::int64_t>::max() ? last : last + 1,
                     1, next);
        if (next.front().count > 0 && !next.front().gapBefore) return at;
    }
    // After the newest sample or in a gap: only as long as the next refresh was not yet late.
    const std::optional<Sample> before = store.LastBefore(at->timeMs);
    // With no earlier sample the interval is 0, so reach is 4 * 100 = 400 ms. Samples at 1000 and
    // 1500 give reach 4 * 500 = 2000, so a cursor at 3600 (2100 after) has no value.
    const std::int64_t interval = before ? at->timeMs - before->timeMs : 0;
    const std::int64_t reach =
        ChannelStore::GapFactor * std::max(interval, ChannelStore::MinIntervalMs);
    if (timeMs - at->timeMs > reach) return std::nullopt;
    return at;
}

TimeRange Between(std::int64_t aMs, std::int64_t bMs) {
    aMs = Clamp(aMs);
    bMs = Clamp(bMs);
    return {std::min(aMs, bMs), std::max(aMs, bMs) + 1};
}

CursorMeasure Measure(const ChannelStore& store, std::int64_t aMs, std::int64_t bMs) {
    aMs = Clamp(aMs);
    bMs = Clamp(bMs);
    CursorMeasure measure;
    measure.atA = ValueAt(store, aMs);
    measure.atB = ValueAt(store, bMs);
    measure.deltaMs = bMs - aMs;
    if (measure.atA && measure.atB) {
        const double delta =
            static_cast<double>(measure.atB->value) - static_cast<double>(measure.atA->value);
        measure.deltaValue = delta;
        if (measure.deltaMs != 0) {
            // 60,000 ms per minute: a rise of 3 over 30,000 ms gives 6 per minute.
            measure.ratePerMinute = delta * 60'000.0 / static_cast<double>(measure.deltaMs);
        }
    }
    const TimeRange range = Between(aMs, bMs);
    measure.between = store.Summarise(range.startMs, range.endMs);
    return measure;
}

std::vector<CursorMeasure> Measure(std::span<const ChannelStore* const> stores, std::int64_t aMs,
                                   std::int64_t bMs) {
    std::vector<CursorMeasure> measures;
    measures.reserve(stores.size());
    for (const ChannelStore* store : stores) {
        if (store) {
            measures.push_back(Measure(*store, aMs, bMs));
        } else {
            CursorMeasure empty;
            // Clamped as Measure does, so deltaMs matches the other entries.
            empty.deltaMs = Clamp(bMs) - Clamp(aMs);
            measures.push_back(empty);
        }
    }
    return measures;
}

std::optional<std::vector<CursorMeasure>> CursorPair::Measure(
    std::span<const ChannelStore* const> stores) const {
    if (!Both()) return std::nullopt;
    return chart::Measure(stores, *a_, *b_);
}

std::optional<TimeRange> CursorPair::Span() const {
    if (!Both()) return std::nullopt;
    return Between(*a_, *b_);
}

std::optional<int> ColumnOf(const ColumnGrid& grid, std::int64_t timeMs) {
    if (grid.count <= 0 || grid.widthMs <= 0) return std::nullopt;
    if (timeMs < grid.StartMs() || timeMs >= grid.EndMs()) return std::nullopt;
    // Non-negative after the range check; with StartMs 5000 and widthMs 1000, time 6999 gives
    // column 1.
    return static_cast<int>((timeMs - grid.StartMs()) / grid.widthMs);
}

std::int64_t TimeOfColumn(const ColumnGrid& grid, int column) {
    return (grid.first + column) * grid.widthMs;
}

}  // namespace chart
