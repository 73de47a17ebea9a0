/*
 * Checks chart::Measure, CursorPair and the column helpers against answers worked out by brute
 * force from the samples themselves. Make builds a seeded random walk, Store appends it to a
 * ChannelStore, and BruteValueAt recomputes the reading a cursor should show from the plain sample
 * list. ExpectBrute then compares every figure of a measure against that list. Fixed cases cover
 * pauses, both trace ends and empty stores. Random pairs cover the rest, and the remaining tests
 * cover swapping the cursors, sets of stores with an empty slot, extreme times and the mapping
 * between columns and times.
 */
#include "chartcore/cursors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using chart::ChannelStore;
using chart::CursorMeasure;
using chart::Sample;

// Base time of every trace; cursors with index -1 are offsets from it.
constexpr std::int64_t T0 = 1'700'000'000'000;

// A trace: a random walk on the sensor's 1/16 degree steps, one sample per interval with a
// little jitter, and longer pauses after chosen samples.
struct Trace {
    int count = 0;
    std::int64_t intervalMs = 100;
    std::map<int, std::int64_t> pauseAfter;  // sample index -> extra ms before the next
    unsigned seed = 1;
};

// Steps are -6..6 sixteenths of a degree and intervals are intervalMs plus 0..9 ms. A pause is
// added after the listed index, so it widens the gap before the next sample. The same seed always
// gives the same trace.
std::vector<Sample> Make(const Trace& trace) {
    std::mt19937 random(trace.seed);
    std::uniform_int_distribution<int> jitter(0, 9);
    std::uniform_int_distribution<int> step(-6, 6);
    std::vector<Sample> samples;
    std::int64_t time = T0;
    float value = 24.0F;
    for (int i = 0; i < trace.count; ++i) {
        samples.push_back({time, value});
        value += static_cast<float>(step(random)) / 16.0F;
        time += trace.intervalMs + jitter(random);
        if (const auto pause = trace.pauseAfter.find(i); pause != trace.pauseAfter.end()) {
            time += pause->second;
        }
    }
    return samples;
}

ChannelStore Store(const std::vector<Sample>& samples) {
    ChannelStore store;
    for (const Sample& sample : samples) store.Append(sample.timeMs, sample.value);
    return store;
}

// The store's rule for a sample following missing readings, from the sample list.
bool FollowsGap(const std::vector<Sample>& s, std::size_t i) {
    if (i < 2) return false;
    // The interval before is floored at 100 ms. With walk intervals of 100..109 ms, a sample
    // follows a gap only if it comes more than 400..436 ms after the previous one.
    const std::int64_t before = std::max(s[i - 1].timeMs - s[i - 2].timeMs, std::int64_t{100});
    return s[i].timeMs - s[i - 1].timeMs > 4 * before;
}

// The latest sample at or before t is the reading. It is dropped only when t lies past it, nothing
// regular follows it, and t is more than four intervals beyond it.
std::optional<Sample> BruteValueAt(const std::vector<Sample>& s, std::int64_t t) {
    std::optional<std::size_t> at;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i].timeMs <= t) at = i;
    }
    if (!at) return std::nullopt;
    const Sample& sample = s[*at];
    if (sample.timeMs == t) return sample;
    // If the next sample arrives on its usual rhythm, the reading holds all the way until it.
    if (*at + 1 < s.size() && !FollowsGap(s, *at + 1)) return sample;
    std::int64_t interval = 0;
    // This ends with the distance to the last earlier sample, so a lone sample gets 0 and
    // therefore the 100 ms floor.
    for (std::size_t i = 0; i < *at; ++i) {
        if (s[i].timeMs < sample.timeMs) interval = sample.timeMs - s[i].timeMs;
    }
    // A lone sample therefore keeps its value 300 ms after itself but not 500 ms after, since the
    // limit is 4 × 100 = 400 ms.
    if (t - sample.timeMs > 4 * std::max(interval, std::int64_t{100})) return std::nullopt;
    return sample;
}

void ExpectSame(const std::optional<Sample>& got, const std::optional<Sample>& want) {
    ASSERT_EQ(got.has_value(), want.has_value());
    if (!want) return;
    EXPECT_EQ(got->timeMs, want->timeMs);
    EXPECT_EQ(got->value, want->value);
}

