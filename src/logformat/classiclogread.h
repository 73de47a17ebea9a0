#pragma once

#include <array>
#include <cstring>
#include <string>
#include <string_view>

#include "logformat/datacsv.h"
#include "logformat/decimalscan.h"
#include "logformat/repeatedlimits.h"

// Reading the classic log's lines back (the writer is classiclog.h).
namespace logformat {

// The column names as the writer spells them, or re-saved as UTF-8 by an editor.
bool IsClassicColumns(std::string_view line);

// The column names as UTF-8, for a message.
const std::string& ClassicColumnsUtf8();

// What a data line should have been, for a message.
constexpr std::string_view ClassicRowExpected = "expected four numbers, each followed by a comma";

// "t, temp, thyst, tos," with every form of number, the general way.
bool ParseClassicRowGenerally(std::string_view line, LogRow& row);

// The classic data line. Most lines are as the logger writes them and are read without
// floating-point parsing; anything else (an exponent, a plus sign, tabs, long numbers) is read
// the general way. ScanPadding bytes after the line must be readable.
inline bool ParseClassicRow(std::string_view line, LogRow& row) {
    const char* p = line.data();
    const char* const end = p + line.size();
    std::array<Decimal, 4> fields;
    for (Decimal& field : fields) {
        p = ReadDecimal(p, end, field);
        if (p == nullptr || p == end || *p != ',') return ParseClassicRowGenerally(line, row);
        ++p;
    }
    while (p < end && *p == ' ') ++p;
    if (p != end || !DecimalToMs(fields[0], row.timeMs) ||
        !DecimalToFloat(fields[1], row.temperature) || !DecimalToFloat(fields[2], row.thyst) ||
        !DecimalToFloat(fields[3], row.tos)) {
        return ParseClassicRowGenerally(line, row);
    }
    return true;
}

// The same for lines as the logger writes them, read without looking for their end first.
class ClassicRows {
public:
    // The line at p: the next line's start, or nullptr when the line is not of that form
    // (ParseClassicRow then decides). p is inside a piece with ScanPadding readable bytes after
    // `end`.
    [[gnu::always_inline]] const char* ReadAt(const char* p, const char* end, LogRow& row) {
        Decimal time;
        Decimal temperature;
        p = ReadDecimal(p, end, time);
        if (p == nullptr || p == end || *p != ',') return nullptr;
        p = ReadDecimal(p + 1, end, temperature);
        if (p == nullptr || p == end || *p != ',') return nullptr;
        ++p;
        if (!DecimalToMs(time, row.timeMs) || !DecimalToFloat(temperature, row.temperature)) {
            return nullptr;
        }
        if (const char* next = limits_.Reuse(p, end, row)) return next;
        const char* const rest = p;
        Decimal thyst;
        Decimal tos;
        p = ReadDecimal(p, end, thyst);
        if (p == nullptr || p == end || *p != ',') return nullptr;
        p = ReadDecimal(p + 1, end, tos);
        if (p == nullptr || p == end || *p != ',') return nullptr;
        p = LineEnd(p + 1, end);
        if (p == nullptr || !DecimalToFloat(thyst, row.thyst) || !DecimalToFloat(tos, row.tos)) {
            return nullptr;
        }
        limits_.Remember(rest, p, row);
        return p;
    }

private:
    RepeatedLimits limits_;
};

}  // namespace logformat
