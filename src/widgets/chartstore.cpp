/*
 * Stores one channel's timestamped float samples in fixed-size blocks grouped into chunks, each
 * block and chunk keeping its own min, max and count, so that a time range can be summarised per
 * pixel column without visiting every sample. Append extends the newest block or asks StartBlock
 * for a new one, and StartBlock recycles the oldest chunk once maxChunks_ are held. LowerBound
 * turns a time into a block index and slot. Reduce walks the columns left to right, each column's
 * end becoming the next one's start, and Accumulate uses whole blocks or whole chunks where it
 * can. Sample times never decrease, and both binary searches rely on that.
 */
#include "widgets/chartstore.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace chart {

namespace {

constexpr float Infinity = std::numeric_limits<float>::infinity();
// Offsets are stored in 16 bits, so a block can reach at most this far past its base time; a later
// sample starts a new block.
constexpr std::int64_t MaxOffsetMs = std::numeric_limits<std::uint16_t>::max();

}  // namespace

ChannelStore::ChannelStore(std::size_t maxChunks)
    : maxChunks_(std::max<std::size_t>(maxChunks, 1)) {}

ChannelStore::~ChannelStore() = default;
ChannelStore::ChannelStore(ChannelStore&&) noexcept = default;
ChannelStore& ChannelStore::operator=(ChannelStore&&) noexcept = default;

void ChannelStore::Append(std::int64_t timeMs, float value) {
    // NaN and infinities are dropped, so no min or max ever holds one.
    if (!std::isfinite(value)) return;
    // A time earlier than the last sample is raised to it, which keeps times non-decreasing for
    // LowerBound; equal times are kept.
    if (count_ > 0) timeMs = std::max(timeMs, LastTime());

    Block* block = nullptr;
    if (!chunks_.empty()) {
        Chunk& chunk = *chunks_.back();
        Block& last = chunk.blocks[chunk.blockCount - 1];
        // The last block is reused only while it has room and the offset fits: with base 1000 and
        // time 70000 the offset is 69000, above 65535, so a new block starts.
        if (last.count < BlockSize && timeMs - last.baseMs <= MaxOffsetMs) block = &last;
    }
    if (block == nullptr) block = &StartBlock(timeMs);

    block->offsetMs[block->count] = static_cast<std::uint16_t>(timeMs - block->baseMs);
    block->value[block->count] = value;
    ++block->count;
    block->min = std::min(block->min, value);
    block->max = std::max(block->max, value);

    // The back chunk is looked up again here because StartBlock may have pushed a new one.
    Chunk& chunk = *chunks_.back();
    chunk.min = std::min(chunk.min, value);
    chunk.max = std::max(chunk.max, value);
    ++chunk.sampleCount;
    ++count_;
}

ChannelStore::Block& ChannelStore::StartBlock(std::int64_t timeMs) {
    // Chunks are added only when the back one is full, so every chunk but the last holds
    // BlocksPerChunk blocks; BlockCount and Accumulate depend on this.
    if (chunks_.empty() || chunks_.back()->blockCount == BlocksPerChunk) {
        std::unique_ptr<Chunk> chunk;
        if (chunks_.size() >= maxChunks_) {
            // Recycle the oldest chunk: memory stays flat once the store is full.
            chunk = std::move(chunks_.front());
            chunks_.erase(chunks_.begin());
            // Recycling drops the oldest samples and shifts every block index down by
            // BlocksPerChunk, so a Pos is valid only until the next Append.
            count_ -= chunk->sampleCount;
        } else {
            chunk = std::make_unique_for_overwrite<Chunk>();
        }
        // A recycled or uninitialised chunk has stale fields, so each header is reset here; only
        // blocks below blockCount and slots below count are ever read.
        chunk->min = Infinity;
        chunk->max = -Infinity;
        chunk->blockCount = 0;
        chunk->sampleCount = 0;
        chunks_.push_back(std::move(chunk));
    }
    Chunk& chunk = *chunks_.back();
    Block& block = chunk.blocks[chunk.blockCount++];
    block.baseMs = timeMs;
    block.min = Infinity;
    block.max = -Infinity;
    block.count = 0;
    return block;
}

std::int64_t ChannelStore::FirstTime() const {
    // A block's base is the time of the sample that started it, so the first sample sits at offset
    // 0.
    return chunks_.empty() ? 0 : chunks_.front()->blocks[0].baseMs;
}

std::int64_t ChannelStore::LastTime() const {
    if (chunks_.empty()) return 0;
    const Chunk& chunk = *chunks_.back();
    return BlockLastTime(chunk.blocks[chunk.blockCount - 1]);
}

std::size_t ChannelStore::BlockCount() const {
    if (chunks_.empty()) return 0;
    return (chunks_.size() - 1) * BlocksPerChunk + chunks_.back()->blockCount;
}

