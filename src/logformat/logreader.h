#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "logformat/datacsv.h"

// Reading back the logs the program writes: the classic log (a header block at every start of
// logging, then "time, temp, THYST, TOS," lines; several runs may share one file) and the data CSV.
namespace logformat {

// Classic: the classic log. DataCsv: the chart's saved data. SensorCsv: the logger's csv log.
enum class LogKind { Classic, DataCsv, SensorCsv };

// One sensor's readings, or a run's.
struct LogSeries {
    int firstLine = 0;  // line number (from 1) of the first data line, 0 when there is none
    std::vector<LogRow> rows;
    std::string sensor;  // SensorCsv: the sensor the readings are of, "0x48 rq561"
};

// A run is the readings of its first sensor; a csv log of several sensors has the others' beside
// them.
struct LogRun : LogSeries {
    std::vector<LogSeries> otherSensors;  // SensorCsv: in the order they first appear
};

struct LogContent {
    LogKind kind = LogKind::Classic;
    // Classic: one run per header block, times from the start of that run. Data CSV: one run,
    // times since the epoch. Sensor CSV: one run, with a series per sensor, times since the
    // epoch.
    std::vector<LogRun> runs;
    std::string note;  // something the reader passed over, for the user; empty when nothing was
};

struct LogReadResult {
    bool ok = false;
    LogContent content;
    // When not ok: why, for the user, naming the line when one is at fault (errorLine from 1;
    // 0 when the fault is not in a line, such as a file that cannot be opened).
    std::string error;
    int errorLine = 0;
    bool cancelled = false;  // the reading was stopped by its progress call
};

// Told the bytes read so far and the file's size as a file is read; false stops the reading.
using ReadProgress = std::function<bool(std::uint64_t done, std::uint64_t size)>;

// Parses a whole file's bytes. A last line without its line end that cannot be read is taken for
// one that was still being written: it is left out and mentioned in the note.
LogReadResult ParseLog(std::string_view bytes);

// Reads and parses the file at path (UTF-8 file name). `progress`, when given, is called after
// each piece read (on the reading thread).
LogReadResult ReadLogFile(const std::string& path, const ReadProgress& progress = {});

}  // namespace logformat
