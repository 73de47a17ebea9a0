#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Storage of one strip-chart channel, its per-column min/max reduction and a cache of those
// column summaries between repaints. No Qt in here.
//
// Samples live in blocks of 64: a block holds its start time (ms since the epoch) and each
// sample's offset from it as 16 bits, plus the block's min, max, sum and sum of squares. The
// min and max form a pyramid, each level eight times coarser than the one below: groups of 16
// samples (with the offset of each group's first sample), blocks, spans of 8 blocks and chunks
// of 64 blocks. A pixel column thus reads at most a few summaries per level and the samples of
// at most two partial groups, and finds where its edge cuts a block from the group offsets and
// one group's sample offsets, whatever the zoom. About 7.5 bytes per sample. When full, the
// store drops its oldest chunk.
namespace chart {

struct Sample {
    std::int64_t timeMs;
    float value;
};

// Minimum, maximum, mean and spread of the samples in a time range.
struct Statistics {
    std::uint64_t count = 0;  // the rest is meaningless when 0
    float min = 0;
    float max = 0;
    double sum = 0;
    double sumOfSquares = 0;

    double Mean() const;
    // Sample standard deviation (divides by count - 1); 0 for fewer than two samples.
    double StandardDeviation() const;
};

// What one pixel column of the chart shows of one channel.
struct ColumnSummary {
    std::uint32_t count = 0;  // samples in the column; the rest is meaningless when 0
    float min = 0;
    float max = 0;
    float first = 0;  // earliest sample of the column
    float last = 0;   // latest sample of the column
    // Readings are missing just before the column's earliest sample (see ChannelStore).
    bool gapBefore = false;
};

class ChannelStore {
public:
    static constexpr int BlockSize = 64;
    static constexpr int BlocksPerChunk = 64;
    static constexpr int GroupSize = 16;
    static constexpr int GroupsPerBlock = BlockSize / GroupSize;
    static constexpr int BlocksPerSpan = 8;
    static constexpr int SpansPerChunk = BlocksPerChunk / BlocksPerSpan;
    static constexpr std::size_t ChunkSamples = std::size_t{BlockSize} * BlocksPerChunk;
    // 256 chunks: a little over 29 hours at 10 samples a second.
    static constexpr std::size_t DefaultMaxChunks = 256;

    explicit ChannelStore(std::size_t maxChunks = DefaultMaxChunks);
    ~ChannelStore();
    ChannelStore(ChannelStore&&) noexcept;
    ChannelStore& operator=(ChannelStore&&) noexcept;

    // Times must not go backwards: an earlier time is stored as the latest time so far.
    // Non-finite values are ignored. A sample that comes more than GapFactor times the interval
    // before it after the previous one (that interval taken as at least MinIntervalMs) is
    // marked as following missing readings: a run of missed refreshes or a pause, not a change
    // of rhythm, which is marked once at most.
    void Append(std::int64_t timeMs, float value);
    static constexpr std::int64_t GapFactor = 4;
    // Nothing is read more often than ten times a second.
    static constexpr std::int64_t MinIntervalMs = 100;
    // A reading was due but none came (a sensor that did not answer): the next sample is marked
    // as following missing readings whatever its interval.
    void MarkGap() { gapNext_ = count_ > 0; }

    std::size_t Count() const { return count_; }
    bool Empty() const { return count_ == 0; }
    // Times of the oldest and newest stored sample; only meaningful when not empty.
    std::int64_t FirstTime() const;
    std::int64_t LastTime() const;

    // Latest sample strictly before timeMs, if any.
    std::optional<Sample> LastBefore(std::int64_t timeMs) const;

    // Splits [startMs, endMs) into `columns` columns at ColumnEdge() and summarises the samples
    // of each. out is resized to columns; columns <= 0 or endMs <= startMs gives all-empty.
    void Reduce(std::int64_t startMs, std::int64_t endMs, int columns,
                std::vector<ColumnSummary>& out) const;

    // Left edge of column k (k = columns gives endMs); a sample at t belongs to column k when
    // ColumnEdge(k) <= t < ColumnEdge(k + 1).
    static std::int64_t ColumnEdge(std::int64_t startMs, std::int64_t endMs, int columns, int k);

    // Statistics of the samples with startMs <= time < endMs, from the block and chunk
    // summaries: the cost depends on the number of chunks, not of samples.
    Statistics Summarise(std::int64_t startMs, std::int64_t endMs) const;

    // Calls visit(sample) for each sample with startMs <= time < endMs, oldest first.
    void ForEach(std::int64_t startMs, std::int64_t endMs,
                 const std::function<void(const Sample&)>& visit) const;

    // Heap bytes held for samples and their summaries, whether filled or not.
    std::size_t AllocatedBytes() const;

