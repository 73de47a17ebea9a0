/*
 * Checks the library's Intel HEX reader against a table of texts built by an independent record
 * writer, comparing either the merged data chunks or a fragment of the error message. Encoding and
 * then parsing must give back the same bytes after flattening, including images larger than 64
 * KiB. Flattening must fill gaps with 0xFF and refuse images that span more than the limit it is
 * given.
 */
#include "usbfunctions/intelhex.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// One record with a correct checksum, written independently of the library's encoder.
std::string Rec(uint16_t address, uint8_t type, const Bytes& data) {
    // The checksum is the two's complement of the byte sum of the count, both address bytes, the
    // type and the data. For Rec(0, 1, {}) the sum is 1, giving FF and the text ":00000001FF",
    // which is Eof.
    char buf[16];
    std::string line = ":";
    unsigned sum = static_cast<unsigned>(data.size()) + (address >> 8) + (address & 0xFF) + type;
    std::snprintf(buf, sizeof buf, "%02X%04X%02X", static_cast<unsigned>(data.size()), address,
                  type);
    line += buf;
    for (uint8_t b : data) {
        std::snprintf(buf, sizeof buf, "%02X", b);
        line += buf;
        sum += b;
    }
    // The final mask turns a sum whose low byte is 0 into checksum 00 instead of 0x100.
    std::snprintf(buf, sizeof buf, "%02X", (0x100 - (sum & 0xFF)) & 0xFF);
    return line + buf;
}

const std::string Eof = ":00000001FF";

struct Chunk {
    uint32_t address;
    Bytes bytes;
};

// chunks lists the expected address and bytes of each merged run, in order; it is used only when
// ok is true.
struct HexCase {
    const char* name;
    std::string text;
    bool ok;
    const char* error;  // expected part of the error, when !ok
    std::vector<Chunk> chunks;
};

std::vector<HexCase> Cases() {
    // Record b continues exactly where a ends, at address 4, so a valid parse joins them into one
    // chunk of six bytes.
    const std::string a = Rec(0x0000, 0, {0x01, 0x02, 0x03, 0x04});
    const std::string b = Rec(0x0004, 0, {0x05, 0x06});
    std::string badSum = a;
    // Swapping the last digit between '0' and '1' keeps it a hex digit, so the checksum is the
    // only fault.
    badSum.back() = badSum.back() == '0' ? '1' : '0';
    std::string withSpace = a;
    // Index 9 follows the colon, count, address and type, so the space replaces the first data
    // digit.
    withSpace[9] = ' ';
    std::string lower = a + "\n" + Rec(0x0010, 0, {0xAB, 0xCD}) + "\n" + Eof + "\n";
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Error line numbers count from 1 and include blank lines. A linear base of 0x0001 and a
    // segment base of 0x1000 both place data at 0x10000. The top-of-space cases use base 0xFFFF,
    // so record ends reach 2^32 and duplicate detection is tested where a 32-bit end address would
    // wrap to 0.
    return {
        {"good LF, records merge",
         a + "\n" + b + "\n" + Eof + "\n",
         true,
         "",
         {{0, {1, 2, 3, 4, 5, 6}}}},
        {"good CRLF", a + "\r\n" + b + "\r\n" + Eof + "\r\n", true, "", {{0, {1, 2, 3, 4, 5, 6}}}},
        {"no line end after EOF", a + "\n" + Eof, true, "", {{0, {1, 2, 3, 4}}}},
        {"blank lines skipped", "\n" + a + "\n\r\n" + Eof + "\n\n", true, "", {{0, {1, 2, 3, 4}}}},
        {"lower-case digits", lower, true, "", {{0, {1, 2, 3, 4}}, {0x10, {0xAB, 0xCD}}}},
        {"gap keeps chunks apart",
         a + "\n" + Rec(0x0100, 0, {9}) + "\n" + Eof + "\n",
         true,
         "",
         {{0, {1, 2, 3, 4}}, {0x100, {9}}}},
        {"out of order records",
         b + "\n" + a + "\n" + Eof + "\n",
         true,
         "",
         {{0, {1, 2, 3, 4, 5, 6}}}},
        {"linear base address",
         Rec(0, 4, {0x00, 0x01}) + "\n" + a + "\n" + Eof + "\n",
         true,
         "",
         {{0x10000, {1, 2, 3, 4}}}},
        {"segment base address",
         Rec(0, 2, {0x10, 0x00}) + "\n" + a + "\n" + Eof + "\n",
         true,
         "",
         {{0x10000, {1, 2, 3, 4}}}},
        {"start address ignored",
         a + "\n" + Rec(0, 5, {0, 0, 0, 0}) + "\n" + Eof + "\n",
         true,
         "",
         {{0, {1, 2, 3, 4}}}},
        {"only EOF", Eof + "\n", true, "", {}},

        {"empty", "", false, "no end-of-file record", {}},
        {"blank only", "\n\r\n", false, "no end-of-file record", {}},
        {"missing EOF", a + "\n" + b + "\n", false, "line 2: no end-of-file record", {}},
        {"bad checksum", a + "\n" + badSum + "\n" + Eof + "\n", false, "line 2: bad checksum", {}},
        {"bad record type",
         a + "\n" + Rec(0, 6, {}) + "\n" + Eof + "\n",
         false,
         "line 2: unknown record type 6",
         {}},
        {"odd length",
         a.substr(0, a.size() - 1) + "\n" + Eof + "\n",
         false,
         "line 1: odd number of hex digits",
         {}},
        {"non-hex characters", ":0100000G01F8\n" + Eof + "\n", false, "not a hex digit", {}},
        {"no colon", a.substr(1) + "\n" + Eof + "\n", false, "does not start with ':'", {}},
        {"truncated record",
         a.substr(0, a.size() - 4) + "\n" + Eof + "\n",
         false,
         "length does not match",
         {}},
        {"truncated file", a + "\n" + Eof.substr(0, 7), false, "line 2: record too short", {}},
        {"data after EOF", a + "\n" + Eof + "\n" + b + "\n", false, "after the end-of-file", {}},
        {"EOF with data",
         a + "\n" + Rec(0, 1, {0}) + "\n",
         false,
         "end-of-file record with data",
         {}},
        {"address given twice",
         a + "\n" + Rec(0x0003, 0, {7}) + "\n" + Eof + "\n",
         false,
         "given data twice",
         {}},
        {"overlap from below",
         b + "\n" + Rec(0x0002, 0, {7, 7, 7}) + "\n" + Eof + "\n",
         false,
         "given data twice",
         {}},
        {"address given twice at the top of the address space",
         Rec(0, 4, {0xFF, 0xFF}) + "\n" + Rec(0xFFFC, 0, {1, 2, 3, 4}) + "\n" +
             Rec(0xFFFC, 0, {1, 2, 3, 4}) + "\n" + Eof + "\n",
         false,
         "line 3: address given data twice",
         {}},
        {"overlap from below at the top of the address space",
         Rec(0, 4, {0xFF, 0xFF}) + "\n" + Rec(0xFFF8, 0, {1, 2, 3, 4, 5, 6, 7, 8}) + "\n" +
             Rec(0xFFFC, 0, {9}) + "\n" + Eof + "\n",
         false,
         "line 3: address given data twice",
         {}},
        {"space inside a record", withSpace + "\n" + Eof + "\n", false, "not a hex digit", {}},
        {"NUL byte", a + std::string(1, '\0') + "\n" + Eof + "\n", false, "", {}},
    };
}

