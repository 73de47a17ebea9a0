#include "common/numbertext.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace {

// Nearest integer with exact halves to the even neighbour, independent of the FPU rounding mode.
double NearestEven(double value) {
    const double down = std::floor(value);
    const double fraction = value - down;  // exact for every finite double
    if (fraction > 0.5) return down + 1.0;
    if (fraction == 0.5 && std::fmod(down, 2.0) != 0.0) return down + 1.0;
    return down;
}

QString PlainText(double value, int significantDigits, bool leadingBlank) {
    if (std::isnan(value)) return QStringLiteral("NaN");
    QString text = value < 0 ? QStringLiteral("-") : QString(leadingBlank ? " " : "");
    const double magnitude = std::fabs(value);
    if (std::isinf(magnitude)) return text + QStringLiteral("Inf");
    if (magnitude == 0.0) return text + QLatin1Char('0');

    // to_chars rounds the exact binary value and ignores the C locale; it gives d.ddde±x.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude,
                                      std::chars_format::scientific, significantDigits - 1);
    const std::string scientific(buffer, result.ptr);
    const std::size_t e = scientific.find('e');
    std::string digits;
    for (std::size_t i = 0; i < e; ++i) {
        if (scientific[i] != '.') digits += scientific[i];
    }
    const int exponent = std::stoi(scientific.substr(e + 1));
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

    std::string plain;
    if (exponent >= 0) {
        const std::size_t integerDigits = static_cast<std::size_t>(exponent) + 1;
        if (digits.size() <= integerDigits) {
            plain = digits + std::string(integerDigits - digits.size(), '0');
        } else {
            plain = digits.substr(0, integerDigits) + "." + digits.substr(integerDigits);
        }
    } else {
        plain = "." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    }
    return text + QString::fromLatin1(plain);
}

template <typename Int>
std::optional<Int> ToNearestInt(double value) {
    if (!std::isfinite(value)) return std::nullopt;
    const double nearest = NearestEven(value);
    if (nearest < static_cast<double>(std::numeric_limits<Int>::min()) ||
        nearest > static_cast<double>(std::numeric_limits<Int>::max())) {
        return std::nullopt;
    }
    return static_cast<Int>(nearest);
}

// Walks the text one character at a time, stepping over blanks wherever they stand.
class Reader {
public:
    explicit Reader(const QString& text) : at_(text.constData()), end_(at_ + text.size()) {}

    // The next non-blank character, or 0 at the end and for anything outside ASCII.
    char Peek() {
        while (at_ != end_ && IsBlank(at_->unicode())) ++at_;
        if (at_ == end_ || at_->unicode() > 0x7F) return 0;
        return static_cast<char>(at_->unicode());
    }
    void Next() { ++at_; }
    const QChar* Position() const { return at_; }
    void Rewind(const QChar* position) { at_ = position; }

private:
    // A carriage return is not among them: it ends the number like any other character.
    static bool IsBlank(char16_t c) { return c == ' ' || c == '\t' || c == '\n'; }
    const QChar* at_;
    const QChar* end_;
};

bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }

int DigitValue(char c, int base) {
    int value = -1;
    if (c >= '0' && c <= '9') value = c - '0';
    if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
    return value < base ? value : -1;
}

// &H / &O integers: never wrapped, rounded to a double like any other large number.
std::optional<double> ReadPrefixed(Reader& reader, int base) {
    const int bitsPerDigit = base == 16 ? 4 : 3;
    const int keptDigits = 60 / bitsPerDigit;  // the 60 leading bits, more than a double holds
    uint64_t kept = 0;
    int keptCount = 0;
    int64_t droppedCount = 0;
    bool droppedNonZero = false;
    for (int digit = DigitValue(reader.Peek(), base); digit >= 0;
         digit = DigitValue(reader.Peek(), base)) {
        reader.Next();
        if (keptCount == 0 && digit == 0) continue;
        if (keptCount < keptDigits) {
            kept = kept * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
            ++keptCount;
        } else {
            ++droppedCount;
            droppedNonZero = droppedNonZero || digit != 0;
        }
    }
    // A sticky low bit stands for the dropped digits so the conversion still rounds correctly.
    if (droppedNonZero) kept |= 1;
    const int64_t shift = std::min<int64_t>(droppedCount * bitsPerDigit, 4096);
    const double value = std::ldexp(static_cast<double>(kept), static_cast<int>(shift));
    if (std::isinf(value)) return std::nullopt;
    return value;
}

