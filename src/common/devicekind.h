#pragma once

#include <cstdint>

// The two device types. Declared in the lowest layer only so that the shared state can hold the
// kind a bus-scan choice named; their names, titles and the default rule by address live with the
// sensor rules (sensor/sensorkind.h).
enum class SensorKind : uint8_t { RQ561, LM75 };