// A refusal must carry its expected fragment on a single line and must return no chunks; a success
// must match the chunk list in order.
TEST(IntelHex, ParsesTableOfCases) {
    for (const HexCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        const usbfn::HexParseResult r = usbfn::ParseIntelHex(c.text);
        ASSERT_EQ(r.ok, c.ok) << r.error;
        if (!c.ok) {
            EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
            EXPECT_EQ(r.error.find('\n'), std::string::npos);
            EXPECT_TRUE(r.image.chunks.empty());
            continue;
        }
        ASSERT_EQ(r.image.chunks.size(), c.chunks.size());
        for (std::size_t i = 0; i < c.chunks.size(); ++i) {
            EXPECT_EQ(r.image.chunks[i].address, c.chunks[i].address);
            EXPECT_EQ(r.image.chunks[i].bytes, c.chunks[i].bytes);
        }
    }
}

TEST(IntelHex, EncodeThenParseGivesTheBytesBack) {
    // The sizes sit around 16 bytes and run past 0x10000, where the 16-bit record address is no
    // longer enough and an extended address record is needed. The 0x20000 flatten limit is above
    // the largest size.
    for (std::size_t size : {0u, 1u, 15u, 16u, 17u, 300u, 0x10000u + 20u}) {
        SCOPED_TRACE(size);
        Bytes bytes(size);
        // i * 7 + 3 cut to a byte gives varying values, so a byte that lands in the wrong place is
        // caught.
        for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
        const usbfn::HexParseResult r = usbfn::ParseIntelHex(usbfn::EncodeIntelHex(bytes));
        ASSERT_TRUE(r.ok) << r.error;
        Bytes flat;
        ASSERT_TRUE(usbfn::FlattenHexImage(r.image, 0x20000, flat));
        EXPECT_EQ(flat, bytes);
    }
}

TEST(IntelHex, FlattenFillsGapsAndRefusesLargeSpans) {
    usbfn::HexImage image;
    image.chunks.push_back({2, {0xAA}});
    image.chunks.push_back({5, {0xBB, 0xCC}});
    Bytes flat;
    ASSERT_TRUE(usbfn::FlattenHexImage(image, 7, flat));
    // The span is 5 + 2 = 7 bytes; addresses 0, 1, 3 and 4 have no data and become 0xFF. A limit
    // of 6 is therefore refused.
    EXPECT_EQ(flat, (Bytes{0xFF, 0xFF, 0xAA, 0xFF, 0xFF, 0xBB, 0xCC}));
    EXPECT_FALSE(usbfn::FlattenHexImage(image, 6, flat));

    // A chunk near the top of the 32-bit range stretches the span far past 16 KiB, so flattening
    // must refuse it.
    image.chunks.push_back({0xFFFFFFF0u, {1}});
    EXPECT_FALSE(usbfn::FlattenHexImage(image, 16 * 1024, flat));
}

}  // namespace
