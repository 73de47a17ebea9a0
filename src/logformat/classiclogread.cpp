/*
 * Recognizes the classic log's column line in either of two byte spellings, and parses a data row
 * the general way, with double-precision parsing, for rows the fast path of ParseClassicRow gives
 * up on.
 */
#include "logformat/classiclogread.h"

#include <cmath>

#include "logformat/classiclog.h"

namespace logformat {

const std::string& ClassicColumnsUtf8() {
    // Built once, on first use; every later call returns the same string.
    static const std::string text = [] {
        std::string utf8;
        for (const char c : ClassicColumns) {
            // Each 0xB0 byte gets a 0xC2 put before it, giving the UTF-8 pair C2 B0; every other
            // byte is copied as it is.
            if (c == '\xb0') utf8 += '\xc2';
            utf8 += c;
        }
        return utf8;
    }();
    return text;
}

bool IsClassicColumns(std::string_view line) {
    return line == ClassicColumns || line == ClassicColumnsUtf8();
}

// Blanks are allowed before a number and at the end.
bool ParseClassicRowGenerally(std::string_view line, LogRow& row) {
    const char* p = line.data();
    const char* const end = p + line.size();
    std::array<double, 4> fields{};
    for (double& field : fields) {
        p = SkipBlanks(p, end);
        p = ParseNumber(p, end, field);
        // Each of the four numbers must be followed directly by a comma, so a row with a missing
        // trailing comma fails.
        if (p == nullptr || p == end || *p != ',') return false;
        ++p;
    }
    if (SkipBlanks(p, end) != end) return false;
    const double ms = fields[0] * 1000;
    // The negated comparison also rejects NaN and infinities and keeps llround in range; 12.3456 s
    // gives 12345.6, rounded to 12346 ms.
    if (!(std::fabs(ms) < 9e15)) return false;
    row.timeMs = std::llround(ms);
    row.temperature = static_cast<float>(fields[1]);
    row.thyst = static_cast<float>(fields[2]);
    row.tos = static_cast<float>(fields[3]);
    return true;
}

}  // namespace logformat
