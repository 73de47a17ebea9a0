/*
 * Stores one channel's samples as chunks of spans of blocks of groups, each level keeping a min
 * and max and, from the block up, a sum and sum of squares, so wide windows are read from
 * summaries rather than samples. Append keeps every level current as a sample arrives and recycles
 * the oldest chunk once maxChunks_ are held, counting it in drops_. LowerBound finds a position by
 * time; Reduce walks once across pixel columns, and Accumulate folds a position range for
 * Summarise. ColumnCache keeps columns that can no longer change, so only the newest ones are
 * reduced again.
 */
#include "chartcore/chartstore.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace chart {

namespace {

// Neutral start of every min and max fold: an empty summary holds +Infinity and -Infinity, so its
// first value replaces both.
constexpr float Infinity = std::numeric_limits<float>::infinity();
// Offsets inside a block are uint16 milliseconds, so a block covers at most this many ms after its
// first sample.
constexpr std::int64_t MaxOffsetMs = std::numeric_limits<std::uint16_t>::max();

// timeMs - firstMs as a block offset limit, held to 0 .. MaxOffsetMs + 1: a query time far from
// the block (the earliest time there is, say) must not overflow the subtraction.
std::int64_t OffsetLimit(std::int64_t timeMs, std::int64_t firstMs) {
    if (timeMs <= firstMs) return 0;
    // With timeMs above firstMs the unsigned difference is the exact distance, even where a signed
    // subtraction would overflow.
    const std::uint64_t distance =
        static_cast<std::uint64_t>(timeMs) - static_cast<std::uint64_t>(firstMs);
    return distance > MaxOffsetMs ? MaxOffsetMs + 1 : static_cast<std::int64_t>(distance);
}

// Folds values[begin, end) into lo and hi. Two running pairs each, so that a comparison need
// not wait for the one before: a column's part of a block is up to 64 samples.
void MinMax(const float* values, std::uint32_t begin, std::uint32_t end, float& lo, float& hi) {
    float lo0 = lo;
    float lo1 = lo;
    float hi0 = hi;
    float hi1 = hi;
    std::uint32_t i = begin;
    for (; i + 2 <= end; i += 2) {
        lo0 = std::min(lo0, values[i]);
        hi0 = std::max(hi0, values[i]);
        lo1 = std::min(lo1, values[i + 1]);
        hi1 = std::max(hi1, values[i + 1]);
    }
    // An odd count leaves one sample, which goes to the first pair.
    if (i < end) {
        lo0 = std::min(lo0, values[i]);
        hi0 = std::max(hi0, values[i]);
    }
    lo = std::min(lo0, lo1);
    hi = std::max(hi0, hi1);
}

}  // namespace

// At least one chunk is always kept, so a limit of 0 still stores the newest chunk.
ChannelStore::ChannelStore(std::size_t maxChunks)
    : maxChunks_(std::max<std::size_t>(maxChunks, 1)) {}

ChannelStore::~ChannelStore() = default;
ChannelStore::ChannelStore(ChannelStore&&) noexcept = default;
ChannelStore& ChannelStore::operator=(ChannelStore&&) noexcept = default;

