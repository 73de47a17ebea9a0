/*
 * Checks the sensor-against-reference figures: CompareToReference over a range, the incremental
 * DifferenceSeries, and DifferenceOf. Make simulates refreshes in which a sensor and a reference
 * are each read at a fixed offset, and either one may skip refreshes. BruteDifferences pairs each
 * sensor sample with its nearest reference sample within the tolerance, and ExpectFigures checks
 * count, mean and signed largest against that list. The series tests feed the stores refresh by
 * refresh in time order and call Update after each refresh. The last sample's pair may still be
 * unsettled when checked.
 */
#include "chartcore/difference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using chart::ChannelStore;
using chart::Difference;
using chart::DifferenceSeries;
using chart::Sample;

constexpr std::int64_t T0 = 1'700'000'000'000;

// Two sensors read in each refresh, a few ms apart: the sensor at offsetMs after the refresh's
// start, the reference at referenceOffsetMs. Either may miss refreshes.
struct Run {
    int refreshes = 0;
    std::int64_t intervalMs = 100;
    std::int64_t offsetMs = 3;
    std::int64_t referenceOffsetMs = 8;
    std::function<bool(int)> sensorMisses = [](int) { return false; };
    std::function<bool(int)> referenceMisses = [](int) { return false; };
    unsigned seed = 1;
};

struct Pair {
    std::vector<Sample> sensor;
    std::vector<Sample> reference;
};

Pair Make(const Run& run) {
    std::mt19937 random(run.seed);
    std::uniform_int_distribution<int> jitter(0, 4);
    std::uniform_int_distribution<int> step(-5, 5);
    std::uniform_int_distribution<int> offset(-12, 12);
    Pair pair;
    float level = 25.0F;
    for (int k = 0; k < run.refreshes; ++k) {
        // The refresh starts at k intervals plus 0..4 ms of jitter. The reference reads the true
        // level, while the sensor reads the level plus up to ±12/16 of a degree.
        const std::int64_t refresh = T0 + k * run.intervalMs + jitter(random);
        level += static_cast<float>(step(random)) / 16.0F;
        const float sensor = level + static_cast<float>(offset(random)) / 16.0F;
        // An empty std::function counts as never missing.
        if (!(run.sensorMisses && run.sensorMisses(k)))
            pair.sensor.push_back({refresh + run.offsetMs, sensor});
        if (!(run.referenceMisses && run.referenceMisses(k))) {
            pair.reference.push_back({refresh + run.referenceOffsetMs, level});
        }
    }
    return pair;
}

ChannelStore Store(const std::vector<Sample>& samples) {
    ChannelStore store;
    for (const Sample& sample : samples) store.Append(sample.timeMs, sample.value);
    return store;
}

// The sample-by-sample answer: each sensor sample's nearest reference sample within the
// tolerance, the earlier of two at the same distance.
std::vector<Sample> BruteDifferences(const Pair& pair, std::int64_t startMs, std::int64_t endMs,
                                     std::int64_t toleranceMs) {
    std::vector<Sample> differences;
    for (const Sample& s : pair.sensor) {
        if (s.timeMs < startMs || s.timeMs >= endMs) continue;
        const Sample* best = nullptr;
        for (const Sample& r : pair.reference) {
            const std::int64_t distance = std::abs(r.timeMs - s.timeMs);
            if (distance > toleranceMs) continue;
            // The strict < keeps the first match, and references are in time order, so the earlier
            // of two equally distant samples wins.
            if (!best || distance < std::abs(best->timeMs - s.timeMs)) best = &r;
        }
        if (best) differences.push_back({s.timeMs, s.value - best->value});
    }
    return differences;
}

void ExpectFigures(const std::vector<Sample>& differences, const Difference& got) {
    ASSERT_EQ(got.count, differences.size());
    if (differences.empty()) return;
    double sum = 0;
    float largest = 0;
    for (const Sample& d : differences) {
        sum += d.value;
        const float magnitude = std::fabs(d.value);
        // The largest is by magnitude, but it keeps its sign; on equal magnitudes the positive
        // value is kept.
        if (magnitude > std::fabs(largest) || (magnitude == std::fabs(largest) && d.value > 0)) {
            largest = d.value;
        }
    }
    EXPECT_NEAR(got.mean, sum / static_cast<double>(differences.size()), 1e-9);
    EXPECT_EQ(got.largest, largest);
}

struct Case {
    std::string name;
    Run run;
    double from;  // the range, as fractions of the run
    double to;
    std::int64_t toleranceMs = chart::DefaultPairToleranceMs;
    bool paired = true;  // whether any sample finds its reference
};

