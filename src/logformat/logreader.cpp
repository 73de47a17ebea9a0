#include "logformat/logreader.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <memory>

namespace logformat {

namespace {

constexpr std::string_view ClassicTitle = "RQ561 Log File,";
// The classic column header, with the degree sign as written (byte 0xB0) or re-saved as UTF-8.
constexpr std::string_view ClassicColumns =
    "Time,Temp \xb0"
    "C,THYST \xb0"
    "C,TOS \xb0"
    "C";
constexpr std::string_view ClassicColumnsUtf8 =
    "Time,Temp \xc2\xb0"
    "C,THYST \xc2\xb0"
    "C,TOS \xc2\xb0"
    "C";
constexpr std::string_view Utf8Bom = "\xef\xbb\xbf";

std::string_view CsvColumns() {
    static const std::string header = [] {
        std::string text = CsvHeader();
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        return text;
    }();
    return header;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads the run of digits at p into value (value * 10 + digit each) and returns its length. Runs
// shorter than eight digits with eight bytes to look at are read at once, without a branch per
// digit: a log line's numbers are mostly a few digits of varying length, which a loop mispredicts.
[[gnu::always_inline]] inline std::ptrdiff_t ReadDigits(const char*& p, const char* end,
                                                        std::uint64_t& value) {
    static constexpr std::array<std::uint64_t, 8> Scale = {1,     10,     100,     1000,
                                                           10000, 100000, 1000000, 10000000};
    if (end - p >= 8) {
        std::uint64_t chunk;
        std::memcpy(&chunk, p, sizeof chunk);
        if constexpr (std::endian::native == std::endian::little) {
            constexpr std::uint64_t Ones = 0x0101010101010101;
            // A byte is a digit when its high nibble is 3 and adding 6 keeps it so. A carry out of
            // a byte of 0xFA or more only reaches later bytes, past the first non-digit.
            const std::uint64_t high = (chunk & (0xF0 * Ones)) ^ (0x30 * Ones);
            const std::uint64_t added = ((chunk + 0x06 * Ones) & (0xF0 * Ones)) ^ (0x30 * Ones);
            const std::uint64_t other = high | added;
            if (other != 0) {
                const int n = std::countr_zero(other) / 8;
                if (n > 0) {
                    // Digits as values, right-aligned so leading bytes read as zeros; then
                    // pairs, fours and eights are combined by multiplication.
                    std::uint64_t v = (chunk - 0x30 * Ones) & ((std::uint64_t{1} << (8 * n)) - 1);
                    v <<= 8 * (8 - n);
                    v = (v * 10) + (v >> 8);
                    v = (((v & 0x000000FF000000FF) * 0x000F424000000064) +
                         (((v >> 16) & 0x000000FF000000FF) * 0x0000271000000001)) >>
                        32;
                    value = value * Scale[static_cast<std::size_t>(n)] + v;
                }
                p += n;
                return n;
            }
        }
    }
    const char* const start = p;
    while (p < end && IsDigit(*p)) value = value * 10 + static_cast<unsigned>(*p++ - '0');
    return p - start;
}

// A decimal number: optional sign, digits with at most one point (".5" and "5." included), optional
// exponent. Returns the position after it, or nullptr when none starts at p. With no exponent and
// a mantissa below 2^53 the number is one correctly rounded division of two exact doubles; anything
// else goes the slow, general way.
const char* ParseNumber(const char* p, const char* end, double& out) {
    static constexpr std::array<double, 23> Pow10 = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                     1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                     1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const char* const start = p;
    bool negative = false;
    if (p < end && (*p == '-' || *p == '+')) negative = *p++ == '-';
    std::uint64_t mantissa = 0;
    std::ptrdiff_t digits = ReadDigits(p, end, mantissa);
    std::ptrdiff_t fraction = 0;
    if (p < end && *p == '.') {
        ++p;
        fraction = ReadDigits(p, end, mantissa);
        digits += fraction;
    }
    if (digits == 0) return nullptr;
    // Up to 19 digits cannot overflow; below 2^53 the mantissa is exact as a double.
    const bool exponent = p < end && (*p == 'e' || *p == 'E');
    if (!exponent && digits <= 19 && mantissa < (std::uint64_t{1} << 53) &&
        fraction < static_cast<std::ptrdiff_t>(Pow10.size())) {
        const double value =
            static_cast<double>(mantissa) / Pow10[static_cast<std::size_t>(fraction)];
        out = negative ? -value : value;
        return p;
    }
    // The general way: from_chars knows no '+' and, unlike strtod, ignores the locale.
    const char* q = start;
    if (q < end && (*q == '+' || *q == '-')) ++q;
    const char* stop = q;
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
    const auto result = std::from_chars(q, stop, value);
    if (result.ec != std::errc() || result.ptr != stop) return nullptr;
    out = negative ? -value : value;
    return stop;
}

const char* SkipBlanks(const char* p, const char* end) {
    while (p < end && (*p == ' ' || *p == '\t')) ++p;
    return p;
}

// "t, temp, thyst, tos," with each number followed by a comma, blanks allowed before a number
// and at the end. Every form of number, the general way.
bool ParseClassicRowGenerally(std::string_view line, LogRow& row) {
    const char* p = line.data();
    const char* const end = p + line.size();
    std::array<double, 4> fields{};
    for (double& field : fields) {
        p = SkipBlanks(p, end);
        p = ParseNumber(p, end, field);
        if (p == nullptr || p == end || *p != ',') return false;
        ++p;
    }
    if (SkipBlanks(p, end) != end) return false;
    const double ms = fields[0] * 1000;
    if (!(std::fabs(ms) < 9e15)) return false;
    row.timeMs = std::llround(ms);
    row.temperature = static_cast<float>(fields[1]);
    row.thyst = static_cast<float>(fields[2]);
    row.tos = static_cast<float>(fields[3]);
    return true;
}

// A field as the logger writes it: blanks, an optional minus, up to 19 digits with at most one
// point, then the comma. Kept as digits and a point position, so that each field needs at most
// one division, done only once the line is known to be read this way.
struct Decimal {
    std::uint64_t digits = 0;
    int fraction = 0;  // digits after the point
    bool negative = false;
};

[[gnu::always_inline]] inline const char* ReadDecimalField(const char* p, const char* end,
                                                           Decimal& out) {
    while (p < end && *p == ' ') ++p;
    out.negative = p < end && *p == '-';
    p += out.negative ? 1 : 0;
    std::ptrdiff_t count = ReadDigits(p, end, out.digits);
    if (p < end && *p == '.') {
        ++p;
        const std::ptrdiff_t fraction = ReadDigits(p, end, out.digits);
        out.fraction = static_cast<int>(fraction);
        count += fraction;
    }
    if (count == 0 || count > 19 || p == end || *p != ',') return nullptr;
    return p + 1;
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

// The classic data line. Most lines are as the logger writes them and are read without
// floating-point parsing; anything else (an exponent, a plus sign, tabs, long numbers) is read
// the general way.
bool ParseClassicRow(std::string_view line, LogRow& row) {
    const char* p = line.data();
    const char* const end = p + line.size();
    std::array<Decimal, 4> fields;
    for (Decimal& field : fields) {
        p = ReadDecimalField(p, end, field);
        if (p == nullptr) return ParseClassicRowGenerally(line, row);
    }
    while (p < end && *p == ' ') ++p;
    if (p != end || !DecimalToMs(fields[0], row.timeMs) ||
        !DecimalToFloat(fields[1], row.temperature) || !DecimalToFloat(fields[2], row.thyst) ||
        !DecimalToFloat(fields[3], row.tos)) {
        return ParseClassicRowGenerally(line, row);
    }
    return true;
}

int TwoDigits(const char* p) {
    if (!IsDigit(p[0]) || !IsDigit(p[1])) return -1;
    return (p[0] - '0') * 10 + (p[1] - '0');
}

// Local times to epoch milliseconds. mktime is slow, so its answer for the start of each hour is
// kept: a whole day of readings calls it two dozen times.
class LocalTimes {
public:
    bool ToEpochMs(int year, int month, int day, int hour, int minute, int second, int ms,
                   std::int64_t& out) {
        const std::int64_t key =
            ((static_cast<std::int64_t>(year) * 13 + month) * 32 + day) * 24 + hour;
        if (key != key_) {
            std::tm local{};
            local.tm_year = year - 1900;
            local.tm_mon = month - 1;
            local.tm_mday = day;
            local.tm_hour = hour;
            local.tm_isdst = -1;
            const std::time_t time = mktime(&local);
            if (time == static_cast<std::time_t>(-1) || local.tm_mday != day ||
                local.tm_mon != month - 1) {
                return false;
            }
            hourStartMs_ = static_cast<std::int64_t>(time) * 1000;
            key_ = key;
        }
        out = hourStartMs_ + (minute * 60 + second) * 1000LL + ms;
        return true;
    }

private:
    std::int64_t key_ = -1;
    std::int64_t hourStartMs_ = 0;
};

// "2026-03-14T09:26:53.589,temp,thyst,tos" (milliseconds optional, one to three digits).
bool ParseCsvRow(std::string_view line, LocalTimes& times, LogRow& row) {
    const char* p = line.data();
    const char* const end = p + line.size();
    if (line.size() < 19) return false;
    for (int i = 0; i < 4; ++i) {
        if (!IsDigit(p[i])) return false;
    }
    const int year = (p[0] - '0') * 1000 + (p[1] - '0') * 100 + (p[2] - '0') * 10 + (p[3] - '0');
    if (p[4] != '-' || p[7] != '-' || (p[10] != 'T' && p[10] != ' ') || p[13] != ':' ||
        p[16] != ':') {
        return false;
    }
    const int month = TwoDigits(p + 5);
    const int day = TwoDigits(p + 8);
    const int hour = TwoDigits(p + 11);
    const int minute = TwoDigits(p + 14);
    const int second = TwoDigits(p + 17);
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 ||
        minute > 59 || second < 0 || second > 60) {
        return false;
    }
    p += 19;
    int ms = 0;
    if (p < end && *p == '.') {
        ++p;
        int scale = 100;
        const char* const digits = p;
        while (p < end && IsDigit(*p) && p - digits < 3) {
            ms += (*p - '0') * scale;
            scale /= 10;
            ++p;
        }
        if (p == digits || (p < end && IsDigit(*p))) return false;
    }
    if (!times.ToEpochMs(year, month, day, hour, minute, second, ms, row.timeMs)) return false;
    std::array<double, 3> fields{};
    for (double& field : fields) {
        if (p == end || *p != ',') return false;
        p = SkipBlanks(p + 1, end);
        p = ParseNumber(p, end, field);
        if (p == nullptr) return false;
    }
    if (SkipBlanks(p, end) != end) return false;
    row.temperature = static_cast<float>(fields[0]);
    row.thyst = static_cast<float>(fields[1]);
    row.tos = static_cast<float>(fields[2]);
    return true;
}

// The line as the user would recognise it in a message: control and non-ASCII bytes as '?',
// long lines cut.
std::string Shown(std::string_view line) {
    constexpr std::size_t Longest = 60;
    std::string text;
    for (const char c : line.substr(0, Longest)) {
        const auto byte = static_cast<unsigned char>(c);
        text += byte >= 0x20 && byte < 0x7f ? c : '?';
    }
    if (line.size() > Longest) text += "...";
    return text;
}

LogReadResult Failure(int line, std::string message) {
    LogReadResult result;
    result.errorLine = line;
    result.error = line > 0 ? "Line " + std::to_string(line) + ": " + message : std::move(message);
    return result;
}

std::string Expected(std::string_view what, std::string_view line) {
    return std::string(what) + ", found \"" + Shown(line) + "\".";
}

}  // namespace

LogReadResult ParseLog(std::string_view bytes) {
    if (bytes.substr(0, Utf8Bom.size()) == Utf8Bom) bytes.remove_prefix(Utf8Bom.size());

    enum class State { Start, ClassicTitle, ClassicData, CsvData };
    State state = State::Start;
    LogReadResult result;
    LogContent& content = result.content;
    LocalTimes times;
    std::size_t pos = 0;
    int lineNumber = 0;
    while (pos < bytes.size()) {
        ++lineNumber;
        const std::size_t newline = bytes.find('\n', pos);
        const bool complete = newline != std::string_view::npos;
        std::string_view line =
            bytes.substr(pos, complete ? newline - pos : std::string_view::npos);
        pos = complete ? newline + 1 : bytes.size();
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

        // A failure on an unfinished last line is a line still being written, not damage.
        auto fail = [&](std::string message) {
            if (!complete) {
                content.note = "The last line (line " + std::to_string(lineNumber) +
                               ") was not complete and was left out.";
                return false;
            }
            result = Failure(lineNumber, std::move(message));
            return true;
        };

        LogRow row{};
        switch (state) {
            case State::Start:
                if (line.empty()) break;
                if (line == ClassicTitle) {
                    content.kind = LogKind::Classic;
                    state = State::ClassicTitle;
                } else if (line == CsvColumns()) {
                    content.kind = LogKind::DataCsv;
                    content.runs.emplace_back();
                    content.runs.back().rows.reserve(bytes.size() / 36);
                    state = State::CsvData;
                } else if (fail(Expected("this is not a log of this program: expected \"" +
                                             std::string(ClassicTitle) + "\" or the header \"" +
                                             std::string(CsvColumns()) + "\"",
                                         line))) {
                    return result;
                }
                break;
            case State::ClassicTitle:
                if (line.empty()) break;
                if (line == ClassicColumns || line == ClassicColumnsUtf8) {
                    // Lines of a day's run are about 20 bytes; the first run usually is the
                    // whole file.
                    content.runs.emplace_back();
                    if (content.runs.size() == 1)
                        content.runs.back().rows.reserve(bytes.size() / 20);
                    state = State::ClassicData;
                } else if (fail(Expected("expected the column names \"Time,Temp \xc2\xb0"
                                         "C,THYST "
                                         "\xc2\xb0"
                                         "C,TOS \xc2\xb0"
                                         "C\"",
                                         line))) {
                    return result;
                }
                break;
            case State::ClassicData:
                if (line.empty()) break;
                if (ParseClassicRow(line, row)) {
                    LogRun& run = content.runs.back();
                    if (run.rows.empty()) run.firstLine = lineNumber;
                    run.rows.push_back(row);
                } else if (line == ClassicTitle) {
                    state = State::ClassicTitle;
                } else if (fail(
                               Expected("expected four numbers, each followed by a comma", line))) {
                    return result;
                }
                break;
            case State::CsvData:
                if (line.empty()) break;
                if (ParseCsvRow(line, times, row)) {
                    LogRun& run = content.runs.back();
                    if (run.rows.empty()) run.firstLine = lineNumber;
                    run.rows.push_back(row);
                } else if (fail(Expected("expected a local time such as 2026-03-14T09:26:53.589 "
                                         "and three numbers, separated by commas",
                                         line))) {
                    return result;
                }
                break;
        }
    }
    if (state == State::Start) {
        return Failure(0, content.note.empty()
                              ? "The file is empty: it holds no log."
                              : "The file holds no log: its only line was not complete.");
    }
    if (state == State::ClassicTitle && content.runs.empty()) {
        return Failure(0, "The file ends before the column names of its first run.");
    }
    result.ok = true;
    return result;
}

LogReadResult ReadLogFile(const std::string& path) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                         std::fclose);
    if (!file) return Failure(0, "The file could not be opened.");
    if (std::fseek(file.get(), 0, SEEK_END) != 0) return Failure(0, "The file could not be read.");
    const long size = std::ftell(file.get());
    if (size < 0 || std::fseek(file.get(), 0, SEEK_SET) != 0) {
        return Failure(0, "The file could not be read.");
    }
    // Not zeroed first: a day's log is tens of megabytes, all overwritten by the read.
    const auto bytes = std::make_unique_for_overwrite<char[]>(static_cast<std::size_t>(size) + 1);
    const std::size_t read = std::fread(bytes.get(), 1, static_cast<std::size_t>(size), file.get());
    if (read != static_cast<std::size_t>(size) || std::ferror(file.get())) {
        return Failure(0, "The file could not be read.");
    }
    return ParseLog(std::string_view(bytes.get(), read));
}

}  // namespace logformat
