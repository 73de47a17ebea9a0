#include "logformat/logreader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>

#include "logformat/calendar.h"
#include "logformat/classiclog.h"
#include "logformat/decimalscan.h"
#include "logformat/sensorcsv.h"

namespace logformat {

namespace {

constexpr std::string_view Utf8Bom = "\xef\xbb\xbf";

// The classic column names re-saved as UTF-8 by an editor: the degree sign as two bytes.
const std::string& ClassicColumnsUtf8() {
    static const std::string text = [] {
        std::string utf8;
        for (const char c : ClassicColumns) {
            if (c == '\xb0') utf8 += '\xc2';
            utf8 += c;
        }
        return utf8;
    }();
    return text;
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

// The classic data line. Most lines are as the logger writes them and are read without
// floating-point parsing; anything else (an exponent, a plus sign, tabs, long numbers) is read
// the general way.
bool ParseClassicRow(std::string_view line, LogRow& row) {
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

// An optional fraction of a second after a time, ".5" to ".589", as milliseconds: the position
// after it, or nullptr when it is not of that form.
const char* ReadMilliseconds(const char* p, const char* end, int& ms) {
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

// "2026-12-13T06:00:00.000+01:00": a local time with its offset from UTC (or "Z"), to epoch
// milliseconds. The offset makes it exact: no time zone is looked up.
bool ParseOffsetTime(std::string_view text, std::int64_t& out) {
    const char* p = text.data();
    const char* const end = p + text.size();
    if (text.size() < 20 || p[4] != '-' || p[7] != '-' || p[10] != 'T' || p[13] != ':' ||
        p[16] != ':') {
        return false;
    }
    const int century = TwoDigits(p);
    const int year = century * 100 + TwoDigits(p + 2);
    const int month = TwoDigits(p + 5);
    const int day = TwoDigits(p + 8);
    const int hour = TwoDigits(p + 11);
    const int minute = TwoDigits(p + 14);
    const int second = TwoDigits(p + 17);
    if (century < 0 || year < century * 100 || month < 1 || month > 12 || day < 1 ||
        day > DaysInMonth(year, month) || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
        second < 0 || second > 60) {
        return false;
    }
    int ms = 0;
    p = ReadMilliseconds(p + 19, end, ms);
    if (p == nullptr) return false;
    int offsetMinutes = 0;
    if (end - p == 1 && *p == 'Z') {
        offsetMinutes = 0;
    } else if (end - p == 6 && (*p == '+' || *p == '-') && p[3] == ':') {
        const int hours = TwoDigits(p + 1);
        const int minutes = TwoDigits(p + 4);
        if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59) return false;
        offsetMinutes = (*p == '-' ? -1 : 1) * (hours * 60 + minutes);
    } else {
        return false;
    }
    const std::int64_t seconds = DaysFromCivil(year, month, day) * 86400 + hour * 3600 +
                                 minute * 60 + second - offsetMinutes * 60;
    out = seconds * 1000 + ms;
    return true;
}

// The whole of text is one number.
bool WholeNumber(std::string_view text, double& out) {
    const char* const end = text.data() + text.size();
    return !text.empty() && ParseNumber(text.data(), end, out) == end;
}

// "time,elapsed_s,address,device,temperature_c,thyst_c,tos_c,os_output" as the logger writes
// it; `sensor` is the "address,device" part of the line.
bool ParseSensorCsvRow(std::string_view line, LogRow& row, std::string_view& sensor) {
    std::array<std::string_view, 8> fields;
    std::size_t start = 0;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const std::size_t comma = line.find(',', start);
        if ((comma == std::string_view::npos) != (i + 1 == fields.size())) return false;
        fields[i] = line.substr(start, comma == std::string_view::npos ? comma : comma - start);
        start = comma + 1;
    }
    const std::string_view address = fields[2];
    const std::string_view device = fields[3];
    double elapsed = 0;
    std::array<double, 3> values{};
    const bool hex = address.size() >= 3 && address.size() <= 4 && address.substr(0, 2) == "0x" &&
                     address.find_first_not_of("0123456789abcdefABCDEF", 2) == address.npos;
    if (!ParseOffsetTime(fields[0], row.timeMs) || !WholeNumber(fields[1], elapsed) || !hex ||
        (device != "rq561" && device != "lm75") || !WholeNumber(fields[4], values[0]) ||
        !WholeNumber(fields[5], values[1]) || !WholeNumber(fields[6], values[2]) ||
        (fields[7] != "0" && fields[7] != "1")) {
        return false;
    }
    row.temperature = static_cast<float>(values[0]);
    row.thyst = static_cast<float>(values[1]);
    row.tos = static_cast<float>(values[2]);
    sensor = std::string_view(address.data(), address.size() + 1 + device.size());
    return true;
}

// "2026-03-14T09:26:53.589,temp,thyst,tos" (milliseconds optional, one to three digits).
bool ParseCsvRow(std::string_view line, HourStarts& hours, LogRow& row) {
    const char* p = line.data();
    const char* const end = p + line.size();
    std::int64_t hourStartMs = 0;
    if (line.size() < 19 || !hours.Find(p, hourStartMs) || p[13] != ':' || p[16] != ':') {
        return false;
    }
    const int minute = TwoDigits(p + 14);
    const int second = TwoDigits(p + 17);
    if (minute < 0 || minute > 59 || second < 0 || second > 60) return false;
    int ms = 0;
    p = ReadMilliseconds(p + 19, end, ms);
    if (p == nullptr) return false;
    row.timeMs = hourStartMs + (minute * 60 + second) * 1000LL + ms;
    // The values as this program writes them, else the general way.
    const char* const values = p;
    std::array<Decimal, 3> decimals;
    for (Decimal& decimal : decimals) {
        p = p != end && *p == ',' ? ReadDecimal(p + 1, end, decimal) : nullptr;
        if (p == nullptr) break;
    }
    if (p != nullptr) {
        while (p < end && *p == ' ') ++p;
        if (p == end && DecimalToFloat(decimals[0], row.temperature) &&
            DecimalToFloat(decimals[1], row.thyst) && DecimalToFloat(decimals[2], row.tos)) {
            return true;
        }
    }
    p = values;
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

// Parses a log piece by piece. The state is one of the log's parts; data lines, nearly all of a
// log, are read in a tight loop of their own.
class Parser {
public:
    explicit Parser(std::size_t sizeHint) : sizeHint_(sizeHint) {}

    // The lines of `bytes`; a last line without its line end is taken as not complete, so a
    // caller that has more to come passes whole lines only. At least ScanPadding bytes after
    // `bytes` must be readable. False once the file is known to be no log: Finish() says why.
    bool Lines(std::string_view bytes) {
        std::size_t pos = 0;
        while (pos < bytes.size()) {
            if (state_ == State::ClassicData) {
                pos = DataLines(bytes, pos, [](std::string_view line, LogRow& row) {
                    return ParseClassicRow(line, row);
                });
            } else if (state_ == State::CsvData) {
                pos = DataLines(bytes, pos, [this](std::string_view line, LogRow& row) {
                    return ParseCsvRow(line, hours_, row);
                });
            }
            if (pos >= bytes.size()) break;
            const std::size_t newline = bytes.find('\n', pos);
            const bool complete = newline != std::string_view::npos;
            std::string_view line =
                bytes.substr(pos, complete ? newline - pos : std::string_view::npos);
            pos = complete ? newline + 1 : bytes.size();
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            if (lineNumber_ == 0 && line.substr(0, Utf8Bom.size()) == Utf8Bom) {
                line.remove_prefix(Utf8Bom.size());
            }
            ++lineNumber_;
            if (!Line(line, complete)) return false;
        }
        return true;
    }

    int NextLineNumber() const { return lineNumber_ + 1; }

    LogReadResult Finish() {
        if (failed_) return std::move(result_);
        if (state_ == State::Start) {
            return Failure(0, result_.content.note.empty()
                                  ? "The file is empty: it holds no log."
                                  : "The file holds no log: its only line was not complete.");
        }
        if (state_ == State::ClassicTitle && result_.content.runs.empty()) {
            return Failure(0, "The file ends before the column names of its first run.");
        }
        result_.ok = true;
        return std::move(result_);
    }

private:
    enum class State { Start, ClassicTitle, ClassicData, CsvData, SensorCsvData };

    // Whole data lines from pos on, while they read as rows; returns where it stopped.
    template <typename ParseRow>
    [[gnu::flatten]] std::size_t DataLines(std::string_view bytes, std::size_t pos,
                                           ParseRow parseRow) {
        LogRun& run = result_.content.runs.back();
        LogRow row{};
        while (pos < bytes.size()) {
            const std::size_t newline = bytes.find('\n', pos);
            if (newline == std::string_view::npos) break;
            std::string_view line = bytes.substr(pos, newline - pos);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            if (line.empty() || !parseRow(line, row)) break;
            ++lineNumber_;
            AddRow(run, row);
            pos = newline + 1;
        }
        return pos;
    }

    // One line of any part. False when it ends the reading.
    bool Line(std::string_view line, bool complete) {
        LogContent& content = result_.content;
        // A failure on an unfinished last line is a line still being written, not damage.
        auto fail = [&](std::string message) {
            if (!complete) {
                content.note = "The last line (line " + std::to_string(lineNumber_) +
                               ") was not complete and was left out.";
                return true;
            }
            result_ = Failure(lineNumber_, std::move(message));
            failed_ = true;
            return false;
        };
        if (line.empty()) return true;
        LogRow row{};
        switch (state_) {
            case State::Start:
                if (line == ::ClassicTitle) {
                    content.kind = LogKind::Classic;
                    state_ = State::ClassicTitle;
                    return true;
                }
                if (line == DataCsvColumns) {
                    content.kind = LogKind::DataCsv;
                    content.runs.emplace_back();
                    content.runs.back().rows.reserve(sizeHint_ / 36);
                    state_ = State::CsvData;
                    return true;
                }
                if (line == ::SensorCsvColumns) {
                    content.kind = LogKind::SensorCsv;
                    state_ = State::SensorCsvData;
                    return true;
                }
                return fail(Expected("this is not a log of this program: expected \"" +
                                         std::string(::ClassicTitle) + "\", the header \"" +
                                         std::string(DataCsvColumns) + "\" or the header \"" +
                                         std::string(::SensorCsvColumns) + "\"",
                                     line));
            case State::ClassicTitle:
                if (line == ::ClassicColumns || line == ClassicColumnsUtf8()) {
                    // Lines of a day's run are about 20 bytes; the first run usually is the
                    // whole file.
                    content.runs.emplace_back();
                    if (content.runs.size() == 1) content.runs.back().rows.reserve(sizeHint_ / 20);
                    state_ = State::ClassicData;
                    return true;
                }
                return fail(
                    Expected("expected the column names \"" + ClassicColumnsUtf8() + "\"", line));
            case State::ClassicData:
                if (ParseClassicRow(line, row)) {
                    AddRow(content.runs.back(), row);
                    return true;
                }
                if (line == ::ClassicTitle) {
                    state_ = State::ClassicTitle;
                    return true;
                }
                return fail(Expected("expected four numbers, each followed by a comma", line));
            case State::CsvData:
                if (ParseCsvRow(line, hours_, row)) {
                    AddRow(content.runs.back(), row);
                    return true;
                }
                return fail(
                    Expected("expected a local time such as 2026-03-14T09:26:53.589 "
                             "and three numbers, separated by commas",
                             line));
            case State::SensorCsvData: {
                std::string_view sensor;
                if (ParseSensorCsvRow(line, row, sensor)) {
                    AddRow(SensorRun(sensor), row);
                    return true;
                }
                return fail(
                    Expected("expected a time such as 2026-12-13T06:00:00.000+01:00, "
                             "the seconds since the start, an address such as 0x48, "
                             "rq561 or lm75, three numbers and 0 or 1, separated by "
                             "commas",
                             line));
            }
        }
        return true;
    }

    // The run of a sensor ("address,device"), made at its first row.
    LogRun& SensorRun(std::string_view sensor) {
        std::vector<LogRun>& runs = result_.content.runs;
        for (LogRun& run : runs) {
            if (run.sensor.size() == sensor.size() &&
                std::equal(sensor.begin(), sensor.end(), run.sensor.begin(),
                           [](char a, char b) { return a == b || (a == ',' && b == ' '); })) {
                return run;
            }
        }
        LogRun& run = runs.emplace_back();
        run.sensor = std::string(sensor);
        std::replace(run.sensor.begin(), run.sensor.end(), ',', ' ');
        return run;
    }

    // The run is passed in: the data-line loop keeps it at hand.
    void AddRow(LogRun& run, const LogRow& row) {
        if (run.rows.empty()) run.firstLine = lineNumber_;
        run.rows.push_back(row);
    }

    const std::size_t sizeHint_;
    State state_ = State::Start;
    LogReadResult result_;
    bool failed_ = false;
    HourStarts hours_;
    int lineNumber_ = 0;
};

constexpr std::size_t LongestLine = std::size_t{16} << 20;

// Feeds the parser whole lines from `read` (a read(2)-like call: bytes read, 0 at the end, -1 on
// an error) through one buffer of a fixed size, so that a day's log is never all in memory and
// what is parsed is still in the cache.
template <typename Read>
LogReadResult ParseFrom(std::size_t sizeHint, Read read) {
    std::size_t capacity = std::size_t{1} << 17;
    // Zeroed, so that the padding and what lies past the bytes read are set.
    auto buffer = std::make_unique<char[]>(capacity + ScanPadding);
    std::size_t filled = 0;
    Parser parser(sizeHint);
    for (;;) {
        if (filled == capacity) {
            // A line longer than the buffer: make room for it, up to a size no log line comes
            // near, so that a large file without line ends is not read whole into memory.
            if (capacity >= LongestLine) {
                return Failure(parser.NextLineNumber(),
                               "the line is longer than 16 MiB: this is not a log of this "
                               "program.");
            }
            auto bigger = std::make_unique<char[]>(2 * capacity + ScanPadding);
            std::memcpy(bigger.get(), buffer.get(), filled);
            buffer = std::move(bigger);
            capacity *= 2;
        }
        const std::ptrdiff_t got = read(buffer.get() + filled, capacity - filled);
        if (got < 0) return Failure(0, "The file could not be read.");
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
        const auto* last = static_cast<const char*>(memrchr(buffer.get(), '\n', filled));
        if (last == nullptr) continue;
        const auto whole = static_cast<std::size_t>(last - buffer.get()) + 1;
        // The bytes after the whole lines are the next line's start: none is past the buffer.
        if (!parser.Lines(std::string_view(buffer.get(), whole))) return parser.Finish();
        std::memmove(buffer.get(), buffer.get() + whole, filled - whole);
        filled -= whole;
    }
    std::memset(buffer.get() + filled, 0, ScanPadding);  // the last line ends at a zero byte
    parser.Lines(std::string_view(buffer.get(), filled));
    return parser.Finish();
}

}  // namespace

LogReadResult ParseLog(std::string_view bytes) {
    std::size_t pos = 0;
    return ParseFrom(bytes.size(), [&](char* to, std::size_t room) {
        const std::size_t n = std::min(room, bytes.size() - pos);
        std::memcpy(to, bytes.data() + pos, n);
        pos += n;
        return static_cast<std::ptrdiff_t>(n);
    });
}

LogReadResult ReadLogFile(const std::string& path) {
    // O_NONBLOCK: a FIFO or a device must not hold the window up; only a regular file is read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return Failure(0, "The file could not be opened.");
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) return Failure(0, "The file could not be read.");
    if (!S_ISREG(st.st_mode))
        return Failure(0, "The file could not be opened: it is not a regular file.");
    return ParseFrom(static_cast<std::size_t>(st.st_size), [fd](char* to, std::size_t room) {
        for (;;) {
            const ssize_t n = ::read(fd, to, room);
            if (n >= 0 || errno != EINTR) return static_cast<std::ptrdiff_t>(n);
        }
    });
}

}  // namespace logformat
