#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

#include "cli/args.h"
#include "cli/metrics.h"

class LogOutput;

// The clocks and the waiting of a log run, so that a test can drive them.
class LogClock {
public:
    virtual ~LogClock() = default;
    virtual int64_t MonotonicUs() = 0;
    virtual int64_t WallMs() = 0;  // ms since 1970, UTC
    // Waits until MonotonicUs() reaches `deadlineUs`; false as soon as a stop is requested.
    virtual bool SleepUntil(int64_t deadlineUs) = 0;
    // True when a stop has been requested (checked after each sample).
    virtual bool StopRequested() = 0;
};

struct LogResult {
    int exitCode = ExitOk;
    uint64_t rows = 0;  // rows written (one per sensor per sample)
    uint64_t missed = 0;
    int64_t durationUs = 0;
    QString error;  // set with ExitWrite: names the file and the reason
};

// Where a log run reports while it runs: the status line, given each sensor's latest sample
// after every sample (an empty function: no status line).
struct LogReporting {
    std::function<void(int64_t elapsedUs, uint64_t rows, const std::vector<SensorSample>& samples)>
        status;
};

// Samples the sensors of `options` until the count or duration is reached, a stop is requested
// or the reader of a pipe has gone, writing rows to `output` (opened, header not yet written)
// and to `metrics` (claimed already; without one, the file of --metrics is claimed here and a
// refusal ends the run with ExitUsage). The board must be up. A failed transfer ends the
// program through the board link.
LogResult RunLog(const CliOptions& options, LogOutput& output, LogClock& clock,
                 const LogReporting& reporting = {}, MetricsFile* metrics = nullptr);

// "12 rows, 0 missed samples, 3.012 s"
// "1 row", "2 rows": a count with its noun in the right number.
QString CountText(uint64_t count, const char* noun);
QString LogSummary(const LogResult& result);
