// The firmware file's Intel HEX reader, fed any bytes. Besides crashes and sanitizer reports,
// an accepted text is checked record by record, and its image must survive flattening,
// encoding and parsing again unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "usbfunctions/intelhex.h"

namespace {

// Aborts, so that the fuzzer keeps the input that broke a rule as a crash.
[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "intelhex: %s\n", what);
    std::abort();
}

// Value of one hex digit in either case, -1 for anything else: '7' gives 7, 'c' and 'C' give 12.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// For an accepted text: every non-blank line is a record whose bytes sum to 0; the data
// records together hold `dataBytes` bytes.
void CheckRecords(std::string_view text, std::size_t& dataBytes) {
    dataBytes = 0;
    std::size_t pos = 0;
    bool sawEnd = false;
    // A last line without '\n' is still checked, because end falls back to the text's size; pos
    // then passes the end and the loop stops.
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        // A trailing carriage return is dropped, so CRLF text is checked like LF text.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) continue;
        // Once the end-of-file record has been seen, only blank lines may follow.
        if (sawEnd) Fail("a record after the end-of-file record was accepted");
        // The shortest record is ':' and five bytes in ten hex digits (count, two address bytes,
        // type, checksum), so eleven characters; a whole number of bytes makes the length odd.
        if (line.front() != ':' || line.size() % 2 != 1 || line.size() < 11) {
            Fail("a malformed line was accepted");
        }
        unsigned sum = 0;
        std::vector<unsigned> bytes;
        for (std::size_t i = 1; i < line.size(); i += 2) {
            const int hi = HexValue(line[i]);
            const int lo = HexValue(line[i + 1]);
            if (hi < 0 || lo < 0) Fail("a character that is not a hex digit was accepted");
            bytes.push_back(static_cast<unsigned>(hi * 16 + lo));
            sum += bytes.back();
        }
        // Every byte, checksum included, must sum to 0 modulo 256: ":00000001FF" gives 0x01 + 0xFF
        // = 0x100.
        if (sum % 256 != 0) Fail("a record with a wrong checksum was accepted");
        // The count byte names the data bytes alone; the five others make up the rest, so a count
        // of 0x10 needs 21 bytes on the line.
        if (bytes[0] + 5 != bytes.size()) Fail("a record with a wrong count was accepted");
        // Only data records (type 0) add to the total the image must hold; type 1 is the
        // end-of-file record.
        if (bytes[3] == 0x00) dataBytes += bytes[0];
        if (bytes[3] == 0x01) sawEnd = true;
    }
    if (!sawEnd) Fail("a text without an end-of-file record was accepted");
}

void CheckImage(const usbfn::HexImage& image, std::size_t dataBytes) {
    std::size_t total = 0;
    for (std::size_t i = 0; i < image.chunks.size(); ++i) {
        const auto& chunk = image.chunks[i];
        if (chunk.bytes.empty()) Fail("an empty chunk");
        total += chunk.bytes.size();
        // Widened to 64 bits so the end cannot wrap: 0xFFFFFFF0 with 0x20 bytes ends at
        // 0x100000010 and fails.
        if (uint64_t{chunk.address} + chunk.bytes.size() > 0x100000000ull) {
            Fail("a chunk beyond the 4 GiB address space");
        }
        if (i > 0) {
            const auto& before = image.chunks[i - 1];
            // Adjacent runs are merged, so neighbouring chunks leave a gap.
            if (uint64_t{before.address} + before.bytes.size() >= chunk.address) {
                Fail("chunks out of order, overlapping or not merged");
            }
        }
    }
    // Since chunks do not overlap, the image must hold exactly as many bytes as the data records
    // carried.
    if (total != dataBytes) Fail("the image does not hold every data byte");
}

void CheckRoundTrip(const usbfn::HexImage& image) {
    constexpr std::size_t maxSize = 1 << 16;
    std::vector<uint8_t> flat;
    const bool fits = usbfn::FlattenHexImage(image, maxSize, flat);
    // The chunks are in ascending order, so the last one ends highest: a last chunk at 0x100 with
    // 16 bytes gives a span of 0x110, the flat length from address 0.
    const uint64_t span = image.chunks.empty() ? 0
                                               : uint64_t{image.chunks.back().address} +
                                                     image.chunks.back().bytes.size();
    // Flattening must succeed exactly when the span is at most 64 KiB; an empty image has span 0
    // and fits.
    if (fits != (span <= maxSize)) Fail("flattening judged the size wrongly");
    if (!fits) return;
    if (flat.size() != span) Fail("the flat image has the wrong length");
    std::size_t at = 0;
    for (const auto& chunk : image.chunks) {
        // Each byte between the previous chunk's end and this chunk's start is a gap and must read
        // 0xFF.
        for (; at < chunk.address; ++at) {
            if (flat[at] != 0xFF) Fail("a gap not filled with 0xFF");
        }
        for (const uint8_t b : chunk.bytes) {
            if (flat[at++] != b) Fail("the flat image lost a byte");
        }
    }

    // Record size from the image, so that short and long records both get their turn.
    const std::size_t recordSize = 1 + span % 255;
    // A span of 300 gives 1 + 300 % 255 = 46 bytes a record; the size always stays 1 to 255, what
    // a count byte can hold.
    const usbfn::HexParseResult again =
        usbfn::ParseIntelHex(usbfn::EncodeIntelHex(flat, recordSize));
    if (!again.ok) Fail("the encoder's own text was refused");
    std::vector<uint8_t> flatAgain;
    // The re-encoded text carries the 0xFF gaps as data, so its chunks differ from the first; only
    // the flat images are compared.
    if (!usbfn::FlattenHexImage(again.image, maxSize, flatAgain) || flatAgain != flat) {
        Fail("encoding and parsing again changed the image");
    }
}

}  // namespace

// A refused text must give a one-line error starting "line " and keep no chunks; an accepted text
// must give no error and pass the three checks, the record check first since it counts the data
// bytes the image check needs.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const usbfn::HexParseResult result = usbfn::ParseIntelHex(text);
    if (!result.ok) {
        // rfind at position 0 tests only whether the error starts with "line ".
        if (result.error.rfind("line ", 0) != 0) Fail("an error without its line number");
        if (result.error.find('\n') != std::string::npos) Fail("an error of several lines");
        if (!result.image.chunks.empty()) Fail("a refused text left data behind");
        return 0;
    }
    if (!result.error.empty()) Fail("an accepted text with an error");
    std::size_t dataBytes = 0;
    CheckRecords(text, dataBytes);
    CheckImage(result.image, dataBytes);
    CheckRoundTrip(result.image);
    return 0;
}