const std::vector<Case>& Cases() {
    static const std::vector<Case> cases = {
        {"reference read after the sensor", {3000}, 0, 1},
        {"reference read before the sensor", {3000, 100, 9, 2}, 0, 1},
        {"a middle stretch of the run", {3000, 100, 3, 8, {}, {}, 4}, 0.3, 0.6},
        {"reference missing every seventh refresh and a long stretch",
         {3000, 100, 3, 8, [](int) { return false; },
          [](int k) { return k % 7 == 0 || (k > 1000 && k < 1400); }, 5},
         0,
         1},
        {"sensor missing refreshes too",
         {3000, 100, 3, 8, [](int k) { return k % 5 == 1; }, [](int k) { return k % 3 == 0; }, 6},
         0,
         1},
        {"a slow rhythm, the reference read last", {500, 1000, 2, 40}, 0, 1},
        {"reference equally far before and after: the earlier", {1000, 20, 10, 0}, 0, 1, 10},
        {"reference further off than the tolerance", {1000, 100, 3, 8}, 0, 1, 4, false},
        {"an empty reference",
         {1000, 100, 3, 8, [](int) { return false; }, [](int) { return true; }},
         0,
         1,
         chart::DefaultPairToleranceMs,
         false},
        {"an empty sensor",
         {1000, 100, 3, 8, [](int) { return true; }, [](int) { return false; }},
         0,
         1,
         chart::DefaultPairToleranceMs,
         false},
        {"an empty range", {1000}, 0.5, 0.5, chart::DefaultPairToleranceMs, false},
    };
    return cases;
}

// Converts a fraction of the run's nominal length into a time. For example, 0.5 of 1000 × 100 ms
// gives T0 + 50 000.
std::int64_t At(const Run& run, double fraction) {
    return T0 + static_cast<std::int64_t>(fraction * static_cast<double>(run.refreshes) *
                                          static_cast<double>(run.intervalMs));
}

TEST(Difference, CompareToReferenceAgainstTheSamples) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        const Pair pair = Make(c.run);
        const ChannelStore sensor = Store(pair.sensor);
        const ChannelStore reference = Store(pair.reference);
        const std::int64_t start = At(c.run, c.from);
        const std::int64_t end = At(c.run, c.to);
        const std::vector<Sample> brute = BruteDifferences(pair, start, end, c.toleranceMs);
        EXPECT_EQ(!brute.empty(), c.paired);
        ExpectFigures(brute,
                      chart::CompareToReference(sensor, reference, start, end, c.toleranceMs));
    }
}

// Fed refresh by refresh, each sensor appended in the order it is read and the series brought
// up to date after each refresh, as the window does; and once over a finished run, as a log.
TEST(Difference, SeriesHoldsEachPairedDifference) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        const Pair pair = Make(c.run);
        ChannelStore sensor;
        ChannelStore reference;
        DifferenceSeries live(c.toleranceMs);
        std::size_t s = 0;
        std::size_t r = 0;
        for (int k = 0; k < c.run.refreshes; ++k) {
            // Samples up to the next refresh's nominal start are appended, merged in time order.
            // On equal times the sensor goes first.
            const std::int64_t refreshEnd = T0 + (k + 1) * c.run.intervalMs;
            while (s < pair.sensor.size() || r < pair.reference.size()) {
                const bool sensorNext =
                    s < pair.sensor.size() && (r == pair.reference.size() ||
                                               pair.sensor[s].timeMs <= pair.reference[r].timeMs);
                const Sample& next = sensorNext ? pair.sensor[s] : pair.reference[r];
                // This sample belongs to a later refresh, so it waits for the next Update.
                if (next.timeMs >= refreshEnd) break;
                (sensorNext ? sensor : reference).Append(next.timeMs, next.value);
                ++(sensorNext ? s : r);
            }
            live.Update(sensor, reference);
        }
        // The whole run in one Update must give the same series as the live feed.
        DifferenceSeries whole(c.toleranceMs);
        whole.Update(sensor, reference);

        // All but the newest refresh's pair is settled; a later refresh settles it.
        const std::vector<Sample> brute =
            BruteDifferences(pair, T0, std::numeric_limits<std::int64_t>::max(), c.toleranceMs);
        for (const DifferenceSeries* series : {&live, &whole}) {
            std::vector<Sample> stored;
            series->Store().ForEach(T0 - 1'000, std::numeric_limits<std::int64_t>::max(),
                                    [&](const Sample& d) { stored.push_back(d); });
            ASSERT_LE(stored.size(), brute.size());
            // At most the newest refresh's difference may be missing, and everything stored
            // matches the brute list in order.
            ASSERT_GE(stored.size() + 1, brute.size());
            for (std::size_t i = 0; i < stored.size(); ++i) {
                EXPECT_EQ(stored[i].timeMs, brute[i].timeMs) << i;
                EXPECT_EQ(stored[i].value, brute[i].value) << i;
            }
            const std::int64_t start = At(c.run, c.from);
            // The range is clipped before the last refresh, so its possibly unsettled pair cannot
            // change the figures.
            const std::int64_t end =
                std::min(At(c.run, c.to), T0 + (c.run.refreshes - 1) * c.run.intervalMs);
            ExpectFigures(BruteDifferences(pair, start, end, c.toleranceMs),
                          series->Over(start, end));
        }
    }
}