// Every figure of a measure against the samples themselves.
void ExpectBrute(const std::vector<Sample>& s, std::int64_t a, std::int64_t b,
                 const CursorMeasure& m) {
    const auto atA = BruteValueAt(s, a);
    const auto atB = BruteValueAt(s, b);
    ExpectSame(m.atA, atA);
    ExpectSame(m.atB, atB);
    EXPECT_EQ(m.deltaMs, b - a);
    // A difference needs both readings, and a rate also needs distinct times, since the rate
    // divides by b - a.
    ASSERT_EQ(m.deltaValue.has_value(), atA && atB);
    ASSERT_EQ(m.ratePerMinute.has_value(), atA && atB && a != b);
    if (m.deltaValue) {
        const double delta = static_cast<double>(atB->value) - atA->value;
        EXPECT_EQ(*m.deltaValue, delta);
        if (m.ratePerMinute) {
            EXPECT_NEAR(*m.ratePerMinute, delta / (static_cast<double>(b - a) / 60'000.0),
                        1e-9 * std::max(1.0, std::fabs(*m.ratePerMinute)));
        }
    }
    // The statistics count samples between the cursors with both ends inclusive, whichever cursor
    // is earlier.
    const std::int64_t lo = std::min(a, b);
    const std::int64_t hi = std::max(a, b);
    std::vector<double> between;
    for (const Sample& sample : s) {
        if (sample.timeMs >= lo && sample.timeMs <= hi) between.push_back(sample.value);
    }
    ASSERT_EQ(m.between.count, between.size());
    if (between.empty()) return;
    EXPECT_EQ(m.between.min, *std::min_element(between.begin(), between.end()));
    EXPECT_EQ(m.between.max, *std::max_element(between.begin(), between.end()));
    double mean = 0;
    for (double v : between) mean += v;
    mean /= static_cast<double>(between.size());
    double squares = 0;
    for (double v : between) squares += (v - mean) * (v - mean);
    // This is the sample standard deviation, divided by n - 1, and taken as 0 for a single sample.
    const double sd =
        between.size() < 2 ? 0 : std::sqrt(squares / static_cast<double>(between.size() - 1));
    EXPECT_NEAR(m.between.Mean(), mean, 1e-9);
    EXPECT_NEAR(m.between.StandardDeviation(), sd, 1e-6);
}

// A cursor as a sample's time plus an offset; index -1 gives T0 plus the offset.
struct At {
    int index;
    std::int64_t offsetMs = 0;
};

std::int64_t TimeOf(const std::vector<Sample>& s, At at) {
    return (at.index < 0 ? T0 : s.at(static_cast<std::size_t>(at.index)).timeMs) + at.offsetMs;
}

struct Case {
    std::string name;
    Trace trace;
    At a;
    At b;
    bool valueAtA;  // what the definition promises, beside the brute-force figures
    bool valueAtB;
};

TEST(Cursors, MeasureAgainstTheSamples) {
    // walk is 3000 samples about 100 ms apart with a 20 s pause after sample 1500. slow is 200
    // samples about 1000 ms apart with a 30 s pause after sample 50, so its limit is about 4000
    // ms.
    const Trace walk{3000, 100, {{1500, 20'000}}, 7};
    const Trace slow{200, 1000, {{50, 30'000}}, 3};
    const Case cases[] = {
        {"A before B inside the data", walk, {100, 30}, {2500, 55}, true, true},
        {"B before A: negative differences, the same statistics",
         walk,
         {2500, 55},
         {100, 30},
         true,
         true},
        {"both on sample times: their samples and both ends counted", walk, {10}, {20}, true, true},
        {"A in a pause of the readings", walk, {1500, 5'000}, {2000}, false, true},
        {"A just into a pause, before the next reading was late",
         walk,
         {1500, 300},
         {2000},
         true,
         true},
        {"A and B in the same pause: nothing between",
         walk,
         {1500, 1'000},
         {1500, 15'000},
         false,
         false},
        {"B before the first sample", walk, {300}, {0, -1}, true, false},
        {"equal times on a sample", walk, {42}, {42}, true, true},
        {"equal times between samples", walk, {42, 50}, {42, 50}, true, true},
        {"just after the newest sample", walk, {2000}, {2999, 400}, true, true},
        {"long after the newest sample: no value", walk, {2000}, {2999, 900}, true, false},
        {"a slow rhythm reaches four intervals past the newest",
         slow,
         {10},
         {199, 3'900},
         true,
         true},
        {"and not further", slow, {10}, {199, 5'000}, true, false},
        {"a slow rhythm's pause", slow, {50, 5'000}, {150}, false, true},
        {"a slow rhythm's pause, early in it", slow, {50, 3'500}, {150}, true, true},
        {"a lone sample", Trace{1, 100, {}, 1}, {0}, {0, 300}, true, true},
        {"a lone sample, far after", Trace{1, 100, {}, 1}, {0}, {0, 500}, true, false},
        {"an empty store", Trace{0, 100, {}, 1}, {-1, 0}, {-1, 60'000}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Sample> samples = Make(c.trace);
        const ChannelStore store = Store(samples);
        const std::int64_t a = TimeOf(samples, c.a);
        const std::int64_t b = TimeOf(samples, c.b);
        const CursorMeasure m = chart::Measure(store, a, b);
        // The expected flags guard against the brute force and Measure agreeing on a wrong rule.
        EXPECT_EQ(m.atA.has_value(), c.valueAtA);
        EXPECT_EQ(m.atB.has_value(), c.valueAtB);
        ExpectBrute(samples, a, b, m);
    }
}

TEST(Cursors, RandomPairsOverDataWithPauses) {
    const std::vector<Sample> samples =
        Make({5000, 100, {{700, 900}, {1400, 30'000}, {1401, 4'000}, {3000, 600'000}}, 11});
    const ChannelStore store = Store(samples);
    std::mt19937 random(5);
    std::uniform_int_distribution<std::int64_t> time(T0 - 1'000, samples.back().timeMs + 2'000);
    for (int i = 0; i < 400; ++i) {
        const std::int64_t a = time(random);
        // Every tenth pair puts both cursors at the same time, where no rate exists.
        const std::int64_t b = i % 10 == 0 ? a : time(random);
        SCOPED_TRACE(::testing::Message() << "A " << a - T0 << " B " << b - T0);
        ExpectBrute(samples, a, b, chart::Measure(store, a, b));
    }
}

TEST(Cursors, SwappingTheCursorsNegatesOnlyTheDifferences) {
    const std::vector<Sample> samples = Make({600, 100, {}, 2});
    const ChannelStore store = Store(samples);
    const std::int64_t a = samples[50].timeMs + 3;
    const std::int64_t b = samples[400].timeMs + 7;
    const CursorMeasure ab = chart::Measure(store, a, b);
    const CursorMeasure ba = chart::Measure(store, b, a);
    EXPECT_EQ(ab.deltaMs, -ba.deltaMs);
    ASSERT_TRUE(ab.deltaValue && ba.deltaValue && ab.ratePerMinute && ba.ratePerMinute);
    EXPECT_EQ(*ab.deltaValue, -*ba.deltaValue);
    // The rate keeps its sign because both the value difference and the time difference flip.
    EXPECT_EQ(*ab.ratePerMinute, *ba.ratePerMinute);
    EXPECT_EQ(ab.between.count, ba.between.count);
    EXPECT_EQ(ab.between.sum, ba.between.sum);
}

TEST(Cursors, EachStoreOfASetAndThePair) {
    const std::vector<Sample> first = Make({800, 100, {}, 4});
    const std::vector<Sample> second = Make({800, 100, {{300, 10'000}}, 9});
    const ChannelStore one = Store(first);
    const ChannelStore two = Store(second);
    // The null slot still yields a measure: no readings, nothing between, but the time difference
    // is still set.
    const ChannelStore* stores[] = {&one, nullptr, &two};
    const std::int64_t a = first[100].timeMs + 20;
    const std::int64_t b = first[700].timeMs + 20;

    const std::vector<CursorMeasure> measures = chart::Measure(stores, a, b);
    ASSERT_EQ(measures.size(), 3U);
    ExpectBrute(first, a, b, measures[0]);
    EXPECT_FALSE(measures[1].atA || measures[1].atB || measures[1].deltaValue);
    EXPECT_EQ(measures[1].between.count, 0U);
    EXPECT_EQ(measures[1].deltaMs, b - a);
    ExpectBrute(second, a, b, measures[2]);

    chart::CursorPair pair;
    pair.SetB(b);
    // Until both cursors are placed, neither a measure nor a span is given.
    EXPECT_FALSE(pair.Measure(stores));
    EXPECT_FALSE(pair.Span());
    pair.SetA(a);
    ASSERT_TRUE(pair.Both());
    const auto both = pair.Measure(stores);
    ASSERT_TRUE(both);
    ASSERT_EQ(both->size(), 3U);
    EXPECT_EQ((*both)[2].between.sum, measures[2].between.sum);
    const auto span = pair.Span();
    ASSERT_TRUE(span);
    EXPECT_EQ(span->startMs, a);
    // The span ends one past B, so B's own millisecond is inside it.
    EXPECT_EQ(span->endMs, b + 1);
    pair.Clear();
    EXPECT_FALSE(pair.A() || pair.B());
}

TEST(Cursors, TimesFarApartDoNotOverflow) {
    const std::vector<Sample> samples = Make({10, 100, {}, 1});
    const ChannelStore store = Store(samples);
    constexpr std::int64_t Max = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t Min = std::numeric_limits<std::int64_t>::min();
    // deltaMs must come out positive rather than wrapping, and every sample lies between the
    // cursors while neither extreme has a reading.
    const CursorMeasure m = chart::Measure(store, Min, Max);
    EXPECT_FALSE(m.atA);
    EXPECT_FALSE(m.atB);
    EXPECT_GT(m.deltaMs, 0);
    EXPECT_EQ(m.between.count, samples.size());
}

TEST(Cursors, ColumnsAndTimes) {
    const chart::ColumnGrid grid{1200, 833'233, 101};
    struct Row {
        std::int64_t timeMs;
        std::optional<int> column;
    };
    const Row rows[] = {
        {grid.StartMs(), 0},     {grid.StartMs() + 1199, 0},   {grid.StartMs() + 1200, 1},
        {grid.EndMs() - 1, 100}, {grid.EndMs(), std::nullopt}, {grid.StartMs() - 1, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.timeMs - grid.StartMs());
        EXPECT_EQ(chart::ColumnOf(grid, row.timeMs), row.column);
    }
    for (int column : {0, 1, 57, 100}) {
        // Each column's time maps back to the same column.
        EXPECT_EQ(chart::ColumnOf(grid, chart::TimeOfColumn(grid, column)), column);
    }
    EXPECT_EQ(chart::ColumnOf(chart::ColumnGrid{}, 0), std::nullopt);
}

}  // namespace
