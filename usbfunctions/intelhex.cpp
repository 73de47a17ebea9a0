/*
 * Reads, flattens and writes Intel HEX. ParseIntelHex walks the text line by line, decodes and
 * checksums each record, keeps the current base address from type 02 and 04 records, and stores
 * each data record as a run keyed by its absolute start, while a start-to-end map rejects
 * overlaps. After the end-of-file record the runs, already sorted by the map, are joined where
 * they touch into chunks. FlattenHexImage lays chunks into a 0xFF-filled buffer from address 0,
 * and EncodeIntelHex writes such a buffer back as records, adding a 04 record at each 64 KiB
 * boundary.
 */
#include "usbfunctions/intelhex.h"

#include <algorithm>
#include <map>

namespace usbfn {

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::string LineError(std::size_t line, const std::string& what) {
    return "line " + std::to_string(line) + ": " + what;
}

// Splits one record (without ':' and line end) into bytes; false on odd length or non-hex.
bool DecodeRecordBytes(std::string_view hex, std::vector<uint8_t>& bytes, std::string& what) {
    // Example: "0A" decodes to the single byte 10; "0A1" fails before any digit is read.
    if (hex.size() % 2 != 0) {
        what = "odd number of hex digits";
        return false;
    }
    bytes.clear();
    bytes.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int hi = HexDigit(hex[i]);
        const int lo = HexDigit(hex[i + 1]);
        if (hi < 0 || lo < 0) {
            what = "character that is not a hex digit";
            return false;
        }
        bytes.push_back(static_cast<uint8_t>(hi * 16 + lo));
    }
    return true;
}

}  // namespace

HexParseResult ParseIntelHex(std::string_view text) {
    HexParseResult result;
    // Byte runs keyed by start address; merged into chunks at the end.
    std::map<uint32_t, std::vector<uint8_t>> runs;
    // start -> end (exclusive) of every data record; 64-bit, since a record may end at 4 GiB
    std::map<uint32_t, uint64_t> taken;
    uint32_t base = 0;
    bool sawEnd = false;
    std::size_t lineNo = 0;
    std::size_t pos = 0;
    std::vector<uint8_t> bytes;

    // Every failure clears the chunks and returns a copy of result with ok false and the current
    // line number.
    auto fail = [&](const std::string& what) {
        result.ok = false;
        result.error = LineError(lineNo, what);
        result.image.chunks.clear();
        return result;
    };

    while (pos < text.size()) {
        // Counted before blank lines are skipped, so error line numbers match the text's own
        // lines.
        ++lineNo;
        std::size_t end = text.find('\n', pos);
        const bool lastLine = end == std::string_view::npos;
        if (lastLine) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        // The last line may lack '\n'; pos then jumps to the end so the loop stops.
        pos = lastLine ? text.size() : end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) continue;
        // Blank lines after the end-of-file record were skipped above; anything else fails here.
        if (sawEnd) return fail("data after the end-of-file record");
        if (line.front() != ':') return fail("record does not start with ':'");

        std::string what;
        if (!DecodeRecordBytes(line.substr(1), bytes, what)) return fail(what);
        // The smallest record is count, two offset bytes, type and checksum: 5 bytes.
        if (bytes.size() < 5) return fail("record too short");
        const std::size_t count = bytes[0];
        // Example: count 0x10 needs 21 bytes, 16 of data plus 5.
        if (bytes.size() != count + 5) return fail("record length does not match its count");
        uint8_t sum = 0;
        // Every byte, checksum included, must add to 0 modulo 256.
        for (uint8_t b : bytes) sum = static_cast<uint8_t>(sum + b);
        if (sum != 0) return fail("bad checksum");

        const uint32_t offset = static_cast<uint32_t>(bytes[1]) << 8 | bytes[2];
        const uint8_t type = bytes[3];
        const uint8_t* data = bytes.data() + 4;
        switch (type) {
            case 0x00: {
                // A data record with no bytes is accepted and stores nothing.
                if (count == 0) break;
                // Fits in 32 bits: the largest base, 0xFFFF0000 from a linear record, plus an
                // offset of at most 0xFFFF is 0xFFFFFFFF.
                const uint32_t start = base + offset;
                // Example: 16 bytes from 0xFFFFFFF0 end exactly at 4 GiB and pass; 17 do not.
                if (static_cast<uint64_t>(start) + count > 0x100000000ull) {
                    return fail("data beyond the 4 GiB address space");
                }
                const uint64_t stop = uint64_t{start} + count;
                // Overlap with the nearest records on either side.
                auto next = taken.lower_bound(start);
                // taken never holds overlapping ranges, so only the first record at or after start
                // and the one just before it can collide.
                if (next != taken.end() && next->first < stop) {
                    return fail("address given data twice");
                }
                if (next != taken.begin() && std::prev(next)->second > start) {
                    return fail("address given data twice");
                }
                taken.emplace(start, stop);
                runs.emplace(start, std::vector<uint8_t>(data, data + count));
                break;
            }
            case 0x01:
                if (count != 0) return fail("end-of-file record with data");
                sawEnd = true;
                break;
            case 0x02:
                if (count != 2) return fail("segment address record needs 2 bytes");
                // Segment base is the value times 16, e.g. 0x1000 gives 0x10000.
                base = (static_cast<uint32_t>(data[0]) << 8 | data[1]) << 4;
                break;
            case 0x04:
                if (count != 2) return fail("linear address record needs 2 bytes");
                // Linear base supplies the upper 16 bits, e.g. 0x0001 gives 0x10000.
                base = (static_cast<uint32_t>(data[0]) << 8 | data[1]) << 16;
                break;
            case 0x03:
            case 0x05:
                // Start addresses are only length-checked; their value is discarded.
                if (count != 4) return fail("start address record needs 4 bytes");
                break;
            default:
                return fail("unknown record type " + std::to_string(type));
        }
    }
    if (!sawEnd) {
        lineNo = lineNo == 0 ? 1 : lineNo;
        return fail("no end-of-file record");
    }

    for (auto& [start, run] : runs) {
        auto& chunks = result.image.chunks;
        // Runs arrive in ascending order without overlap, so each either continues the last chunk
        // exactly or starts a new one; e.g. 16 bytes at 0 and a run at 16 join into one chunk.
        if (!chunks.empty() &&
            chunks.back().address + chunks.back().bytes.size() == static_cast<uint64_t>(start)) {
            chunks.back().bytes.insert(chunks.back().bytes.end(), run.begin(), run.end());
        } else {
            chunks.push_back({start, std::move(run)});
        }
    }
    result.ok = true;
    return result;
}