void ChannelStore::Append(std::int64_t timeMs, float value) {
    // NaN and infinite values are dropped before any state changes, so they neither count nor
    // affect gap detection.
    if (!std::isfinite(value)) return;
    bool gap = false;
    if (count_ > 0) {
        // A time before the newest is raised to it: times stay non-decreasing for LowerBound, and
        // offsets stay non-negative.
        timeMs = std::max(timeMs, LastTime());
        const std::int64_t interval = timeMs - LastTime();
        // A gap is an interval longer than GapFactor times the previous one, that one taken as at
        // least MinIntervalMs; a negative lastIntervalMs_ skips the test.
        gap =
            lastIntervalMs_ >= 0 && interval > GapFactor * std::max(lastIntervalMs_, MinIntervalMs);
        lastIntervalMs_ = interval;
        // A pending gapNext_ forces the mark on this sample and is then spent.
        gap = gap || gapNext_;
        gapNext_ = false;
    }

    bool fits = false;
    if (!chunks_.empty()) {
        const Chunk& chunk = *chunks_.back();
        const std::size_t last = chunk.blockCount - 1;
        // A sample joins the newest block only while it has a free slot and its offset still fits
        // in 16 bits; otherwise StartBlock opens a new block at this time, so the offset becomes
        // 0.
        fits = chunk.blockSamples[last] < BlockSize &&
               timeMs - chunk.blockFirstMs[last] <= MaxOffsetMs;
    }
    if (!fits) StartBlock(timeMs);

    Chunk& chunk = *chunks_.back();
    const std::size_t block = chunk.blockCount - 1;
    // The post-increment both counts the sample and yields its slot.
    const std::uint8_t slot = chunk.blockSamples[block]++;
    const auto offset = static_cast<std::uint16_t>(timeMs - chunk.blockFirstMs[block]);
    chunk.offsetMs[block][slot] = offset;
    chunk.value[block][slot] = value;
    const std::size_t group = slot / GroupSize;
    // A group's first sample sets its start offset and resets its min and max, because StartBlock
    // leaves group fields of a reused chunk untouched.
    if (slot % GroupSize == 0) {
        chunk.groupFirstMs[block][group] = offset;
        chunk.groupMin[block][group] = value;
        chunk.groupMax[block][group] = value;
    } else {
        chunk.groupMin[block][group] = std::min(chunk.groupMin[block][group], value);
        chunk.groupMax[block][group] = std::max(chunk.groupMax[block][group], value);
    }
    // One bit per slot; StartBlock cleared the mask, so only marked slots are set.
    if (gap) chunk.gapBefore[block] |= std::uint64_t{1} << slot;
    chunk.blockLastMs[block] = timeMs;
    chunk.blockMin[block] = std::min(chunk.blockMin[block], value);
    chunk.blockMax[block] = std::max(chunk.blockMax[block], value);
    // Sums are kept in double so the variance, sumOfSquares minus sum squared over n, keeps its
    // low bits over long runs.
    const double wide = value;
    chunk.blockSum[block] += wide;
    chunk.blockSumOfSquares[block] += wide * wide;
    const std::size_t span = block / BlocksPerSpan;
    chunk.spanMin[span] = std::min(chunk.spanMin[span], value);
    chunk.spanMax[span] = std::max(chunk.spanMax[span], value);
    chunk.spanSum[span] += wide;
    chunk.spanSumOfSquares[span] += wide * wide;
    ++chunk.spanSamples[span];
    chunk.sum += wide;
    chunk.sumOfSquares += wide * wide;
    chunk.min = std::min(chunk.min, value);
    chunk.max = std::max(chunk.max, value);
    ++chunk.sampleCount;
    ++count_;
}