std::optional<double> ReadDecimal(Reader& reader) {
    bool negative = false;
    if (reader.Peek() == '+' || reader.Peek() == '-') {
        negative = reader.Peek() == '-';
        reader.Next();
    }
    std::string digits;
    int64_t fractionDigits = 0;
    bool anyDigit = false;
    while (IsDecimalDigit(reader.Peek())) {
        anyDigit = true;
        if (!digits.empty() || reader.Peek() != '0') digits += reader.Peek();
        reader.Next();
    }
    if (reader.Peek() == '.') {
        reader.Next();
        while (IsDecimalDigit(reader.Peek())) {
            anyDigit = true;
            if (!digits.empty() || reader.Peek() != '0') digits += reader.Peek();
            ++fractionDigits;
            reader.Next();
        }
    }
    if (!anyDigit) return 0.0;

    int64_t exponent = 0;
    const char marker = reader.Peek();
    if (marker == 'e' || marker == 'E' || marker == 'd' || marker == 'D') {
        const QChar* beforeMarker = reader.Position();
        reader.Next();
        bool exponentNegative = false;
        if (reader.Peek() == '+' || reader.Peek() == '-') {
            exponentNegative = reader.Peek() == '-';
            reader.Next();
        }
        if (!IsDecimalDigit(reader.Peek())) {
            reader.Rewind(beforeMarker);
        } else {
            // Saturates far beyond any exponent that could still matter.
            while (IsDecimalDigit(reader.Peek())) {
                exponent = std::min<int64_t>(exponent * 10 + (reader.Peek() - '0'), 1'000'000'000);
                reader.Next();
            }
            if (exponentNegative) exponent = -exponent;
        }
    }

    // digits (leading zeros dropped) times 10^(exponent - fractionDigits)
    int64_t scale = exponent - fractionDigits;
    while (!digits.empty() && digits.back() == '0') {
        digits.pop_back();
        ++scale;
    }
    if (digits.empty()) return 0.0;
    const int64_t magnitude = static_cast<int64_t>(digits.size()) + scale;  // value < 10^magnitude
    if (magnitude > 310) return std::nullopt;
    if (magnitude < -330) return 0.0;
    // More digits than any correctly rounded double needs: keep a sticky nonzero digit instead.
    constexpr std::size_t maxDigits = 800;
    if (digits.size() > maxDigits) {
        scale += static_cast<int64_t>(digits.size() - maxDigits) - 1;
        digits.resize(maxDigits);
        digits += '1';
    }
    const std::string number = digits + "e" + std::to_string(scale);
    double value = 0.0;
    const auto result = std::from_chars(number.data(), number.data() + number.size(), value);
    if (result.ec == std::errc::result_out_of_range) {
        if (magnitude > 0) return std::nullopt;
        return 0.0;
    }
    if (result.ec != std::errc() || std::isinf(value)) return std::nullopt;
    return negative ? -value : value;
}

}  // namespace

QString ShortNumberText(float value, bool leadingBlank) {
    return PlainText(static_cast<double>(value), 7, leadingBlank);
}

QString ShortNumberText(double value, bool leadingBlank) {
    return PlainText(value, 15, leadingBlank);
}

float RoundTo3Decimals(float value) {
    // value * 1000 is exact in double (24 + 10 bits), and the quotient never lands on a float
    // half-way point, so the two roundings give the float nearest to the decimal result.
    const double thousandths = NearestEven(static_cast<double>(value) * 1000.0);
    return static_cast<float>(thousandths / 1000.0);
}

std::optional<int16_t> ToInt16(double value) { return ToNearestInt<int16_t>(value); }

std::optional<int32_t> ToInt32(double value) { return ToNearestInt<int32_t>(value); }

std::optional<double> ReadNumberLenient(const QString& text) {
    Reader reader(text);
    if (reader.Peek() != '&') return ReadDecimal(reader);
    reader.Next();
    const char kind = reader.Peek();
    if (kind == 'h' || kind == 'H') {
        reader.Next();
        return ReadPrefixed(reader, 16);
    }
    if (kind == 'o' || kind == 'O') {
        reader.Next();
        return ReadPrefixed(reader, 8);
    }
    // Only &H and &O are prefixes; a bare & is text without a number.
    return 0.0;
}