bool FlattenHexImage(const HexImage& image, std::size_t maxSize, std::vector<uint8_t>& out) {
    out.clear();
    if (image.chunks.empty()) return true;
    // Chunks are ascending, so the last one's end is the span from address 0.
    const auto& last = image.chunks.back();
    const uint64_t span = static_cast<uint64_t>(last.address) + last.bytes.size();
    // The span counts from 0: a single byte at 0x1000 needs maxSize of at least 0x1001.
    if (span > maxSize) return false;
    out.assign(static_cast<std::size_t>(span), 0xFF);
    for (const auto& chunk : image.chunks) {
        std::copy(chunk.bytes.begin(), chunk.bytes.end(), out.begin() + chunk.address);
    }
    return true;
}

namespace {

void AppendRecord(std::string& out, uint8_t type, uint16_t offset, const uint8_t* data,
                  std::size_t count) {
    static const char digits[] = "0123456789ABCDEF";
    auto put = [&](uint8_t b) {
        out += digits[b >> 4];
        out += digits[b & 15];
    };
    // The checksum starts from the header bytes, count, both offset bytes and type.
    uint8_t sum = static_cast<uint8_t>(count + (offset >> 8) + (offset & 0xFF) + type);
    out += ':';
    put(static_cast<uint8_t>(count));
    put(static_cast<uint8_t>(offset >> 8));
    put(static_cast<uint8_t>(offset & 0xFF));
    put(type);
    for (std::size_t i = 0; i < count; ++i) {
        put(data[i]);
        sum = static_cast<uint8_t>(sum + data[i]);
    }
    // Negating makes the record add to 0 modulo 256; the end-of-file record's header sums to 1,
    // giving ":00000001FF".
    put(static_cast<uint8_t>(-sum));
    out += '\n';
}

}  // namespace

std::string EncodeIntelHex(const std::vector<uint8_t>& bytes, std::size_t recordSize) {
    // 0 becomes 1 and anything above 255 becomes 255, since the count field is one byte.
    recordSize = std::clamp<std::size_t>(recordSize, 1, 255);
    std::string out;
    uint32_t upper = 0;
    for (std::size_t at = 0; at < bytes.size();) {
        const uint32_t address = static_cast<uint32_t>(at);
        // upper starts at 0, so images under 64 KiB get no 04 record; reaching 0x10000 emits one
        // holding 0x0001.
        if (address >> 16 != upper) {
            upper = address >> 16;
            const uint8_t ext[2] = {static_cast<uint8_t>(upper >> 8),
                                    static_cast<uint8_t>(upper & 0xFF)};
            AppendRecord(out, 0x04, 0, ext, 2);
        }
        // A record never crosses a 64 KiB boundary.
        const std::size_t room = 0x10000 - (address & 0xFFFF);
        const std::size_t count = std::min({recordSize, bytes.size() - at, room});
        AppendRecord(out, 0x00, static_cast<uint16_t>(address & 0xFFFF), bytes.data() + at, count);
        at += count;
    }
    AppendRecord(out, 0x01, 0, nullptr, 0);
    return out;
}

}  // namespace usbfn