    // How many times the oldest samples were dropped; summaries of old columns are stale after.
    std::uint64_t Drops() const { return drops_; }

private:
    // Block summaries sit together, apart from the samples, so that a wide column walks
    // them without pulling every block's samples through the cache. A group's 16 values fill
    // one cache line.
    struct alignas(64) Chunk {
        std::array<std::int64_t, BlocksPerChunk> blockFirstMs;
        std::array<std::int64_t, BlocksPerChunk> blockLastMs;
        std::array<float, BlocksPerChunk> blockMin;
        std::array<float, BlocksPerChunk> blockMax;
        std::array<double, BlocksPerChunk> blockSum;
        std::array<double, BlocksPerChunk> blockSumOfSquares;
        std::array<std::uint8_t, BlocksPerChunk> blockSamples;
        std::array<std::uint64_t, BlocksPerChunk> gapBefore;  // one bit per slot
        // Per group of a block: its first sample's offset, its min and max.
        std::array<std::array<std::uint16_t, GroupsPerBlock>, BlocksPerChunk> groupFirstMs;
        std::array<std::array<float, GroupsPerBlock>, BlocksPerChunk> groupMin;
        std::array<std::array<float, GroupsPerBlock>, BlocksPerChunk> groupMax;
        // Per span of blocks; a span's last time is that of its last block.
        std::array<float, SpansPerChunk> spanMin;
        std::array<float, SpansPerChunk> spanMax;
        std::array<double, SpansPerChunk> spanSum;
        std::array<double, SpansPerChunk> spanSumOfSquares;
        std::array<std::uint32_t, SpansPerChunk> spanSamples;
        float min;
        float max;
        double sum;
        double sumOfSquares;
        std::uint32_t blockCount;
        std::uint32_t sampleCount;
        // Each sample's time as an offset from its block's first time, and its value.
        alignas(64) std::array<std::array<std::uint16_t, BlockSize>, BlocksPerChunk> offsetMs;
        alignas(64) std::array<std::array<float, BlockSize>, BlocksPerChunk> value;
    };
    // A sample position: global block index (from the oldest chunk) and slot in the block.
    struct Pos {
        std::size_t block;
        std::uint32_t slot;
    };
    struct Extent {
        float min;
        float max;
        std::uint64_t count;
        double sum = 0;
        double sumOfSquares = 0;
    };

    std::size_t BlockCount() const;
    const Chunk& ChunkOf(std::size_t block) const { return *chunks_[block / BlocksPerChunk]; }
    static std::size_t InChunk(std::size_t block) { return block % BlocksPerChunk; }
    std::int64_t BlockLastMs(std::size_t block) const {
        return ChunkOf(block).blockLastMs[InChunk(block)];
    }
    Pos LowerBound(std::int64_t timeMs, std::size_t fromBlock) const;
    float ValueAt(Pos pos) const { return ChunkOf(pos.block).value[InChunk(pos.block)][pos.slot]; }
    Pos Before(Pos pos) const;
    // Slot of the first sample of the block at or after offset limit, searching from slot
    // `from` (whose samples before it all come earlier).
    static std::uint32_t Cut(const Chunk& chunk, std::size_t block, std::uint32_t from,
                             std::int64_t limit);
    // Folds the values of slots [from, to) of a block into lo and hi, whole groups from their
    // summaries.
    static void FoldGroups(const Chunk& chunk, std::size_t block, std::uint32_t from,
                           std::uint32_t to, float& lo, float& hi);
    // Adds the samples in [from, to) to extent, sums included (the statistics line's path).
    void Accumulate(Pos from, Pos to, Extent& extent) const;
    void StartBlock(std::int64_t timeMs);

    std::vector<std::unique_ptr<Chunk>> chunks_;
    std::size_t maxChunks_;
    std::size_t count_ = 0;
    std::uint64_t drops_ = 0;
    std::int64_t lastIntervalMs_ = -1;  // between the two newest samples; -1 before two
    bool gapNext_ = false;              // MarkGap since the newest sample
};

// Summaries of one store on a fixed grid of columns (column k covers [k * widthMs,
// (k + 1) * widthMs) since the epoch), kept between repaints. Since times never go back, a
// column that ends at or before the newest sample is final; only the columns after it are
// summarised again, so a repaint costs the same whatever the length of the history.
class ColumnCache {
public:
    // Summaries of grid columns firstColumn .. firstColumn + count - 1, as Reduce would give.
    const std::vector<ColumnSummary>& Get(const ChannelStore& store, std::int64_t widthMs,
                                          std::int64_t firstColumn, int count);

private:
    const ChannelStore* store_ = nullptr;
    std::uint64_t drops_ = 0;
    std::int64_t widthMs_ = 0;
    std::int64_t firstColumn_ = 0;
    std::size_t final_ = 0;  // leading entries of columns_ that no new sample can change
    std::vector<ColumnSummary> columns_;
    std::vector<ColumnSummary> fresh_;
};

}  // namespace chart
