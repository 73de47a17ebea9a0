#pragma once

#include <cstdint>
#include <optional>

#include "sensor/alert.h"

// The predicted alert output of a sensor that is sampled now and then: the sensor converts
// many times between two samples and its fault queue counts each conversion, but only the last
// one is seen. The conversions since the previous sample are taken to have read the same (at
// the first sample: the sensor has been converting at it for a while).
class AlertTracker {
public:
    // `config`: the configuration register in effect; `lm75`: the LM75's slower conversions.
    AlertTracker(uint8_t config, bool lm75);

    // A sample read at `nowUs` (monotonic): the register words as they crossed the bus. Returns
    // the output as those conversions left it; `reads` register reads of the sample follow,
    // which release an interrupt-mode alert afterwards.
    bool Sample(int64_t nowUs, uint16_t temperature, uint16_t thyst, uint16_t tos, int reads);

private:
    AlertState state_;
    int64_t periodUs_;
    std::optional<int64_t> lastUs_;
};
