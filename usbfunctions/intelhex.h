#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace usbfn {

// Intel HEX, the text format of the board's firmware images. Pure functions with no I/O, so
// that they can be fed any bytes.

struct HexImage {
    // Data bytes by absolute address, ascending; each chunk holds contiguous bytes.
    struct Chunk {
        uint32_t address = 0;
        std::vector<uint8_t> bytes;
    };
    std::vector<Chunk> chunks;
};

struct HexParseResult {
    bool ok = false;
    std::string error;  // one line, with the line number, when !ok
    HexImage image;
};

// Parses Intel HEX text: records 00 (data), 01 (end of file), 02 and 04 (segment and linear
// base addresses), 03 and 05 (start addresses, ignored). Every record's checksum must match,
// the text must end with an end-of-file record (only blank lines may follow), lines end in
// LF or CR LF, and no address may be given data twice. Blank lines are skipped.
HexParseResult ParseIntelHex(std::string_view text);

// The bytes from address 0 up to the highest address with data, gaps filled with 0xFF.
// Fails (returns false) when that span is longer than maxSize.
bool FlattenHexImage(const HexImage& image, std::size_t maxSize, std::vector<uint8_t>& out);

// Encodes bytes loaded at address 0 as data records of `recordSize` bytes (1..255), followed
// by the end-of-file record; upper-case hex digits, LF line ends. Images above 64 KiB get
// extended linear address records.
std::string EncodeIntelHex(const std::vector<uint8_t>& bytes, std::size_t recordSize = 16);

}  // namespace usbfn
