/*
 * Pairs a sensor's samples with the nearest reference samples and summarises the differences,
 * sensor minus reference. CompareToReference folds each paired difference into a Tally, which
 * Figures turns into count, mean and largest difference; DifferenceOf does the same from a store's
 * Statistics. DifferenceSeries appends differences to its own store as data arrives, and each
 * Update resumes at the position kept in takenMs_ and takenAtMs_.
 */
#include "chartcore/difference.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace chart {

namespace {

// Far beyond any clock: keeps a window's edges, the tolerance and the store's offsets (from a
// block's first time) clear of overflow.
constexpr std::int64_t Limit = std::int64_t{1} << 61;

// Tolerances pass lo = 0, so a negative one pairs only samples at the same time.
std::int64_t Clamp(std::int64_t value, std::int64_t lo = -Limit) {
    return std::clamp(value, lo, Limit);
}

// Running figures of a series of differences.
struct Tally {
    std::uint64_t count = 0;
    double sum = 0;
    float min = 0;
    float max = 0;

    void Add(float difference) {
        // As the store would: a difference too large for a float is left out.
        if (!std::isfinite(difference)) return;
        // Seeding from the zero defaults would pull min or max towards 0 for a series of one sign.
        if (count == 0) {
            min = max = difference;
        } else {
            min = std::min(min, difference);
            max = std::max(max, difference);
        }
        sum += difference;
        ++count;
    }
};

Difference Figures(std::uint64_t count, double sum, float min, float max) {
    Difference result;
    if (count == 0) return result;
    result.count = count;
    result.mean = sum / static_cast<double>(count);
    // Min -3 and max 2 give -3; on a tie such as -2 and 2 the strict test picks max.
    result.largest = std::fabs(min) > std::fabs(max) ? min : max;
    return result;
}

}  // namespace

std::optional<Sample> PairedReference(const ChannelStore& reference, std::int64_t timeMs,
                                      std::int64_t toleranceMs) {
    timeMs = Clamp(timeMs);
    toleranceMs = Clamp(toleranceMs, 0);
    std::optional<Sample> best;
    std::int64_t bestDistance = 0;
    // The end is exclusive, hence + 1: time 1000 with tolerance 5 searches [995, 1006).
    reference.ForEach(timeMs - toleranceMs, timeMs + toleranceMs + 1, [&](const Sample& sample) {
        const std::int64_t distance =
            sample.timeMs < timeMs ? timeMs - sample.timeMs : sample.timeMs - timeMs;
        // Strict < keeps, of equal distances, the sample ForEach visits first.
        if (!best || distance < bestDistance) {
            best = sample;
            bestDistance = distance;
        }
    });
    return best;
}

Difference CompareToReference(const ChannelStore& sensor, const ChannelStore& reference,
                              std::int64_t startMs, std::int64_t endMs, std::int64_t toleranceMs) {
    Tally tally;
    sensor.ForEach(Clamp(startMs), endMs, [&](const Sample& sample) {
        if (const auto paired = PairedReference(reference, sample.timeMs, toleranceMs)) {
            tally.Add(sample.value - paired->value);
        }
    });
    return Figures(tally.count, tally.sum, tally.min, tally.max);
}

std::vector<std::optional<Difference>> CompareToReference(
    std::span<const ChannelStore* const> stores, std::size_t reference, std::int64_t startMs,
    std::int64_t endMs, std::int64_t toleranceMs) {
    std::vector<std::optional<Difference>> results(stores.size());
    if (reference >= stores.size() || !stores[reference]) return results;
    for (std::size_t i = 0; i < stores.size(); ++i) {
        if (i == reference || !stores[i]) continue;
        results[i] =
            CompareToReference(*stores[i], *stores[reference], startMs, endMs, toleranceMs);
    }
    return results;
}

Difference DifferenceOf(const Statistics& differences) {
    return Figures(differences.count, differences.sum, differences.min, differences.max);
}

DifferenceSeries::DifferenceSeries(std::int64_t toleranceMs, std::size_t maxChunks)
    : toleranceMs_(Clamp(toleranceMs, 0)),
      maxChunks_(maxChunks),
      store_(maxChunks),
      takenMs_(-Limit) {}

void DifferenceSeries::Reset() {
    store_ = ChannelStore(maxChunks_);
    takenMs_ = -Limit;
    takenAtMs_ = 0;
}

void DifferenceSeries::Update(const ChannelStore& sensor, const ChannelStore& reference) {
    if (sensor.Empty()) return;
    const std::int64_t referenceLast = reference.Empty() ? -Limit : reference.LastTime();
    const std::int64_t known = std::max(sensor.LastTime(), referenceLast);
    bool waiting = false;
    std::uint64_t skipped = 0;
    sensor.ForEach(takenMs_, std::numeric_limits<std::int64_t>::max(), [&](const Sample& sample) {
        // Once one sample waits, all later ones wait too, so the taken samples stay a prefix of
        // the store.
        if (waiting) return;
        // The walk restarts at takenMs_ because several samples may share that time; those already
        // taken are passed over.
        if (sample.timeMs == takenMs_ && skipped < takenAtMs_) {
            ++skipped;
            return;
        }
        // A reference sample of this refresh may still come: wait for it.
        if (referenceLast < sample.timeMs && Clamp(known) - Clamp(sample.timeMs) <= toleranceMs_) {
            waiting = true;
            return;
        }
        // A settled sample with no reference in reach stores nothing, which leaves a gap, yet it
        // still counts as taken.
        if (const auto paired = PairedReference(reference, sample.timeMs, toleranceMs_)) {
            store_.Append(sample.timeMs, sample.value - paired->value);
        }
        if (sample.timeMs == takenMs_) {
            ++takenAtMs_;
        } else {
            takenMs_ = sample.timeMs;
            takenAtMs_ = 1;
        }
    });
}

Difference DifferenceSeries::Over(std::int64_t startMs, std::int64_t endMs) const {
    return DifferenceOf(store_.Summarise(startMs, endMs));
}

}  // namespace chart
