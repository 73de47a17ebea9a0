#include "chartcore/chartstore.h"

#include <QTest>
#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

using chart::ChannelStore;
using chart::ColumnSummary;
using chart::Sample;

namespace {

constexpr std::int64_t T0 = 1'700'000'000'000;

// Random values. Regular: one every 100 ms. Otherwise a random walk in time: steps of 0..250 ms,
// repeats included, and now and then a pause of about a minute, around the longest time a
// block's 16-bit offsets can span.
std::vector<Sample> Run(std::size_t count, unsigned seed, bool regular) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> step(0, 250);
    std::uniform_int_distribution<int> pause(0, 299);
    std::uniform_int_distribution<int> pauseLength(60'000, 70'000);
    std::uniform_real_distribution<float> value(-55.0f, 127.0f);
    std::vector<Sample> samples;
    samples.reserve(count);
    std::int64_t time = T0;
    for (std::size_t i = 0; i < count; ++i) {
        if (regular) {
            time = T0 + static_cast<std::int64_t>(i) * 100;
        } else {
            time += pause(random) == 0 ? pauseLength(random) : step(random);
        }
        samples.push_back({time, value(random)});
    }
    return samples;
}

// Whether readings are missing before samples[i]: its interval is more than GapFactor times the
// one before (at least MinIntervalMs). Unknown (false) for the first two of a list that may have
// lost its head to drops.
bool GapBefore(const std::vector<Sample>& samples, std::size_t i) {
    if (i < 2) return false;
    const std::int64_t interval = samples[i].timeMs - samples[i - 1].timeMs;
    const std::int64_t before = samples[i - 1].timeMs - samples[i - 2].timeMs;
    return interval > ChannelStore::GapFactor * std::max(before, ChannelStore::MinIntervalMs);
}

// The reference: each sample, one by one, goes to the column whose edges enclose it. A column
// whose first sample is one of the list's first two gets gapBefore from the store's answer.
std::vector<ColumnSummary> BruteForce(const std::vector<Sample>& samples, std::int64_t start,
                                      std::int64_t end, int columns) {
    std::vector<std::int64_t> edges;
    for (int k = 0; k <= columns; ++k)
        edges.push_back(ChannelStore::ColumnEdge(start, end, columns, k));
    std::vector<ColumnSummary> out(static_cast<std::size_t>(columns));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const Sample& sample = samples[i];
        if (sample.timeMs < edges.front() || sample.timeMs >= edges.back()) continue;
        const auto column =
            std::upper_bound(edges.begin(), edges.end(), sample.timeMs) - edges.begin() - 1;
        ColumnSummary& summary = out[static_cast<std::size_t>(column)];
        if (summary.count == 0) {
            summary.min = summary.max = summary.first = sample.value;
            summary.gapBefore = GapBefore(samples, i);
        }
        summary.min = std::min(summary.min, sample.value);
        summary.max = std::max(summary.max, sample.value);
        summary.last = sample.value;
        ++summary.count;
    }
    return out;
}

// Whether the store's summary of [start, end) in `columns` columns equals the brute force's.
QString Mismatch(const ChannelStore& store, const std::vector<Sample>& kept, std::int64_t start,
                 std::int64_t end, int columns) {
    std::vector<ColumnSummary> actual;
    store.Reduce(start, end, columns, actual);
    const std::vector<ColumnSummary> expected = BruteForce(kept, start, end, columns);
    if (actual.size() != expected.size()) return QStringLiteral("column count");
    // Columns starting after the list's second sample begin at its third or later.
    const std::int64_t known =
        kept.size() > 1 ? kept[1].timeMs : std::numeric_limits<std::int64_t>::max();
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const ColumnSummary& a = actual[i];
        const ColumnSummary& e = expected[i];
        const bool gapKnown =
            ChannelStore::ColumnEdge(start, end, columns, static_cast<int>(i)) > known;
        if (a.count != e.count ||
            (e.count > 0 && (a.min != e.min || a.max != e.max || a.first != e.first ||
                             a.last != e.last || (gapKnown && a.gapBefore != e.gapBefore)))) {
            return QStringLiteral(
                       "window %1..%2 in %3 columns: column %4 (%5 samples, expected %6)")
                .arg(start - T0)
                .arg(end - T0)
                .arg(columns)
                .arg(i)
                .arg(a.count)
                .arg(e.count);
        }
    }
    return {};
}

}  // namespace

