#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "sensor/reading.h"

// The reads every front end makes of a sensor, with the same transfers in the same order.

// One sample: the temperature, THYST and TOS words, one word read each, in that order, stamped
// with `timeUs` (the caller's monotonic clock). `onWord`, when given, has each word as soon as it
// is read, before the next read (which may end the program).
using SampleWordFn = std::function<void(int32_t reg, uint16_t word)>;
Reading ReadSample(int32_t address, int64_t timeUs, const SampleWordFn& onWord = {});

// The temperature word of a sensor charted beside the selected one: one word read; empty when
// it read 0xFFFF (the sensor did not answer). Only a failed transfer ends the program.
std::optional<uint16_t> ReadChartSensorTemperature(int32_t address);

// One address of a bus scan: whether it answered the start-up's probe and, if it did, its
// temperature word.
struct ScanAnswer {
    int32_t address = 0;
    bool answered = false;
    uint16_t temperature = 0;
};

// Every address from ScanFirstAddress to ScanLastAddress in turn: the probe, then for one that
// answers, one word read of its temperature.
std::vector<ScanAnswer> ScanBus();
