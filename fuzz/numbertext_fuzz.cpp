// The logging interval's text box: any text is read leniently and taken to 16 bits, as the
// logger does. Besides crashes and sanitizer reports, the result is checked against the C
// library's own conversions wherever they read the same number.
#include <QString>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "common/numbertext.h"

namespace {

[[noreturn]] void Fail(const char* what, const std::string& text) {
    std::fprintf(stderr, "numbertext: %s for the text \"%s\"\n", what, text.c_str());
    std::abort();
}

bool IsBlank(char16_t c) { return c == ' ' || c == '\t' || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The text with the blanks taken out, up to the first character outside ASCII (or a NUL),
// which ends any number.
std::string Compact(const QString& text) {
    std::string out;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (IsBlank(u)) continue;
        if (u == 0 || u > 0x7F) break;
        out += static_cast<char>(u);
    }
    return out;
}

// What the lenient reading must give: std::nullopt for "does not fit a double", otherwise the
// value; `exact` is false where only closeness can be demanded.
struct Expected {
    std::optional<double> value;
    bool exact = true;
    bool known = true;
};

Expected DecimalExpected(const std::string& s) {
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
    }
    if (digits == 0) return {0.0};
    std::string number = s.substr(0, i);
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E' || s[i] == 'd' || s[i] == 'D')) {
        std::size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
        if (j < s.size() && IsDigit(s[j])) {
            while (j < s.size() && IsDigit(s[j])) ++j;
            number += 'e';
            number += s.substr(i + 1, j - i - 1);
        }
    }
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(number.c_str(), &end);
    if (end != number.c_str() + number.size()) return {std::nullopt, true, false};
    if (errno == ERANGE && std::isinf(value)) return {std::nullopt};
    return {value};
}

Expected PrefixedExpected(const std::string& s) {
    // s starts with '&'.
    std::size_t i = 1;
    int base = 8;
    if (i < s.size() && (s[i] == 'h' || s[i] == 'H')) {
        base = 16;
        ++i;
    } else if (i < s.size() && (s[i] == 'o' || s[i] == 'O')) {
        ++i;
    } else {
        return {0.0};  // a bare & is no prefix
    }
    long double sum = 0;
    uint64_t exact = 0;
    int significantBits = 0;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        int digit = -1;
        if (IsDigit(c)) digit = c - '0';
        if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (digit < 0 || digit >= base) break;
        sum = sum * base + digit;
        if (significantBits > 0 || digit != 0) {
            significantBits += base == 16 ? 4 : 3;
            if (significantBits <= 60) exact = exact * static_cast<uint64_t>(base) + digit;
        }
    }
    if (significantBits <= 53) return {static_cast<double>(exact)};
    // Long double carries 64 bits: close to the true value, not necessarily the correctly
    // rounded double.
    if (sum >= std::ldexp(1.0L, 1024)) return {std::nullopt};
    if (sum > static_cast<long double>(DBL_MAX)) return {std::nullopt, false, false};
    return {static_cast<double>(sum), false};
}

void CheckReading(const QString& text, const std::string& shown) {
    const std::optional<double> got = ReadNumberLenient(text);
    if (got && !std::isfinite(*got)) Fail("a reading that is not finite", shown);

    const std::string compact = Compact(text);
    const Expected want = !compact.empty() && compact[0] == '&' ? PrefixedExpected(compact)
                                                                : DecimalExpected(compact);
    if (want.known) {
        if (got.has_value() != want.value.has_value()) Fail("overflow judged wrongly", shown);
        if (got && want.exact && *got != *want.value) Fail("a reading off the C library's", shown);
        if (got && !want.exact) {
            const double ulp = std::nextafter(*want.value, INFINITY) - *want.value;
            if (std::fabs(*got - *want.value) > ulp) Fail("a large number rounded badly", shown);
        }
    }

    // As the logging interval takes it: the nearest 16-bit integer, ties to even.
    if (!got) return;
    const std::optional<int16_t> ms = ToInt16(*got);
    const double nearest = std::nearbyint(*got);  // ties to even in the default rounding mode
    const bool fits = nearest >= -32768.0 && nearest <= 32767.0;
    if (ms.has_value() != fits) Fail("the 16-bit range judged wrongly", shown);
    if (ms && static_cast<double>(*ms) != nearest) Fail("a 16-bit value not the nearest", shown);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* bytes = reinterpret_cast<const char*>(data);
    const std::string shown(bytes, size);
    CheckReading(QString::fromUtf8(bytes, static_cast<qsizetype>(size)), shown);
    return 0;
}