class ChartStoreTest : public QObject {
    Q_OBJECT
private slots:
    void reduceMatchesBruteForce_data();
    void reduceMatchesBruteForce();
    void randomWindowsMatchBruteForce();
    void columnsAtEveryLevelMatchBruteForce_data();
    void columnsAtEveryLevelMatchBruteForce();
    void edgesOnSampleTimes();
    void spikeVisibleAtEveryZoom_data();
    void spikeVisibleAtEveryZoom();
    void cachedColumnsMatchAFreshReduction_data();
    void cachedColumnsMatchAFreshReduction();
    void cacheStartsOverOnAnotherGrid();
    void dayAtTenHertzFitsEightBytesPerSample();
    void timesNeverGoBackAndNonFiniteValuesAreDropped();
    void gapsAreMarkedWhereReadingsAreMissing_data();
    void gapsAreMarkedWhereReadingsAreMissing();
    void statisticsMatchBruteForce_data();
    void statisticsMatchBruteForce();
    void statisticsOfAFlatOrEmptyWindow();
    void theWidestRangeHoldsEverySample();
};

void ChartStoreTest::reduceMatchesBruteForce_data() {
    QTest::addColumn<int>("sampleCount");
    QTest::addColumn<int>("maxChunks");
    QTest::addColumn<int>("columns");
    // The window as fractions of the stored time range; outside 0..1 reaches past the data.
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("to");

    QTest::newRow("whole run, one column") << 20000 << 256 << 1 << 0.0 << 1.0;
    QTest::newRow("whole run, chart width") << 20000 << 256 << 441 << 0.0 << 1.0;
    QTest::newRow("whole run, odd columns") << 20000 << 256 << 7 << 0.0 << 1.0;
    QTest::newRow("inner window") << 20000 << 256 << 441 << 0.31 << 0.77;
    QTest::newRow("window before and after data") << 20000 << 256 << 300 << -0.2 << 1.3;
    QTest::newRow("narrow window, more columns than ms") << 20000 << 256 << 5000 << 0.5 << 0.5001;
    QTest::newRow("single chunk, partly filled") << 1000 << 256 << 441 << 0.0 << 1.0;
    QTest::newRow("oldest chunks dropped") << 30000 << 3 << 441 << 0.0 << 1.0;
    QTest::newRow("oldest chunks dropped, window before kept data")
        << 30000 << 3 << 200 << -3.0 << 0.5;
}

void ChartStoreTest::reduceMatchesBruteForce() {
    QFETCH(int, sampleCount);
    QFETCH(int, maxChunks);
    QFETCH(int, columns);
    QFETCH(double, from);
    QFETCH(double, to);

    const std::vector<Sample> all = Run(static_cast<std::size_t>(sampleCount), 561, false);
    ChannelStore store(static_cast<std::size_t>(maxChunks));
    for (const Sample& sample : all) store.Append(sample.timeMs, sample.value);

    // A full store drops whole chunks from the old end and keeps everything newer.
    QVERIFY(store.Count() > 0 && store.Count() <= all.size());
    const std::vector<Sample> kept(all.end() - static_cast<std::ptrdiff_t>(store.Count()),
                                   all.end());
    if (maxChunks * ChannelStore::ChunkSamples < all.size()) QVERIFY(kept.size() < all.size());
    QCOMPARE(store.FirstTime(), kept.front().timeMs);
    QCOMPARE(store.LastTime(), kept.back().timeMs);

    const double first = static_cast<double>(kept.front().timeMs);
    const double range = static_cast<double>(kept.back().timeMs + 1) - first;
    const auto start = static_cast<std::int64_t>(std::floor(first + from * range));
    const auto end = static_cast<std::int64_t>(std::floor(first + to * range)) + 1;

    const QString mismatch = Mismatch(store, kept, start, end, columns);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));

    // The sample just left of the window, which the chart joins to its first column.
    const auto before = std::find_if(kept.rbegin(), kept.rend(),
                                     [start](const Sample& s) { return s.timeMs < start; });
    const auto lead = store.LastBefore(start);
    QCOMPARE(lead.has_value(), before != kept.rend());
    if (lead) {
        QCOMPARE(lead->timeMs, before->timeMs);
        QCOMPARE(lead->value, before->value);
    }
}