void ChannelStore::StartBlock(std::int64_t timeMs) {
    // A new chunk is needed for the first block and whenever the newest chunk holds BlocksPerChunk
    // blocks.
    if (chunks_.empty() || chunks_.back()->blockCount == BlocksPerChunk) {
        std::unique_ptr<Chunk> chunk;
        if (chunks_.size() >= maxChunks_) {
            // Recycle the oldest chunk: memory stays flat once the store is full.
            chunk = std::move(chunks_.front());
            chunks_.erase(chunks_.begin());
            // The recycled chunk's samples leave count_, and drops_ grows, which makes ColumnCache
            // discard its columns.
            count_ -= chunk->sampleCount;
            ++drops_;
        } else {
            // The arrays stay uninitialised: chunk-wide fields are reset here, block and span
            // fields when each is started, group fields by their first sample.
            chunk = std::make_unique_for_overwrite<Chunk>();
        }
        chunk->min = Infinity;
        chunk->max = -Infinity;
        chunk->sum = 0;
        chunk->sumOfSquares = 0;
        chunk->blockCount = 0;
        chunk->sampleCount = 0;
        chunks_.push_back(std::move(chunk));
    }
    Chunk& chunk = *chunks_.back();
    const std::size_t block = chunk.blockCount++;
    chunk.blockFirstMs[block] = timeMs;
    chunk.blockLastMs[block] = timeMs;
    chunk.blockMin[block] = Infinity;
    chunk.blockMax[block] = -Infinity;
    chunk.blockSum[block] = 0;
    chunk.blockSumOfSquares[block] = 0;
    chunk.blockSamples[block] = 0;
    chunk.gapBefore[block] = 0;
    // Span summaries reset when the span's first block starts.
    if (block % BlocksPerSpan == 0) {
        const std::size_t span = block / BlocksPerSpan;
        chunk.spanMin[span] = Infinity;
        chunk.spanMax[span] = -Infinity;
        chunk.spanSum[span] = 0;
        chunk.spanSumOfSquares[span] = 0;
        chunk.spanSamples[span] = 0;
    }
}

std::int64_t ChannelStore::FirstTime() const {
    // An empty store answers 0 for both times, itself a valid time; ColumnCache checks Empty
    // before using LastTime.
    return chunks_.empty() ? 0 : chunks_.front()->blockFirstMs[0];
}

std::int64_t ChannelStore::LastTime() const {
    if (chunks_.empty()) return 0;
    const Chunk& chunk = *chunks_.back();
    // Blocks are never empty: Append fills a slot right after StartBlock, so blockCount - 1 is a
    // filled block.
    return chunk.blockLastMs[chunk.blockCount - 1];
}

std::size_t ChannelStore::BlockCount() const {
    if (chunks_.empty()) return 0;
    // Global block index: with 3 chunks and 5 blocks in the newest, the count is 2 *
    // BlocksPerChunk + 5.
    return (chunks_.size() - 1) * BlocksPerChunk + chunks_.back()->blockCount;
}

// First position whose time is >= timeMs. Every block before fromBlock must end before timeMs.
// The search gallops forward from fromBlock because successive column edges lie close together.
ChannelStore::Pos ChannelStore::LowerBound(std::int64_t timeMs, std::size_t fromBlock) const {
    const std::size_t blocks = BlockCount();
    std::size_t lo = fromBlock;
    std::size_t hi = blocks;
    // Probes grow from lo: with the answer at fromBlock + 5, probes hit fromBlock, fromBlock + 2,
    // then fromBlock + 6, leaving [fromBlock + 3, fromBlock + 6] for the binary search.
    for (std::size_t step = 1; lo < hi; step *= 2) {
        const std::size_t probe = std::min(lo + step - 1, hi - 1);
        if (BlockLastMs(probe) >= timeMs) {
            hi = probe;
            break;
        }
        lo = probe + 1;
    }
    // Now the answer lies in [lo, hi], and hi (if a block) ends at or after timeMs.
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (BlockLastMs(mid) < timeMs) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    // Past every block: the end position, one block beyond the last.
    if (lo == blocks) return {blocks, 0};
    const Chunk& chunk = ChunkOf(lo);
    const std::size_t block = InChunk(lo);
    // Within the found block, the first slot whose offset reaches timeMs - blockFirstMs.
    return {lo, Cut(chunk, block, 0, OffsetLimit(timeMs, chunk.blockFirstMs[block]))};
}

