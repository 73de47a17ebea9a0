#pragma once

#include <array>
#include <bit>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

// Reading the numbers of a log line. The logger's own numbers are read a word at a time, without
// floating-point parsing; ParseNumber reads any decimal the general way.
namespace logformat {

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Bytes readable after every piece handed to the parser, so that the numbers on a line can be
// read eight bytes at a time up to its very end: the line end, or a zero byte, stops a number.
constexpr std::size_t ScanPadding = 8;

constexpr std::uint64_t Ones = 0x0101010101010101;

// The bytes of a little-endian word that are not digits, as bits set in their high nibbles: a
// byte is a digit when its high nibble is 3 and adding 6 keeps it so. A carry out of a byte of
// 0xFA or more only reaches later bytes, past the first non-digit.
[[gnu::always_inline]] inline std::uint64_t NonDigits(std::uint64_t chunk) {
    const std::uint64_t high = (chunk & (0xF0 * Ones)) ^ (0x30 * Ones);
    const std::uint64_t added = ((chunk + 0x06 * Ones) & (0xF0 * Ones)) ^ (0x30 * Ones);
    return high | added;
}

// The number written by the first n (1 to 7) bytes of a little-endian word, all digits: without a
// branch per digit, as a log line's numbers are mostly a few digits of varying length, which a
// loop mispredicts.
[[gnu::always_inline]] inline std::uint64_t DigitsValue(std::uint64_t chunk, int n) {
    // Digits as values, right-aligned so leading bytes read as zeros; then pairs, fours and
    // eights are combined by multiplication.
    std::uint64_t v = (chunk - 0x30 * Ones) & ((std::uint64_t{1} << (8 * n)) - 1);
    v <<= 8 * (8 - n);
    v = (v * 10) + (v >> 8);
    return (((v & 0x000000FF000000FF) * 0x000F424000000064) +
            (((v >> 16) & 0x000000FF000000FF) * 0x0000271000000001)) >>
           32;
}

// Reads the run of digits at p into value (value * 10 + digit each) and returns its length. Runs
// shorter than eight digits are read at once; ScanPadding bytes past `end` may be read.
[[gnu::always_inline]] inline std::ptrdiff_t ReadDigits(const char*& p, const char* end,
                                                        std::uint64_t& value) {
    static constexpr std::array<std::uint64_t, 8> Scale = {1,     10,     100,     1000,
                                                           10000, 100000, 1000000, 10000000};
    if constexpr (std::endian::native == std::endian::little) {
        std::uint64_t chunk;
        std::memcpy(&chunk, p, sizeof chunk);
        const std::uint64_t other = NonDigits(chunk);
        if (other != 0) {
            const int n = std::countr_zero(other) / 8;
            if (n > 0) value = value * Scale[static_cast<std::size_t>(n)] + DigitsValue(chunk, n);
            p += n;
            return n;
        }
    }
    const char* const start = p;
    while (p < end && IsDigit(*p)) value = value * 10 + static_cast<unsigned>(*p++ - '0');
    return p - start;
}

// A decimal number: optional sign, digits with at most one point (".5" and "5." included), optional
// exponent. Returns the position after it, or nullptr when none starts at p. Only for what the
// logger did not write itself, so no fast way: from_chars knows no '+' and, unlike strtod,
// ignores the locale.
inline const char* ParseNumber(const char* p, const char* end, double& out) {
    bool negative = false;
    if (p < end && (*p == '-' || *p == '+')) negative = *p++ == '-';
    const char* stop = p;
    while (stop < end && (IsDigit(*stop) || *stop == '.')) ++stop;
    if (stop < end && (*stop == 'e' || *stop == 'E')) {
        const char* e = stop + 1;
        if (e < end && (*e == '+' || *e == '-')) ++e;
        if (e < end && IsDigit(*e)) {
            while (e < end && IsDigit(*e)) ++e;
            stop = e;
        }
    }
    double value = 0;
    const auto result = std::from_chars(p, stop, value);
    if (result.ec != std::errc() || result.ptr != stop) return nullptr;
    out = negative ? -value : value;
    return stop;
}

// A field as the logger writes it: blanks, an optional minus, up to 19 digits with at most one
// point, then the comma. Kept as digits and a point position, so that each field needs at most
// one division, done only once the line is known to be read this way.
struct Decimal {
    std::uint64_t digits = 0;
    int fraction = 0;  // digits after the point
    bool negative = false;
};

// The number at p (after blanks); the position after it, or nullptr when it is not of that form.
// Only for lines handed to the parser, which have ScanPadding bytes after them.
[[gnu::always_inline]] inline const char* ReadDecimal(const char* p, const char* end,
                                                      Decimal& out) {
    while (p < end && *p == ' ') ++p;
    out.negative = p < end && *p == '-';
    p += out.negative ? 1 : 0;
    if constexpr (std::endian::native == std::endian::little) {
        // A number of up to seven bytes, point included, is read from one word: the digits
        // before the point and those after it are joined and then read at once.
        std::uint64_t chunk;
        std::memcpy(&chunk, p, sizeof chunk);
        const std::uint64_t other = NonDigits(chunk);
        if (other != 0) {
            const int first = std::countr_zero(other) / 8;
            if (((chunk >> (8 * first)) & 0xFF) != '.') {
                if (first == 0) return nullptr;
                out.digits = DigitsValue(chunk, first);
                return p + first;
            }
            const std::uint64_t after = other & ~(std::uint64_t{0xFF} << (8 * first));
            if (after != 0) {
                const int stop = std::countr_zero(after) / 8;
                if (stop == 1) return nullptr;  // a point alone
                const std::uint64_t before = (std::uint64_t{1} << (8 * first)) - 1;
                out.digits = DigitsValue((chunk & before) | ((chunk >> 8) & ~before), stop - 1);
                out.fraction = stop - first - 1;
                return p + stop;
            }
        }
    }
    std::ptrdiff_t count = ReadDigits(p, end, out.digits);
    if (p < end && *p == '.') {
        ++p;
        const std::ptrdiff_t fraction = ReadDigits(p, end, out.digits);
        out.fraction = static_cast<int>(fraction);
        count += fraction;
    }
    return count == 0 || count > 19 ? nullptr : p;
}

// Milliseconds are whole for up to three decimals: no floating point, nothing to round.
[[gnu::always_inline]] inline bool DecimalToMs(const Decimal& d, std::int64_t& ms) {
    static constexpr std::array<std::uint64_t, 4> Scale = {1000, 100, 10, 1};
    if (d.fraction > 3 || d.digits >= 9'000'000'000'000) return false;
    const auto magnitude = static_cast<std::int64_t>(d.digits * Scale[d.fraction]);
    ms = d.negative ? -magnitude : magnitude;
    return true;
}

// Below 2^24 the digits, and up to 10^10 the power of ten, are exact floats, so one float
// division is correctly rounded; it equals the double's quotient rounded to float, since a
// double has more than twice a float's precision.
[[gnu::always_inline]] inline bool DecimalToFloat(const Decimal& d, float& out) {
    static constexpr std::array<float, 11> Pow10 = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f,
                                                    1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
    if (d.digits >= (std::uint64_t{1} << 24) || d.fraction >= static_cast<int>(Pow10.size())) {
        return false;
    }
    const float value = static_cast<float>(d.digits) / Pow10[static_cast<std::size_t>(d.fraction)];
    out = d.negative ? -value : value;
    return true;
}

// After a line's last field as the logger writes it: blanks, then the line end ("\r\n" or "\n").
// The next line's start, or nullptr when the line does not end there.
[[gnu::always_inline]] inline const char* LineEnd(const char* p, const char* end) {
    while (p < end && *p == ' ') ++p;
    if (p < end && *p == '\r') ++p;
    return p < end && *p == '\n' ? p + 1 : nullptr;
}

// Whether the n bytes at a and b are the same, for the short pieces compared on every line: two
// overlapping loads of a word (or of half of one) instead of a call to memcmp.
[[gnu::always_inline]] inline bool SameBytes(const char* a, const char* b, std::size_t n) {
    auto differ = [a, b]<typename Word>(std::size_t at, Word) {
        Word x;
        Word y;
        std::memcpy(&x, a + at, sizeof x);
        std::memcpy(&y, b + at, sizeof y);
        return x != y;
    };
    if (n >= 8) {
        if (n > 16) return std::memcmp(a, b, n) == 0;
        return !differ(0, std::uint64_t{}) && !differ(n - 8, std::uint64_t{});
    }
    if (n >= 4) return !differ(0, std::uint32_t{}) && !differ(n - 4, std::uint32_t{});
    for (std::size_t i = 0; i < n; ++i) {
        if (a[i] != b[i]) return false;
    }
    return true;
}

inline const char* SkipBlanks(const char* p, const char* end) {
    while (p < end && (*p == ' ' || *p == '\t')) ++p;
    return p;
}

// The whole of text is one number.
inline bool WholeNumber(std::string_view text, double& out) {
    const char* const end = text.data() + text.size();
    return !text.empty() && ParseNumber(text.data(), end, out) == end;
}

// An optional fraction of a second after a time, ".5" to ".589", as milliseconds: the position
// after it, or nullptr when it is not of that form.
inline const char* ReadMilliseconds(const char* p, const char* end, int& ms) {
    ms = 0;
    if (p == end || *p != '.') return p;
    ++p;
    int scale = 100;
    const char* const digits = p;
    while (p < end && IsDigit(*p) && p - digits < 3) {
        ms += (*p - '0') * scale;
        scale /= 10;
        ++p;
    }
    return p == digits || (p < end && IsDigit(*p)) ? nullptr : p;
}

}  // namespace logformat