// Few, wide columns over several chunks: edges land anywhere, including chunk boundaries.
void ChartStoreTest::randomWindowsMatchBruteForce() {
    const std::vector<Sample> samples = Run(30'000, 75, false);
    ChannelStore store;
    for (const Sample& sample : samples) store.Append(sample.timeMs, sample.value);
    std::mt19937 random(1);
    std::uniform_int_distribution<std::int64_t> time(T0 - 1000, samples.back().timeMs + 1000);
    std::uniform_int_distribution<int> columns(1, 4);
    for (int i = 0; i < 200; ++i) {
        std::int64_t start = time(random);
        std::int64_t end = time(random);
        if (end < start) std::swap(start, end);
        const QString mismatch = Mismatch(store, samples, start, end + 1, columns(random));
        QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    }
}

void ChartStoreTest::columnsAtEveryLevelMatchBruteForce_data() {
    QTest::addColumn<int>("sampleCount");
    QTest::addColumn<bool>("regular");
    // Column widths are drawn from this range; at 100 ms a sample, a group of 16 covers 1.6 s,
    // a block 6.4 s, a span of 8 blocks 51.2 s and a chunk about 7 minutes.
    QTest::addColumn<qint64>("minWidthMs");
    QTest::addColumn<qint64>("maxWidthMs");
    // The window ends just after the newest sample, in a block and a group still being filled.
    QTest::addColumn<bool>("endAtNewest");

    QTest::newRow("column inside one group") << 20'037 << true << 1LL << 1'500LL << false;
    QTest::newRow("column inside one block") << 20'037 << true << 1'000LL << 6'000LL << false;
    QTest::newRow("across groups and blocks") << 20'037 << true << 3'000LL << 40'000LL << false;
    QTest::newRow("across spans") << 20'037 << true << 40'000LL << 200'000LL << false;
    QTest::newRow("across chunks") << 60'037 << true << 300'000LL << 2'000'000LL << false;
    QTest::newRow("newest partial block, fine") << 20'037 << true << 1LL << 3'000LL << true;
    QTest::newRow("newest partial block, coarse") << 20'037 << true << 3'000LL << 300'000LL << true;
    QTest::newRow("irregular times, fine") << 20'037 << false << 1LL << 5'000LL << false;
    QTest::newRow("irregular times, coarse") << 20'037 << false << 5'000LL << 500'000LL << true;
    QTest::newRow("one sample") << 1 << true << 1LL << 1'000LL << true;
    QTest::newRow("empty") << 0 << true << 1LL << 100'000LL << false;
}

// Random windows and column counts at each level of the min/max pyramid: every column's
// summary must equal the sample-by-sample answer.
void ChartStoreTest::columnsAtEveryLevelMatchBruteForce() {
    QFETCH(int, sampleCount);
    QFETCH(bool, regular);
    QFETCH(qint64, minWidthMs);
    QFETCH(qint64, maxWidthMs);
    QFETCH(bool, endAtNewest);

    const std::vector<Sample> samples =
        Run(static_cast<std::size_t>(sampleCount), static_cast<unsigned>(sampleCount), regular);
    ChannelStore store;
    for (const Sample& sample : samples) store.Append(sample.timeMs, sample.value);
    const std::int64_t first = samples.empty() ? T0 : samples.front().timeMs;
    const std::int64_t last = samples.empty() ? T0 : samples.back().timeMs;

    std::mt19937 random(static_cast<unsigned>(minWidthMs + maxWidthMs));
    std::uniform_int_distribution<int> columnCount(1, 600);
    std::uniform_int_distribution<std::int64_t> width(minWidthMs, maxWidthMs);
    for (int i = 0; i < 100; ++i) {
        const int columns = columnCount(random);
        const std::int64_t span = width(random) * columns;
        std::int64_t start = 0;
        if (endAtNewest) {
            start = last + 1 - span;
        } else {
            start = std::uniform_int_distribution<std::int64_t>(first - span, last)(random);
        }
        const QString mismatch = Mismatch(store, samples, start, start + span, columns);
        QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    }
}

// Samples 100 ms apart (blocks of 64 cover 6.4 s) and columns whose edges fall on sample
// times, halfway between them, or on the last sample of every block.
void ChartStoreTest::edgesOnSampleTimes() {
    const std::vector<Sample> samples = Run(20'000, 7, true);
    ChannelStore store;
    for (const Sample& sample : samples) store.Append(sample.timeMs, sample.value);
    struct Window {
        std::int64_t start;
        std::int64_t end;
        int columns;
    };
    for (const Window& window :
         {Window{0, 2'000'000, 2'000}, Window{0, 2'000'000, 20'000}, Window{0, 2'000'000, 40'000},
          Window{6'300, 6'300 + 300 * 6'400, 300}, Window{6'300, 6'300 + 30 * 64 * 6'400, 30}}) {
        const QString mismatch =
            Mismatch(store, samples, T0 + window.start, T0 + window.end, window.columns);
        QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    }
    // A block's samples as far apart as its 16-bit offsets allow, cut by a column's left edge.
    const std::vector<Sample> far = {{T0, 1}, {T0 + 1, 2}, {T0 + 65'535, 3}, {T0 + 65'536, 4}};
    ChannelStore farStore;
    for (const Sample& sample : far) farStore.Append(sample.timeMs, sample.value);
    for (const Window& window :
         {Window{1, 100'000, 1}, Window{1, 65'536, 1}, Window{1, 65'537, 2}}) {
        const QString mismatch =
            Mismatch(farStore, far, T0 + window.start, T0 + window.end, window.columns);
        QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    }
}

void ChartStoreTest::spikeVisibleAtEveryZoom_data() {
    QTest::addColumn<float>("spike");
    QTest::addColumn<int>("spikeIndex");
    QTest::newRow("peak near the end") << 100.0f << 863'990;
    QTest::newRow("dip in the middle") << -50.0f << 431'111;
    QTest::newRow("peak near the start") << 120.0f << 7;
}

// A day at 10 points a second, flat but for one sample: whatever the span shown (5 s up to the
// whole day, always ending at the newest point), the column holding that sample reports it.
void ChartStoreTest::spikeVisibleAtEveryZoom() {
    QFETCH(float, spike);
    QFETCH(int, spikeIndex);
    constexpr int Count = 864'000;
    constexpr float Flat = 20.0f;
    const std::int64_t t0 = 1'700'000'000'000;
    ChannelStore store;
    for (int i = 0; i < Count; ++i) store.Append(t0 + i * 100LL, i == spikeIndex ? spike : Flat);
    QCOMPARE(store.Count(), std::size_t{Count});

    const std::int64_t spikeTime = t0 + spikeIndex * 100LL;
    const std::int64_t end = store.LastTime() + 1;
    constexpr int Columns = 441;
    std::vector<ColumnSummary> columns;
    int zooms = 0;
    for (std::int64_t span = 5'000;; span = std::min(span * 2, end - t0)) {
        store.Reduce(end - span, end, Columns, columns);
        for (int c = 0; c < Columns; ++c) {
            const ColumnSummary& column = columns[static_cast<std::size_t>(c)];
            const bool holdsSpike =
                ChannelStore::ColumnEdge(end - span, end, Columns, c) <= spikeTime &&
                spikeTime < ChannelStore::ColumnEdge(end - span, end, Columns, c + 1);
            if (column.count == 0) {
                QVERIFY(!holdsSpike);
                continue;
            }
            const float extreme = spike > Flat ? column.max : column.min;
            QVERIFY2(extreme == (holdsSpike ? spike : Flat),
                     qPrintable(QStringLiteral("span %1 ms, column %2").arg(span).arg(c)));
        }
        ++zooms;
        if (span == end - t0) break;
    }
    QVERIFY(zooms > 10);
}

void ChartStoreTest::cachedColumnsMatchAFreshReduction_data() {
    QTest::addColumn<int>("maxChunks");
    QTest::addColumn<qint64>("widthMs");        // of a column, at first
    QTest::addColumn<int>("widthChangeEvery");  // repaints between zoom changes
    QTest::newRow("steady zoom") << 256 << qint64{500} << 1'000'000;
    QTest::newRow("zoom changes") << 256 << qint64{500} << 7;
    // The view reaches back past the oldest kept sample, so drops change what it shows.
    QTest::newRow("oldest chunks dropped meanwhile") << 2 << qint64{10'000} << 1'000'000;
}

// Repaint after repaint, with samples arriving in between and the view following the newest,
// sometimes jumping back: the cache must give what summarising from scratch gives.
void ChartStoreTest::cachedColumnsMatchAFreshReduction() {
    QFETCH(int, maxChunks);
    QFETCH(qint64, widthMs);
    QFETCH(int, widthChangeEvery);
    const std::vector<Sample> samples = Run(40'000, 3, false);
    ChannelStore store(static_cast<std::size_t>(maxChunks));
    chart::ColumnCache cache;
    std::mt19937 random(9);
    std::uniform_int_distribution<int> batch(0, 300);
    std::uniform_int_distribution<std::int64_t> width(1, 3'000);
    std::uniform_int_distribution<std::int64_t> lag(-3'000, 2'000);
    constexpr int Columns = 393;
    std::size_t next = 0;
    std::vector<ColumnSummary> expected;
    for (int repaint = 0; next < samples.size(); ++repaint) {
        for (int n = batch(random); n > 0 && next < samples.size(); --n, ++next) {
            store.Append(samples[next].timeMs, samples[next].value);
        }
        if (repaint % widthChangeEvery == widthChangeEvery - 1) widthMs = width(random);
        const std::int64_t now = (store.Empty() ? T0 : store.LastTime()) + lag(random);
        const std::int64_t first = now / widthMs - Columns + 1;
        const std::vector<ColumnSummary>& actual = cache.Get(store, widthMs, first, Columns);
        store.Reduce(first * widthMs, (first + Columns) * widthMs, Columns, expected);
        QCOMPARE(actual.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const ColumnSummary& a = actual[i];
            const ColumnSummary& e = expected[i];
            QVERIFY2(
                a.count == e.count && (e.count == 0 || (a.min == e.min && a.max == e.max &&
                                                        a.first == e.first && a.last == e.last)),
                qPrintable(QStringLiteral("repaint %1, column %2").arg(repaint).arg(i)));
        }
    }
    if (maxChunks < 256) QVERIFY(store.Drops() > 0);
}

void ChartStoreTest::cacheStartsOverOnAnotherGrid() {
    ChannelStore store;
    for (int i = 0; i < 1000; ++i) store.Append(i * 10, static_cast<float>(i));
    chart::ColumnCache cache;
    std::vector<ColumnSummary> expected;
    for (const std::int64_t widthMs : {100, 50, 100}) {
        const std::vector<ColumnSummary>& actual = cache.Get(store, widthMs, 0, 50);
        store.Reduce(0, 50 * widthMs, 50, expected);
        for (std::size_t i = 0; i < expected.size(); ++i) {
            QCOMPARE(actual[i].count, expected[i].count);
            QCOMPARE(actual[i].max, expected[i].max);
        }
    }
}

// Memory is part of the contract: a day's run of one channel must stay within 8 bytes a point,
// counted from what the store really holds.
void ChartStoreTest::dayAtTenHertzFitsEightBytesPerSample() {
    ChannelStore store;
    for (std::int64_t i = 0; i < 864'000; ++i) store.Append(i * 100, static_cast<float>(i % 97));
    QCOMPARE(store.Count(), std::size_t{864'000});
    const double perSample =
        static_cast<double>(store.AllocatedBytes()) / static_cast<double>(store.Count());
    QVERIFY2(perSample <= 8.0, qPrintable(QString::number(perSample)));
}

void ChartStoreTest::gapsAreMarkedWhereReadingsAreMissing_data() {
    QTest::addColumn<QList<int>>("intervals");  // ms between successive samples
    QTest::addColumn<QList<int>>("marked");     // samples that follow missing readings
    QTest::newRow("steady refresh") << QList<int>{110, 110, 110, 110} << QList<int>{};
    QTest::newRow("one refresh missed") << QList<int>{110, 110, 220, 110} << QList<int>{};
    QTest::newRow("four refreshes missed") << QList<int>{110, 110, 550, 110} << QList<int>{3};
    QTest::newRow("a minute's pause, twice")
        << QList<int>{110, 110, 60000, 110, 110, 60000, 110} << QList<int>{3, 6};
    QTest::newRow("slower rhythm: marked once")
        << QList<int>{100, 100, 1000, 1000, 1000} << QList<int>{3};
    QTest::newRow("faster rhythm") << QList<int>{1000, 1000, 100, 100} << QList<int>{};
    QTest::newRow("readings at one time, then steady")
        << QList<int>{0, 0, 110, 110} << QList<int>{};
    QTest::newRow("short intervals count as the fastest rhythm")
        << QList<int>{10, 10, 300, 10, 450} << QList<int>{5};
    QTest::newRow("the first interval has nothing to compare with")
        << QList<int>{5000, 110, 110} << QList<int>{};
}

void ChartStoreTest::gapsAreMarkedWhereReadingsAreMissing() {
    QFETCH(QList<int>, intervals);
    QFETCH(QList<int>, marked);
    ChannelStore store;
    std::int64_t time = T0;
    store.Append(time, 0.0f);
    for (const int interval : intervals) {
        time += interval;
        store.Append(time, 1.0f);
    }
    // One column per millisecond: the first sample of each time holds the mark.
    std::vector<ColumnSummary> columns;
    const auto count = static_cast<int>(time + 1 - T0);
    store.Reduce(T0, time + 1, count, columns);
    QList<int> actual;
    int sample = 0;
    for (const ColumnSummary& column : columns) {
        if (column.count == 0) continue;
        if (column.gapBefore) actual << sample;
        sample += static_cast<int>(column.count);
    }
    QCOMPARE(actual, marked);
}

void ChartStoreTest::timesNeverGoBackAndNonFiniteValuesAreDropped() {
    ChannelStore store;
    store.Append(1000, 1.0f);
    store.Append(900, 2.0f);  // clock stepped back: kept, at the latest time so far
    store.Append(1100, std::nanf(""));
    store.Append(1200, INFINITY);
    QCOMPARE(store.Count(), std::size_t{2});
    QCOMPARE(store.LastTime(), std::int64_t{1000});
    QVERIFY(!store.LastBefore(1000).has_value());
    const auto last = store.LastBefore(1001);
    QVERIFY(last.has_value());
    QCOMPARE(last->value, 2.0f);

    std::vector<ColumnSummary> columns;
    store.Reduce(1000, 1001, 1, columns);
    QCOMPARE(columns.at(0).count, 2u);
    QCOMPARE(columns.at(0).first, 1.0f);
    QCOMPARE(columns.at(0).last, 2.0f);
}

void ChartStoreTest::statisticsMatchBruteForce_data() {
    QTest::addColumn<bool>("regular");
    QTest::addColumn<std::size_t>("maxChunks");
    QTest::newRow("regular") << true << ChannelStore::DefaultMaxChunks;
    QTest::newRow("irregular") << false << ChannelStore::DefaultMaxChunks;
    // Old chunks recycled: their sums must not linger.
    QTest::newRow("full, oldest dropped") << false << std::size_t{3};
}

// Window statistics come from block and chunk sums; each must equal the sample-by-sample
// answer, and the samples visited for export must be exactly those of the window.
void ChartStoreTest::statisticsMatchBruteForce() {
    QFETCH(bool, regular);
    QFETCH(std::size_t, maxChunks);
    const std::vector<Sample> samples = Run(40'000, 11, regular);
    ChannelStore store(maxChunks);
    for (const Sample& sample : samples) store.Append(sample.timeMs, sample.value);
    std::vector<Sample> kept(samples.end() - static_cast<std::ptrdiff_t>(store.Count()),
                             samples.end());
    std::mt19937 random(5);
    std::uniform_int_distribution<std::int64_t> time(T0 - 1000, samples.back().timeMs + 1000);
    for (int i = 0; i < 300; ++i) {
        std::int64_t start = time(random);
        std::int64_t end = time(random);
        if (end < start) std::swap(start, end);
        if (i == 0) start = T0 - 1, end = samples.back().timeMs + 1;  // everything
        std::uint64_t count = 0;
        float lo = INFINITY;
        float hi = -INFINITY;
        double sum = 0;
        for (const Sample& s : kept) {
            if (s.timeMs < start || s.timeMs >= end) continue;
            ++count;
            lo = std::min(lo, s.value);
            hi = std::max(hi, s.value);
            sum += s.value;
        }
        const chart::Statistics stats = store.Summarise(start, end);
        QCOMPARE(stats.count, count);
        std::vector<Sample> visited;
        store.ForEach(start, end, [&visited](const Sample& s) { visited.push_back(s); });
        QCOMPARE(visited.size(), count);
        if (count == 0) continue;
        QCOMPARE(visited.front().timeMs,
                 std::find_if(kept.begin(), kept.end(), [&](const Sample& s) {
                     return s.timeMs >= start;
                 })->timeMs);
        QCOMPARE(stats.min, lo);
        QCOMPARE(stats.max, hi);
        const double mean = sum / static_cast<double>(count);
        double squares = 0;
        for (const Sample& s : visited) squares += (s.value - mean) * (s.value - mean);
        const double deviation =
            count > 1 ? std::sqrt(squares / static_cast<double>(count - 1)) : 0;
        QVERIFY2(std::abs(stats.Mean() - mean) <= 1e-9 * 127,
                 qPrintable(QStringLiteral("%1 vs %2").arg(stats.Mean()).arg(mean)));
        QVERIFY2(
            std::abs(stats.StandardDeviation() - deviation) <= 1e-6 * (deviation + 1),
            qPrintable(QStringLiteral("%1 vs %2").arg(stats.StandardDeviation()).arg(deviation)));
    }
}

void ChartStoreTest::statisticsOfAFlatOrEmptyWindow() {
    ChannelStore store;
    for (int i = 0; i < 10'000; ++i) store.Append(i * 100, 25.0625f);
    const chart::Statistics flat = store.Summarise(0, 1'000'000);
    QCOMPARE(flat.count, std::uint64_t{10'000});
    QCOMPARE(flat.Mean(), 25.0625);
    QCOMPARE(flat.StandardDeviation(), 0.0);  // no rounding noise below zero
    const chart::Statistics one = store.Summarise(100, 101);
    QCOMPARE(one.count, std::uint64_t{1});
    QCOMPARE(one.StandardDeviation(), 0.0);
    QCOMPARE(store.Summarise(2'000'000, 3'000'000).count, std::uint64_t{0});
    QCOMPARE(store.Summarise(500, 500).count, std::uint64_t{0});
    QCOMPARE(ChannelStore().Summarise(0, 1000).count, std::uint64_t{0});
}

// A query from the earliest to the latest time there is (a whole-run request) must not
// overflow into skipping samples of the first block.
void ChartStoreTest::theWidestRangeHoldsEverySample() {
    ChannelStore store;
    for (int i = 0; i < 200; ++i) store.Append(1'700'000'000'000 + i * 100, float(i));
    constexpr std::int64_t earliest = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t latest = std::numeric_limits<std::int64_t>::max();
    int visited = 0;
    store.ForEach(earliest, latest, [&visited](const chart::Sample&) { ++visited; });
    QCOMPARE(visited, 200);
    const chart::Statistics all = store.Summarise(earliest, latest);
    QCOMPARE(all.count, std::uint64_t{200});
    QCOMPARE(all.min, 0.0f);
    QCOMPARE(all.max, 199.0f);
    QVERIFY(!store.LastBefore(earliest).has_value());
}

int RunChartStoreTests(int argc, char** argv) {
    ChartStoreTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "chartstore_test.moc"
