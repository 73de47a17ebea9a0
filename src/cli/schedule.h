#pragma once

#include <cstdint>
#include <optional>

// When samples are due, on a monotonic clock in microseconds. Sample n is due at
// start + n * interval, so lateness never accumulates; a sample taken late takes the latest
// slot already due, and the slots skipped over are counted as missed, not made up.
class SampleSchedule {
public:
    // `endUs`: no slot due at or after it is taken (the duration); nullopt: no end.
    SampleSchedule(int64_t startUs, int64_t intervalUs, std::optional<int64_t> endUs = {});

    // When the next sample is due.
    int64_t NextDueUs() const;

    // Takes the sample for the clock reading `nowUs`, which is at or after NextDueUs(). Returns
    // false, taking nothing, when the slot due now lies at or after the end.
    bool Take(int64_t nowUs);

    // True when the next slot lies at or after the end.
    bool Finished() const;

    uint64_t Missed() const { return missed_; }
    uint64_t Taken() const { return taken_; }

private:
    int64_t start_;
    int64_t interval_;
    std::optional<int64_t> end_;
    int64_t next_ = 0;  // index of the next slot to take
    uint64_t missed_ = 0;
    uint64_t taken_ = 0;
};
