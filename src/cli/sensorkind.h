#pragma once

#include <QString>
#include <cstdint>
#include <optional>

// The two device types by the names the command line and the csv log use.
enum class SensorKind { RQ561, LM75 };

QString SensorKindName(SensorKind kind);  // "rq561", "lm75"
std::optional<SensorKind> SensorKindFromName(const QString& name);

// The device type assumed at an address when none is named, by the window's rule: the RQ561 at
// its 0x48, an LM75 everywhere else.
SensorKind DefaultKindAt(int32_t address);

// "0x48"
QString AddressText(int32_t address);
