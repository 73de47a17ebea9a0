#pragma once

#include <cstdint>
#include <optional>

#include "sensor/alert.h"
#include "sensor/reading.h"
#include "sensor/sensorkind.h"

// The predicted OS output of a sensor that is sampled now and then, from the transfers the
// program makes to it. The sensor converts many times between two samples and its fault queue
// counts each conversion, but only the last one is seen: the conversions since the previous
// sample are taken to have read the same (at the first sample: the sensor has been converting at
// it for a while). Every view and log of the output asks one of these.
class OsPredictor {
public:
    OsPredictor() = default;
    // `config`: the configuration register in effect.
    OsPredictor(uint8_t config, SensorKind kind);

    // A sample: the conversions since the previous one, then the sample's own register reads,
    // which release an interrupt-mode alert afterwards. Returns the output as those conversions
    // left it, which ActiveAtReading() tells from now on.
    bool Sample(const Reading& reading);

    // Transfers between samples: any register read releases an interrupt-mode alert; a
    // configuration byte read or written is the configuration in effect from now on.
    void RegisterRead();
    void ConfigSeen(uint8_t config);

    // The output at the last sample; empty before the first.
    std::optional<bool> ActiveAtReading() const { return activeAtReading_; }
    uint8_t Config() const { return state_.config; }
    SensorKind Kind() const { return kind_; }

private:
    AlertState state_;
    SensorKind kind_ = SensorKind::RQ561;
    std::optional<int64_t> lastUs_;
    std::optional<bool> activeAtReading_;
};
