#include "logformat/logreader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "logformat/calendar.h"
#include "logformat/classiclog.h"
#include "logformat/classiclogread.h"
#include "logformat/datacsvread.h"
#include "logformat/linesource.h"
#include "logformat/sensorcsv.h"
#include "logformat/sensorcsvread.h"

namespace logformat {

namespace {

constexpr std::string_view Utf8Bom = "\xef\xbb\xbf";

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
                pos = DataLines(
                    bytes, pos,
                    [this](const char* p, const char* end, LogRow& row) {
                        return classicRows_.ReadAt(p, end, row);
                    },
                    [](std::string_view line, LogRow& row) { return ParseClassicRow(line, row); });
            } else if (state_ == State::CsvData) {
                pos = DataLines(
                    bytes, pos,
                    [this](const char* p, const char* end, LogRow& row) {
                        return dataCsvRows_.ReadAt(p, end, hours_, row);
                    },
                    [this](std::string_view line, LogRow& row) {
                        return ParseDataCsvRow(line, hours_, row);
                    });
            } else if (state_ == State::SensorCsvData) {
                pos = SensorDataLines(bytes, pos);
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

    // Whole data lines from pos on, while they read as rows; returns where it stopped. Lines as
    // the program writes them are read by readAt in one pass; any other by parseRow, once its
    // end is found.
    template <typename ReadAt, typename ParseRow>
    [[gnu::flatten]] std::size_t DataLines(std::string_view bytes, std::size_t pos, ReadAt readAt,
                                           ParseRow parseRow) {
        LogRun& run = result_.content.runs.back();
        std::vector<LogRow>& rows = run.rows;
        const char* const data = bytes.data();
        const char* const end = data + bytes.size();
        while (pos < bytes.size()) {
            // Read straight into its place: a row put together elsewhere and then copied costs
            // a stall on every line.
            const bool first = rows.empty();
            LogRow& row = rows.emplace_back();
            const char* next = readAt(data + pos, end, row);
            if (next == nullptr) {
                const std::size_t newline = bytes.find('\n', pos);
                std::string_view line = bytes.substr(pos, newline - pos);
                if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
                if (newline == std::string_view::npos || line.empty() || !parseRow(line, row)) {
                    rows.pop_back();
                    break;
                }
                next = data + newline + 1;
            }
            ++lineNumber_;
            if (first) run.firstLine = lineNumber_;
            pos = static_cast<std::size_t>(next - data);
        }
        return pos;
    }

    // The same for the logger's csv log, whose rows go to their sensor's run.
    [[gnu::flatten]] std::size_t SensorDataLines(std::string_view bytes, std::size_t pos) {
        LogRow row{};
        std::string_view sensor;
        while (pos < bytes.size()) {
            const std::size_t newline = bytes.find('\n', pos);
            if (newline == std::string_view::npos) break;
            std::string_view line = bytes.substr(pos, newline - pos);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            if (line.empty() || !sensorRows_.Parse(line, row, sensor)) break;
            ++lineNumber_;
            AddRow(SensorSeries(sensor), row);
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
                if (IsClassicColumns(line)) {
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
                return fail(Expected(ClassicRowExpected, line));
            case State::CsvData:
                if (ParseDataCsvRow(line, hours_, row)) {
                    AddRow(content.runs.back(), row);
                    return true;
                }
                return fail(Expected(DataCsvRowExpected, line));
            case State::SensorCsvData: {
                std::string_view sensor;
                if (ParseSensorCsvRow(line, row, sensor)) {
                    AddRow(SensorSeries(sensor), row);
                    return true;
                }
                return fail(Expected(SensorCsvRowExpected, line));
            }
        }
        return true;
    }

    // The run of a sensor ("address,device"), made at its first row.
    // The readings of a sensor ("address,device") in the one run of a csv log, made at its first
    // row: the run's own for the first sensor.
    LogSeries& SensorSeries(std::string_view sensor) {
        std::vector<LogRun>& runs = result_.content.runs;
        if (runs.empty()) {
            LogRun& run = runs.emplace_back();
            run.sensor = std::string(sensor);
            std::replace(run.sensor.begin(), run.sensor.end(), ',', ' ');
            run.rows.reserve(sizeHint_ / 64);
        }
        LogRun& run = runs.front();
        // Rows of one sensor often follow each other.
        if (sensor.size() != lastSensor_.size() ||
            !SameBytes(sensor.data(), lastSensor_.data(), sensor.size())) {
            lastSensor_.assign(sensor);
            lastSeries_ = FindSensorSeries(run, sensor);
        }
        return lastSeries_ == 0 ? run : run.otherSensors[lastSeries_ - 1];
    }

    // 0 for the run's own sensor, else 1 + its place among the others.
    static std::size_t FindSensorSeries(LogRun& run, std::string_view sensor) {
        auto same = [sensor](const LogSeries& series) {
            return series.sensor.size() == sensor.size() &&
                   std::equal(sensor.begin(), sensor.end(), series.sensor.begin(),
                              [](char a, char b) { return a == b || (a == ',' && b == ' '); });
        };
        if (same(run)) return 0;
        for (std::size_t i = 0; i < run.otherSensors.size(); ++i) {
            if (same(run.otherSensors[i])) return i + 1;
        }
        LogSeries& series = run.otherSensors.emplace_back();
        series.sensor = std::string(sensor);
        std::replace(series.sensor.begin(), series.sensor.end(), ',', ' ');
        return run.otherSensors.size();
    }

    // The run is passed in: the data-line loop keeps it at hand.
    void AddRow(LogSeries& run, const LogRow& row) {
        if (run.rows.empty()) run.firstLine = lineNumber_;
        run.rows.push_back(row);
    }

    const std::size_t sizeHint_;
    State state_ = State::Start;
    LogReadResult result_;
    bool failed_ = false;
    ClassicRows classicRows_;
    DataCsvRows dataCsvRows_;
    HourStarts hours_;
    SensorCsvRows sensorRows_;
    std::string lastSensor_;
    std::size_t lastSeries_ = 0;
    int lineNumber_ = 0;
};

// Feeds the parser whole lines from `read`.
LogReadResult ParseFrom(std::size_t sizeHint, const ReadBytes& read) {
    Parser parser(sizeHint);
    switch (FeedLines(read, [&parser](std::string_view lines) { return parser.Lines(lines); })) {
        case LineFeed::End:
        case LineFeed::Stopped:
            break;
        case LineFeed::ReadFailed:
            return Failure(0, "The file could not be read.");
        case LineFeed::LineTooLong:
            return Failure(parser.NextLineNumber(),
                           "the line is longer than 16 MiB: this is not a log of this program.");
    }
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

LogReadResult ReadLogFile(const std::string& path, const ReadProgress& progress) {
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
    const auto size = static_cast<std::uint64_t>(st.st_size);
    std::uint64_t done = 0;
    bool stopped = false;
    LogReadResult result = ParseFrom(size, [&](char* to, std::size_t room) -> std::ptrdiff_t {
        if (progress && !progress(done, size)) {
            stopped = true;
            return -1;
        }
        for (;;) {
            const ssize_t n = ::read(fd, to, room);
            if (n >= 0) done += static_cast<std::uint64_t>(n);
            if (n >= 0 || errno != EINTR) return static_cast<std::ptrdiff_t>(n);
        }
    });
    if (stopped) {
        result = Failure(0, "The reading was stopped.");
        result.cancelled = true;
    }
    return result;
}

}  // namespace logformat
