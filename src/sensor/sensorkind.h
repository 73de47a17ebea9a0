#pragma once

#include <QString>
#include <cstdint>
#include <optional>

// The two device types, by the names the command line and the csv log use and by the titles
// the window's lists show.
enum class SensorKind { RQ561, LM75 };

QString SensorKindName(SensorKind kind);   // "rq561", "lm75"
QString SensorKindTitle(SensorKind kind);  // "RQ561", "LM75"
std::optional<SensorKind> SensorKindFromName(const QString& name);

// The device type assumed at an address when none is named: the RQ561 at its 0x48, an LM75
// everywhere else. The window and the command line both go by it.
SensorKind DefaultKindAt(int32_t address);

// The device type of AppState::DeviceType (by address, or named by a bus-scan choice) at an
// address.
SensorKind KindOf(int32_t address, int16_t deviceType);

// The addresses a bus scan visits, first to last.
constexpr int32_t ScanFirstAddress = 0x48;
constexpr int32_t ScanLastAddress = 0x4F;

// "0x48"
QString AddressText(int32_t address);
// "0x49 LM75": a sensor as the chart's menus and legend name it.
QString SensorName(int32_t address, SensorKind kind);