std::uint32_t ChannelStore::Cut(const Chunk& chunk, std::size_t block, std::uint32_t from,
                                std::int64_t limit) {
    // A limit at or before the block's start takes no sample of the range, and one beyond every
    // 16-bit offset takes all of them.
    if (limit <= 0) return from;
    const std::uint32_t samples = chunk.blockSamples[block];
    if (limit > MaxOffsetMs) return samples;
    // The last group that starts before the limit holds the cut or ends right at it.
    const auto& groupFirst = chunk.groupFirstMs[block];
    std::uint32_t group = from / GroupSize;
    const std::uint32_t groups = (samples + GroupSize - 1) / GroupSize;
    while (group + 1 < groups && groupFirst[group + 1] < limit) ++group;
    std::uint32_t slot = std::max(from, group * GroupSize);
    const std::uint32_t end = std::min(samples, (group + 1) * GroupSize);
    const auto& offsets = chunk.offsetMs[block];
    while (slot < end && offsets[slot] < limit) ++slot;
    return slot;
}

void ChannelStore::FoldGroups(const Chunk& chunk, std::size_t block, std::uint32_t from,
                              std::uint32_t to, float& lo, float& hi) {
    // Whole groups come from their summaries; only a partial head and tail group are scanned.
    if (from >= to) return;
    const float* values = chunk.value[block].data();
    const std::uint32_t first = from / GroupSize;
    const std::uint32_t last = (to - 1) / GroupSize;
    // A range inside one group is scanned directly.
    if (first == last) {
        MinMax(values, from, to, lo, hi);
        return;
    }
    const auto& groupMin = chunk.groupMin[block];
    const auto& groupMax = chunk.groupMax[block];
    std::uint32_t group = first;
    if (from % GroupSize != 0) {
        MinMax(values, from, (first + 1) * GroupSize, lo, hi);
        ++group;
    }
    for (; group < last; ++group) {
        lo = std::min(lo, groupMin[group]);
        hi = std::max(hi, groupMax[group]);
    }
    // The last group is whole when the range reaches its end or the block's newest sample.
    if (to == std::min<std::uint32_t>((last + 1) * GroupSize, chunk.blockSamples[block])) {
        lo = std::min(lo, groupMin[last]);
        hi = std::max(hi, groupMax[last]);
    } else {
        MinMax(values, last * GroupSize, to, lo, hi);
    }
}

// The position just before pos; pos must not be the very first position.
ChannelStore::Pos ChannelStore::Before(Pos pos) const {
    if (pos.slot > 0) return {pos.block, pos.slot - 1};
    const std::size_t block = pos.block - 1;
    // The last filled slot of the previous block.
    return {block, ChunkOf(block).blockSamples[InChunk(block)] - 1u};
}

