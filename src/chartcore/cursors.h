#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "chartcore/chartstore.h"
#include "chartcore/timeview.h"

// The chart's two cursors, A and B, and what they measure on each trace. A cursor is a time
// (ms since the epoch), not a pixel, so the pair stays on the data while the view scrolls or
// zooms. No Qt in here: the widget turns these numbers into text.
namespace chart {

// The value a trace shows at timeMs: its latest sample at or before timeMs, as long as the
// chart draws its line on from that sample. Where it does not (the next sample is marked as
// following missing readings, or there is none yet), only up to ChannelStore::GapFactor times
// the interval before that sample (at least ChannelStore::MinIntervalMs) after it: the store's
// own rule for when the next reading is late. So a cursor in a gap, or long after the newest
// sample (a sensor that stopped answering), has none; nor has one before the first sample.
std::optional<Sample> ValueAt(const ChannelStore& store, std::int64_t timeMs);

// The samples between two cursors, both ends included, whichever comes first:
// [min(a, b), max(a, b) + 1).
struct TimeRange {
    std::int64_t startMs = 0;
    std::int64_t endMs = 0;
};
TimeRange Between(std::int64_t aMs, std::int64_t bMs);

// What a cursor pair measures on one trace. B may lie before A: the differences are still B's
// minus A's (so deltaMs is negative), while the rate and the statistics are those of the
// swapped pair.
struct CursorMeasure {
    std::optional<Sample> atA;  // the sample giving the value at A (see ValueAt)
    std::optional<Sample> atB;
    std::int64_t deltaMs = 0;             // B - A
    std::optional<double> deltaValue;     // value at B - value at A; none unless both exist
    std::optional<double> ratePerMinute;  // deltaValue per minute of deltaMs; none when A == B
    Statistics between;                   // of the samples in Between(A, B)
};

// Cursor times are clamped to +-2^61 ms, so no difference overflows.
CursorMeasure Measure(const ChannelStore& store, std::int64_t aMs, std::int64_t bMs);
// One measure per store, in order; a null entry gives an empty measure.
std::vector<CursorMeasure> Measure(std::span<const ChannelStore* const> stores, std::int64_t aMs,
                                   std::int64_t bMs);

// Cursor A and cursor B, each set or not.
class CursorPair {
public:
    std::optional<std::int64_t> A() const { return a_; }
    std::optional<std::int64_t> B() const { return b_; }
    void SetA(std::int64_t timeMs) { a_ = timeMs; }
    void SetB(std::int64_t timeMs) { b_ = timeMs; }
    void Clear() { a_.reset(), b_.reset(); }
    bool Both() const { return a_ && b_; }
    // Both cursors' measure of each store; none unless both are set.
    std::optional<std::vector<CursorMeasure>> Measure(
        std::span<const ChannelStore* const> stores) const;
    // The samples between the cursors (for saving just that span); none unless both are set.
    std::optional<TimeRange> Span() const;

private:
    std::optional<std::int64_t> a_;
    std::optional<std::int64_t> b_;
};

// The plot column of the grid that holds timeMs, none when the time is out of view.
std::optional<int> ColumnOf(const ColumnGrid& grid, std::int64_t timeMs);
// The time a cursor set on a column takes: the column's start, the time its readout shows, so
// ColumnOf gives the column back.
std::int64_t TimeOfColumn(const ColumnGrid& grid, int column);

}  // namespace chart
