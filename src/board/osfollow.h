#pragma once

#include <cstdint>
#include <optional>

#include "sensor/reading.h"
#include "sensor/sensorkind.h"

// The predicted OS output of each sensor on the bus, as the board's own transfers leave it:
// every register read of an address releases its interrupt-mode alert, every configuration byte
// read or written is its configuration from then on, and each sample moves its conversions on.
// The window's Registers indicator, its chart band and its csv log, and the command line's log,
// all ask here, so they cannot disagree.

// A sample of `address`, as ReadSample read it, from a sensor of `kind` (another kind than
// before starts that address's prediction afresh, with the configuration last seen). Returns the
// output at the reading.
bool PredictOsAtSample(int32_t address, SensorKind kind, const Reading& reading);

// The output at `address`'s last sample; empty before the first.
std::optional<bool> PredictedOsAtReading(int32_t address);
// The configuration in effect at `address`, as last read or written (0 before).
uint8_t PredictedOsConfig(int32_t address);

// Every address starts afresh: nothing known of any output or configuration.
void ForgetOsPredictions();

// The board link's transfers, as they succeed.
void FollowRegisterRead(int32_t address, int32_t reg, std::optional<uint8_t> configByte);
void FollowConfigWrite(int32_t address, uint8_t config);
