#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "chartcore/chartstore.h"

// A sensor against a reference sensor: each of its samples paired with the reference's sample
// of the same refresh, their difference (sensor minus reference, in float as the stores hold
// values), the mean and largest difference over a time range, and a store of the differences
// for the chart's difference view. No Qt in here.
namespace chart {

// The sensors of one refresh are read a few ms apart, in a fixed order, and nothing is read
// more often than every ChannelStore::MinIntervalMs: half of that keeps a pair in one refresh.
constexpr std::int64_t DefaultPairToleranceMs = ChannelStore::MinIntervalMs / 2;

// The reference sample paired with a sensor sample at timeMs: the nearest in time, whether
// before or after (the reference may be read before or after the sensor), at most toleranceMs
// away; of two at the same distance, the earlier stored. None when the reference has no sample
// that close (it missed that refresh).
std::optional<Sample> PairedReference(const ChannelStore& reference, std::int64_t timeMs,
                                      std::int64_t toleranceMs = DefaultPairToleranceMs);

// Differences of the paired samples in a time range; samples without a reference are left out.
struct Difference {
    std::uint64_t count = 0;  // paired samples; the rest is meaningless when 0
    double mean = 0;
    // The difference of the largest magnitude, with its sign; the positive one of a tie.
    float largest = 0;
};

// Pairs each sensor sample with startMs <= time < endMs, one by one (cost: the samples).
Difference CompareToReference(const ChannelStore& sensor, const ChannelStore& reference,
                              std::int64_t startMs, std::int64_t endMs,
                              std::int64_t toleranceMs = DefaultPairToleranceMs);
// Each store against stores[reference]; the reference's own entry, a null entry and an index
// out of range give none.
std::vector<std::optional<Difference>> CompareToReference(
    std::span<const ChannelStore* const> stores, std::size_t reference, std::int64_t startMs,
    std::int64_t endMs, std::int64_t toleranceMs = DefaultPairToleranceMs);

// The same figures from the statistics of a store of differences (cost: the store's summaries).
Difference DifferenceOf(const Statistics& differences);

// A sensor's differences to a reference as a store of their own, at the sensor's sample times,
// for the difference view and for comparing over a range from summaries alone. Times with no
// reference sample hold no difference, so the store shows a gap there as it would for missing
// readings.
class DifferenceSeries {
public:
    explicit DifferenceSeries(std::int64_t toleranceMs = DefaultPairToleranceMs,
                              std::size_t maxChunks = ChannelStore::DefaultMaxChunks);

    // Appends the differences of the sensor's samples not taken yet whose pairing is settled:
    // the reference has a sample at or after it, or either store has one more than the
    // tolerance after it (its refresh is over). Call it once all sensors of a refresh are
    // stored (a sample of a refresh that is over must not come later), and again after each.
    void Update(const ChannelStore& sensor, const ChannelStore& reference);
    // Starts again, empty: for another reference or a new run.
    void Reset();

    const ChannelStore& Store() const { return store_; }
    // Mean and largest difference of the differences with startMs <= time < endMs.
    Difference Over(std::int64_t startMs, std::int64_t endMs) const;

private:
    std::int64_t toleranceMs_;
    std::size_t maxChunks_;
    ChannelStore store_;
    // The sensor samples taken so far: all before takenMs_, and the first takenAtMs_ at it.
    std::int64_t takenMs_;
    std::uint64_t takenAtMs_ = 0;
};

}  // namespace chart