// Folds the samples from position from up to, not including, position to into extent, reading
// whole chunks, spans and blocks from their summaries and scanning only partial blocks.
void ChannelStore::Accumulate(Pos from, Pos to, Extent& extent) const {
    auto scan = [this, &extent](std::size_t block, std::uint32_t begin, std::uint32_t end) {
        const auto& values = ChunkOf(block).value[InChunk(block)];
        float lo = extent.min;
        float hi = extent.max;
        double sum = 0;
        double squares = 0;
        for (std::uint32_t i = begin; i < end; ++i) {
            lo = std::min(lo, values[i]);
            hi = std::max(hi, values[i]);
            const double wide = values[i];
            sum += wide;
            squares += wide * wide;
        }
        extent.min = lo;
        extent.max = hi;
        extent.count += end - begin;
        extent.sum += sum;
        extent.sumOfSquares += squares;
    };
    auto whole = [&extent](float lo, float hi, std::uint32_t count, double sum, double squares) {
        extent.min = std::min(extent.min, lo);
        extent.max = std::max(extent.max, hi);
        extent.count += count;
        extent.sum += sum;
        extent.sumOfSquares += squares;
    };

    if (from.block == to.block) {
        // Both ends in one block: a single scan.
        scan(from.block, from.slot, to.slot);
        return;
    }
    std::size_t index = from.block;
    // A partial first block is scanned to its end before whole units can be used.
    if (from.slot > 0) {
        scan(index, from.slot, ChunkOf(index).blockSamples[InChunk(index)]);
        ++index;
    }
    while (index < to.block) {
        const Chunk& chunk = ChunkOf(index);
        // A chunk summary is used only when the range covers all BlocksPerChunk of its blocks;
        // to.block never exceeds BlockCount, so this also proves the chunk full.
        if (InChunk(index) == 0 && index + BlocksPerChunk <= to.block) {
            whole(chunk.min, chunk.max, chunk.sampleCount, chunk.sum, chunk.sumOfSquares);
            index += BlocksPerChunk;
            continue;
        }
        if (InChunk(index) % BlocksPerSpan == 0 && index + BlocksPerSpan <= to.block) {
            const std::size_t span = InChunk(index) / BlocksPerSpan;
            whole(chunk.spanMin[span], chunk.spanMax[span], chunk.spanSamples[span],
                  chunk.spanSum[span], chunk.spanSumOfSquares[span]);
            index += BlocksPerSpan;
            continue;
        }
        // Whole blocks up to the end of this span or of the range.
        const std::size_t first = InChunk(index);
        // Whole blocks stop at the next span boundary, where the span summary may take over, or at
        // to.block.
        const std::size_t stop = std::min<std::size_t>((first / BlocksPerSpan + 1) * BlocksPerSpan,
                                                       first + (to.block - index));
        float lo = extent.min;
        float hi = extent.max;
        std::uint32_t count = 0;
        double sum = 0;
        double squares = 0;
        for (std::size_t b = first; b < stop; ++b) {
            lo = std::min(lo, chunk.blockMin[b]);
            hi = std::max(hi, chunk.blockMax[b]);
            count += chunk.blockSamples[b];
            sum += chunk.blockSum[b];
            squares += chunk.blockSumOfSquares[b];
        }
        whole(lo, hi, count, sum, squares);
        index += stop - first;
    }
    // The samples of to.block before to.slot.
    if (to.slot > 0) scan(to.block, 0, to.slot);
}

std::int64_t ChannelStore::ColumnEdge(std::int64_t startMs, std::int64_t endMs, int columns,
                                      int k) {
    // Truncating split of the window: 0 to 1000 ms over 3 columns gives edges 333, 666 and 1000.
    return startMs + (endMs - startMs) * k / columns;
}