TEST(Difference, AReferenceThatComesLateOrNeverSettlesTheWaitingSamples) {
    ChannelStore sensor;
    ChannelStore reference;
    DifferenceSeries series;
    sensor.Append(T0, 25.0F);
    series.Update(sensor, reference);
    // After T0 + 10 arrives, the stored difference at T0 is 25 - 24.5 = 0.5.
    EXPECT_TRUE(series.Store().Empty()) << "the reference may still come in this refresh";
    reference.Append(T0 + 10, 24.5F);
    series.Update(sensor, reference);
    ASSERT_EQ(series.Store().Count(), 1U);
    EXPECT_EQ(series.Store().LastTime(), T0);

    // The reference stops answering: the sensor's samples go without a difference once their
    // refresh is over, and the ones after it pair again.
    sensor.Append(T0 + 100, 25.5F);
    series.Update(sensor, reference);
    sensor.Append(T0 + 200, 26.0F);
    series.Update(sensor, reference);
    // The sample at T0 + 100 never gets a reference. Once a later sensor sample exists it is given
    // up rather than held, so only one difference stays stored.
    EXPECT_EQ(series.Store().Count(), 1U);
    reference.Append(T0 + 210, 25.0F);
    sensor.Append(T0 + 300, 26.5F);
    reference.Append(T0 + 310, 25.25F);
    series.Update(sensor, reference);
    std::vector<Sample> stored;
    series.Store().ForEach(T0, T0 + 1'000, [&](const Sample& d) { stored.push_back(d); });
    ASSERT_EQ(stored.size(), 3U);
    EXPECT_EQ(stored[1].timeMs, T0 + 200);
    // The differences are 26 - 25 = 1.0 at T0 + 200 and 26.5 - 25.25 = 1.25 at T0 + 300.
    EXPECT_EQ(stored[1].value, 1.0F);
    EXPECT_EQ(stored[2].value, 1.25F);

    // Updating again takes nothing twice; a reset starts over.
    series.Update(sensor, reference);
    EXPECT_EQ(series.Store().Count(), 3U);
    series.Reset();
    EXPECT_TRUE(series.Store().Empty());
    // After a reset, the next Update rebuilds the same three differences from the stores.
    series.Update(sensor, reference);
    EXPECT_EQ(series.Store().Count(), 3U);
}

TEST(Difference, EachStoreAgainstTheChosenReference) {
    const Pair a = Make({800, 100, 3, 8, {}, {}, 2});
    const Pair b = Make({800, 100, 5, 8, {}, [](int k) { return k % 4 == 0; }, 3});
    const ChannelStore reference = Store(a.reference);
    const ChannelStore first = Store(a.sensor);
    const ChannelStore second = Store(b.sensor);
    // Index 1 is the reference. Its own slot and the null slot give no figures, and every other
    // store is paired against it.
    const ChannelStore* stores[] = {&first, &reference, nullptr, &second};
    const std::int64_t end = T0 + 80'000;

    const auto results = chart::CompareToReference(stores, 1, T0, end);
    ASSERT_EQ(results.size(), 4U);
    EXPECT_FALSE(results[1]);
    EXPECT_FALSE(results[2]);
    ASSERT_TRUE(results[0] && results[3]);
    // The overload without a tolerance is checked against a 50 ms brute tolerance. Sensor b is
    // paired with a's reference despite different timing.
    ExpectFigures(BruteDifferences({a.sensor, a.reference}, T0, end, 50), *results[0]);
    ExpectFigures(BruteDifferences({b.sensor, a.reference}, T0, end, 50), *results[3]);

    // A reference index past the end yields one empty result per store.
    const auto none = chart::CompareToReference(stores, 7, T0, end);
    EXPECT_EQ(none.size(), 4U);
    EXPECT_TRUE(
        std::none_of(none.begin(), none.end(), [](const auto& d) { return d.has_value(); }));
}

TEST(Difference, LargestKeepsItsSign) {
    struct Row {
        std::string name;
        float min;
        float max;
        float largest;
    };
    // DifferenceOf takes the larger in magnitude of min and max, keeping its sign; a tie goes to
    // the positive one.
    const Row rows[] = {
        {"below the reference", -2.5F, 0.25F, -2.5F},
        {"above the reference", -0.5F, 1.0F, 1.0F},
        {"a tie: the positive", -1.5F, 1.5F, 1.5F},
        {"all below", -3.0F, -1.0F, -3.0F},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        chart::Statistics stats;
        stats.count = 2;
        stats.min = row.min;
        stats.max = row.max;
        stats.sum = static_cast<double>(row.min) + row.max;
        const Difference d = chart::DifferenceOf(stats);
        EXPECT_EQ(d.count, 2U);
        EXPECT_EQ(d.largest, row.largest);
        EXPECT_EQ(d.mean, stats.sum / 2);
    }
    // Statistics with no samples give a difference with count 0.
    EXPECT_EQ(chart::DifferenceOf(chart::Statistics{}).count, 0U);
}

}  // namespace
