/*
 * Tracks the index of the next slot. Take jumps to the latest due slot when late and counts the
 * slots it jumps over as missed; at the end it counts every slot before the end that was never
 * sampled.
 */
#include "cli/schedule.h"

SampleSchedule::SampleSchedule(int64_t startUs, int64_t intervalUs, std::optional<int64_t> endUs)
    : start_(startUs), interval_(intervalUs), end_(endUs) {}

int64_t SampleSchedule::NextDueUs() const { return start_ + next_ * interval_; }

bool SampleSchedule::Take(int64_t nowUs) {
    int64_t slot = next_;
    // Start 0, interval 100, next_ 2, now 550: slot 5, and missed grows by 3.
    if (nowUs > NextDueUs()) slot = (nowUs - start_) / interval_;
    if (slot < next_) slot = next_;
    if (end_ && start_ + slot * interval_ >= *end_) {
        // Whatever lay between the last sample and the end was missed as well.
        const int64_t lastBeforeEnd = (*end_ - start_ - 1) / interval_;
        if (lastBeforeEnd >= next_) missed_ += static_cast<uint64_t>(lastBeforeEnd - next_ + 1);
        next_ = lastBeforeEnd + 1;
        return false;
    }
    missed_ += static_cast<uint64_t>(slot - next_);
    next_ = slot + 1;
    ++taken_;
    return true;
}

bool SampleSchedule::Finished() const { return end_ && NextDueUs() >= *end_; }