// One walk from the window's start: each column takes whole chunks, spans and blocks that end
// before its right edge from their summaries, then the part of the block that the edge cuts,
// whole groups from theirs. Successive edges lie close together, so walking is cheaper than
// searching for each edge.
void ChannelStore::Reduce(std::int64_t startMs, std::int64_t endMs, int columns,
                          std::vector<ColumnSummary>& out) const {
    // Columns are reset first, so those without samples keep a count of 0.
    out.assign(static_cast<std::size_t>(std::max(columns, 0)), ColumnSummary{});
    if (columns <= 0 || endMs <= startMs || count_ == 0) return;

    const std::size_t blocks = BlockCount();
    Pos pos = LowerBound(startMs, 0);
    // The walk ends once samples run out; later columns stay empty.
    for (int column = 0; column < columns && pos.block < blocks; ++column) {
        // The edge is exclusive: a sample at exactly the edge belongs to the next column.
        const std::int64_t edge = ColumnEdge(startMs, endMs, columns, column + 1);
        const Pos from = pos;
        float lo = Infinity;
        float hi = -Infinity;
        std::uint32_t count = 0;
        while (pos.block < blocks) {
            const Chunk& chunk = ChunkOf(pos.block);
            std::size_t block = InChunk(pos.block);
            if (pos.slot == 0) {
                // A chunk counts whole only when full and its last block ends before the edge.
                if (block == 0 && chunk.blockCount == BlocksPerChunk &&
                    chunk.blockLastMs[BlocksPerChunk - 1] < edge) {
                    lo = std::min(lo, chunk.min);
                    hi = std::max(hi, chunk.max);
                    count += chunk.sampleCount;
                    pos.block += BlocksPerChunk;
                    continue;
                }
                const std::size_t first = block;
                while (block < chunk.blockCount) {
                    if (block % BlocksPerSpan == 0 && block + BlocksPerSpan <= chunk.blockCount &&
                        chunk.blockLastMs[block + BlocksPerSpan - 1] < edge) {
                        const std::size_t span = block / BlocksPerSpan;
                        lo = std::min(lo, chunk.spanMin[span]);
                        hi = std::max(hi, chunk.spanMax[span]);
                        count += chunk.spanSamples[span];
                        block += BlocksPerSpan;
                        continue;
                    }
                    // A block reaching the edge is cut sample by sample below.
                    if (chunk.blockLastMs[block] >= edge) break;
                    lo = std::min(lo, chunk.blockMin[block]);
                    hi = std::max(hi, chunk.blockMax[block]);
                    count += chunk.blockSamples[block];
                    ++block;
                }
                pos.block += block - first;
                // This chunk is used up; the walk goes on in the next one.
                if (block == chunk.blockCount) continue;
            }
            // The samples of this block before the edge.
            const std::uint32_t slot =
                Cut(chunk, block, pos.slot, OffsetLimit(edge, chunk.blockFirstMs[block]));
            FoldGroups(chunk, block, pos.slot, slot, lo, hi);
            count += slot - pos.slot;
            // The edge falls inside this block, so the next column resumes at this slot.
            if (slot < chunk.blockSamples[block]) {
                pos.slot = slot;
                break;
            }
            pos = {pos.block + 1, 0};
        }
        if (count > 0) {
            ColumnSummary& summary = out[static_cast<std::size_t>(column)];
            summary.count = count;
            summary.min = lo;
            summary.max = hi;
            // A positive count means pos moved past from, so Before(pos) is this column's last
            // sample.
            summary.first = ValueAt(from);
            summary.last = ValueAt(Before(pos));
            // The column shows a gap when its first sample was marked with one.
            summary.gapBefore =
                ((ChunkOf(from.block).gapBefore[InChunk(from.block)] >> from.slot) & 1) != 0;
        }
    }
}

std::optional<Sample> ChannelStore::LastBefore(std::int64_t timeMs) const {
    const Pos pos = LowerBound(timeMs, 0);
    // Nothing lies before timeMs, which includes an empty store, where LowerBound returns position
    // 0.
    if (pos.block == 0 && pos.slot == 0) return std::nullopt;
    const Pos last = Before(pos);
    const Chunk& chunk = ChunkOf(last.block);
    const std::size_t block = InChunk(last.block);
    return Sample{chunk.blockFirstMs[block] + chunk.offsetMs[block][last.slot],
                  chunk.value[block][last.slot]};
}

Statistics ChannelStore::Summarise(std::int64_t startMs, std::int64_t endMs) const {
    Statistics stats;
    if (endMs <= startMs || count_ == 0) return stats;
    const Pos from = LowerBound(startMs, 0);
    // Blocks before from.block end before startMs, at most endMs, which meets LowerBound's
    // precondition and skips them.
    const Pos to = LowerBound(endMs, from.block);
    Extent extent{Infinity, -Infinity, 0};
    Accumulate(from, to, extent);
    if (extent.count == 0) return stats;
    stats.count = extent.count;
    stats.min = extent.min;
    stats.max = extent.max;
    stats.sum = extent.sum;
    stats.sumOfSquares = extent.sumOfSquares;
    return stats;
}

void ChannelStore::ForEach(std::int64_t startMs, std::int64_t endMs,
                           const std::function<void(const Sample&)>& visit) const {
    // Samples are visited in time order from the first at or after startMs, stopping at the first
    // at or after endMs.
    if (endMs <= startMs || count_ == 0) return;
    const std::size_t blocks = BlockCount();
    for (Pos pos = LowerBound(startMs, 0); pos.block < blocks; ++pos.block, pos.slot = 0) {
        const Chunk& chunk = ChunkOf(pos.block);
        const std::size_t block = InChunk(pos.block);
        for (; pos.slot < chunk.blockSamples[block]; ++pos.slot) {
            const std::int64_t time = chunk.blockFirstMs[block] + chunk.offsetMs[block][pos.slot];
            if (time >= endMs) return;
            visit({time, chunk.value[block][pos.slot]});
        }
    }
}

