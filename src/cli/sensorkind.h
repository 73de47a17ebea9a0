#pragma once

#include <QString>
#include <cstdint>
#include <optional>

// The two device types by the names the command line and the csv log use.
enum class SensorKind { RQ561, LM75 };

QString SensorKindName(SensorKind kind);  // "rq561", "lm75"
std::optional<SensorKind> SensorKindFromName(const QString& name);

// The device type assumed at an address when none is named: the LM75 at its usual 0x49,
// the RQ561 everywhere else.
SensorKind DefaultKindAt(int32_t address);

// "0x48"
QString AddressText(int32_t address);