// First position whose time is >= timeMs. Every block before fromBlock must end before timeMs.
// The search gallops forward from fromBlock because successive column edges lie close together.
ChannelStore::Pos ChannelStore::LowerBound(std::int64_t timeMs, std::size_t fromBlock) const {
    const std::size_t blocks = BlockCount();
    std::size_t lo = fromBlock;
    std::size_t hi = blocks;
    // Probes fromBlock, then fromBlock+2, +6, +14 and so on, stopping at the first block that ends
    // at or after timeMs.
    for (std::size_t step = 1; lo < hi; step *= 2) {
        const std::size_t probe = std::min(lo + step - 1, hi - 1);
        if (BlockLastTime(BlockAt(probe)) >= timeMs) {
            hi = probe;
            break;
        }
        lo = probe + 1;
    }
    // Now the answer lies in [lo, hi], and hi (if a block) ends at or after timeMs.
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (BlockLastTime(BlockAt(mid)) < timeMs) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    // Past every block: the end position, which no sample occupies.
    if (lo == blocks) return {blocks, 0};
    const Block& block = BlockAt(lo);
    if (timeMs <= block.baseMs) return {lo, 0};
    // The offset fits in 16 bits because this block ends at or after timeMs.
    const auto offset = static_cast<std::uint16_t>(timeMs - block.baseMs);
    const auto begin = block.offsetMs.begin();
    return {lo, static_cast<std::uint32_t>(std::lower_bound(begin, begin + block.count, offset) -
                                           begin)};
}

// Value of the sample just before pos; pos must not be the very first position.
float ChannelStore::ValueBefore(Pos pos) const {
    if (pos.slot > 0) return BlockAt(pos.block).value[pos.slot - 1];
    const Block& block = BlockAt(pos.block - 1);
    return block.value[block.count - 1];
}

void ChannelStore::Accumulate(Pos from, Pos to, Extent& extent) const {
    auto scan = [&extent](const Block& block, std::uint32_t begin, std::uint32_t end) {
        float lo = extent.min;
        float hi = extent.max;
        for (std::uint32_t i = begin; i < end; ++i) {
            lo = std::min(lo, block.value[i]);
            hi = std::max(hi, block.value[i]);
        }
        extent.min = lo;
        extent.max = hi;
        extent.count += end - begin;
    };
    auto whole = [&extent](float lo, float hi, std::uint32_t count) {
        extent.min = std::min(extent.min, lo);
        extent.max = std::max(extent.max, hi);
        extent.count += count;
    };

    if (from.block == to.block) {
        scan(BlockAt(from.block), from.slot, to.slot);
        return;
    }
    std::size_t index = from.block;
    if (from.slot > 0) {
        const Block& block = BlockAt(index);
        scan(block, from.slot, block.count);
        ++index;
    }
    while (index < to.block) {
        // A chunk-aligned run of BlocksPerChunk blocks lying wholly before to.block is a full
        // chunk, so its stored min, max and count stand in for all its blocks.
        if (index % BlocksPerChunk == 0 && index + BlocksPerChunk <= to.block) {
            const Chunk& chunk = *chunks_[index / BlocksPerChunk];
            whole(chunk.min, chunk.max, chunk.sampleCount);
            index += BlocksPerChunk;
        } else {
            const Block& block = BlockAt(index);
            whole(block.min, block.max, block.count);
            ++index;
        }
    }
    // A slot of 0 means to.block itself contributes nothing.
    if (to.slot > 0) scan(BlockAt(to.block), 0, to.slot);
}

std::int64_t ChannelStore::ColumnEdge(std::int64_t startMs, std::int64_t endMs, int columns,
                                      int k) {
    // Integer edges: start 0, end 1000 and 3 columns give edges 333, 666 and 1000.
    return startMs + (endMs - startMs) * k / columns;
}

void ChannelStore::Reduce(std::int64_t startMs, std::int64_t endMs, int columns,
                          std::vector<ColumnSummary>& out) const {
    out.assign(static_cast<std::size_t>(std::max(columns, 0)), ColumnSummary{});
    // When there is nothing to reduce, out keeps one default summary per column.
    if (columns <= 0 || endMs <= startMs || count_ == 0) return;

    const std::size_t blocks = BlockCount();
    Pos from = LowerBound(startMs, 0);
    for (int column = 0; column < columns && from.block < blocks; ++column) {
        const Pos to = LowerBound(ColumnEdge(startMs, endMs, columns, column + 1), from.block);
        // An empty column keeps its default summary, which has a count of 0.
        if (to.block != from.block || to.slot != from.slot) {
            Extent extent{Infinity, -Infinity, 0};
            Accumulate(from, to, extent);
            ColumnSummary& summary = out[static_cast<std::size_t>(column)];
            summary.count = extent.count;
            summary.min = extent.min;
            summary.max = extent.max;
            summary.first = BlockAt(from.block).value[from.slot];
            summary.last = ValueBefore(to);
        }
        from = to;
    }
}

std::optional<Sample> ChannelStore::LastBefore(std::int64_t timeMs) const {
    const Pos pos = LowerBound(timeMs, 0);
    // No sample lies before timeMs.
    if (pos.block == 0 && pos.slot == 0) return std::nullopt;
    const Block& block = pos.slot > 0 ? BlockAt(pos.block) : BlockAt(pos.block - 1);
    const std::uint32_t slot = pos.slot > 0 ? pos.slot - 1 : block.count - 1;
    return Sample{block.baseMs + block.offsetMs[slot], block.value[slot]};
}

std::size_t ChannelStore::AllocatedBytes() const {
    return chunks_.capacity() * sizeof(chunks_[0]) + chunks_.size() * sizeof(Chunk);
}

}  // namespace chart