// An empty window gives a mean of 0.
double Statistics::Mean() const { return count == 0 ? 0 : sum / static_cast<double>(count); }

double Statistics::StandardDeviation() const {
    // Sample deviation with n - 1, 0 below two samples: values 1, 2, 3 give sum 6, squares 14,
    // variance (14 - 12) / 2 = 1, deviation 1.
    if (count < 2) return 0;
    const double n = static_cast<double>(count);
    // Rounding can leave a tiny negative for a flat trace.
    const double variance = std::max(0.0, (sumOfSquares - sum * sum / n) / (n - 1));
    return std::sqrt(variance);
}

std::size_t ChannelStore::AllocatedBytes() const {
    // Counts the pointer vector's capacity and each held chunk; memory stays flat once recycling
    // starts.
    return chunks_.capacity() * sizeof(chunks_[0]) + chunks_.size() * sizeof(Chunk);
}

const std::vector<ColumnSummary>& ColumnCache::Get(const ChannelStore& store, std::int64_t widthMs,
                                                   std::int64_t firstColumn, int count) {
    const auto wanted = static_cast<std::size_t>(std::max(count, 0));
    // Columns lie on multiples of widthMs, column c covering [c * widthMs, (c + 1) * widthMs);
    // they can be reused only for the same store with no chunk dropped, the same width and a
    // window that did not move back.
    const bool reusable = store_ == &store && drops_ == store.Drops() && widthMs_ == widthMs &&
                          firstColumn >= firstColumn_;
    if (reusable) {
        // Slide the window: columns that scrolled out go, final ones that stay are kept.
        const auto shift = static_cast<std::size_t>(
            std::min<std::int64_t>(firstColumn - firstColumn_, std::int64_t{1} << 40));
        if (shift >= columns_.size()) {
            columns_.clear();
            final_ = 0;
        } else {
            columns_.erase(columns_.begin(), columns_.begin() + static_cast<std::ptrdiff_t>(shift));
            // The count of final columns moves with the window.
            final_ = final_ > shift ? final_ - shift : 0;
        }
    } else {
        columns_.clear();
        final_ = 0;
    }
    store_ = &store;
    drops_ = store.Drops();
    widthMs_ = widthMs;
    firstColumn_ = firstColumn;

    final_ = std::min(final_, wanted);
    // Columns not yet final are dropped and reduced afresh: with firstColumn 100, count 10 and 7
    // final, columns 107 to 109 are reduced over 107 * widthMs to 110 * widthMs.
    columns_.resize(final_);
    const std::int64_t from = firstColumn + static_cast<std::int64_t>(final_);
    const std::int64_t to = firstColumn + count;
    if (from < to) {
        store.Reduce(from * widthMs, to * widthMs, static_cast<int>(to - from), fresh_);
        columns_.insert(columns_.end(), fresh_.begin(), fresh_.end());
    }
    // Columns ending at or before the newest sample can no longer change.
    const std::int64_t newest =
        store.Empty() ? std::numeric_limits<std::int64_t>::min() : store.LastTime();
    // A column is final once its end is at or before the newest time, because Append never stores
    // a time before that: with widthMs 1000 and the newest at 5200, columns ending at 4000 and
    // 5000 are final, the one ending at 6000 is not.
    while (final_ < columns_.size() &&
           (firstColumn + static_cast<std::int64_t>(final_) + 1) * widthMs <= newest) {
        ++final_;
    }
    return columns_;
}

}  // namespace chart
