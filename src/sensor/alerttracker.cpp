/*
 * Feeds NextAlertState from occasional samples. Each Sample replays the conversions run since the
 * previous sample at the sampled words, reads the output, and then applies the sample's register
 * reads. lastUs_ links one call to the next.
 */
#include "sensor/alerttracker.h"

#include <algorithm>

namespace {

// The sensors' conversion cycles.
constexpr int64_t kRQ561ConversionUs = 40'000;
constexpr int64_t kLM75ConversionUs = 100'000;
// Enough identical conversions for the longest fault queue (6) to trip and settle.
constexpr int64_t kSettledConversions = 12;

}  // namespace

AlertTracker::AlertTracker(uint8_t config, bool lm75)
    : periodUs_(lm75 ? kLM75ConversionUs : kRQ561ConversionUs) {
    state_.config = config;
}

bool AlertTracker::Sample(int64_t nowUs, uint16_t temperature, uint16_t thyst, uint16_t tos,
                          int reads) {
    // Example: on the RQ561, 130 ms since the last sample gives 3 conversions. A 2 s gap gives 50,
    // clamped to 12. A gap shorter than one period still counts as 1.
    const int64_t conversions =
        lastUs_ ? std::clamp<int64_t>((nowUs - *lastUs_) / periodUs_, 1, kSettledConversions)
                : kSettledConversions;
    lastUs_ = nowUs;
    for (int64_t i = 0; i < conversions; ++i) {
        state_ = NextAlertState(state_, AlertConversion(temperature, thyst, tos));
    }
    // The output is taken before the reads, so a latch that these conversions set is still
    // reported once.
    const bool active = AlertActive(state_);
    for (int i = 0; i < reads; ++i) state_ = NextAlertState(state_, AlertRegisterRead());
    return active;
}
