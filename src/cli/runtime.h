#pragma once

#include <signal.h>

#include <QByteArray>
#include <cstdint>
#include <vector>

#include "cli/logrun.h"
#include "cli/metrics.h"

// The real clocks. SIGINT, SIGTERM and SIGHUP are blocked while an object lives and taken as a stop
// request by the waits, so a signal never interrupts a row half-way.
class SystemLogClock final : public LogClock {
public:
    SystemLogClock();
    ~SystemLogClock() override;
    int64_t MonotonicUs() override;
    int64_t WallMs() override;
    bool SleepUntil(int64_t deadlineUs) override;
    bool StopRequested() override;

private:
    sigset_t stopSignals_{};
    sigset_t previousMask_{};
    bool stopped_ = false;
};

// The one-line status on a terminal, rewritten in place at most four times a second; the
// readings are put into words only when the line is rewritten.
class StatusLine {
public:
    explicit StatusLine(int fd) : fd_(fd) {}
    void Update(int64_t elapsedUs, uint64_t rows, const std::vector<SensorSample>& samples);
    // Removes the line, so that what follows starts on a clean line.
    void Clear();

private:
    int fd_;
    bool shown_ = false;
    int64_t lastUs_ = -1;
};
