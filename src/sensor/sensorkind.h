#pragma once

#include <QString>
#include <cstdint>
#include <optional>

#include "common/devicekind.h"

// The two device types (common/devicekind.h), by the names the command line and the csv log use
// and by the titles the window's lists show.

QString SensorKindName(SensorKind kind);   // "rq561", "lm75"
QString SensorKindTitle(SensorKind kind);  // "RQ561", "LM75"
std::optional<SensorKind> SensorKindFromName(const QString& name);

// The device type assumed at an address when none is named: the RQ561 at its 0x48, an LM75
// everywhere else. The window and the command line both go by it.
SensorKind DefaultKindAt(int32_t address);

// The device type in use at an address: the one a bus-scan choice named, else the default.
SensorKind KindOf(int32_t address, std::optional<SensorKind> named);

// The addresses a bus scan visits, first to last.
constexpr int32_t ScanFirstAddress = 0x48;
constexpr int32_t ScanLastAddress = 0x4F;

// "0x48"
QString AddressText(int32_t address);
// "0x49 LM75": a sensor as the chart's menus and legend name it.
QString SensorName(int32_t address, SensorKind kind);
