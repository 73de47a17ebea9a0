#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>

// Register map and value rules of the two supported sensors. Pure functions, no I/O.

constexpr int32_t RQ561Address = 72;  // 0x48
constexpr int32_t LM75Address = 73;   // 0x49

constexpr int32_t RegTemperature = 0;
constexpr int32_t RegConfig = 1;
constexpr int32_t RegTHYST = 2;
constexpr int32_t RegTOS = 3;
constexpr int32_t RegOneShot = 4;

// One byte read from the temperature register's high byte that means "nobody answered".
constexpr int ProbeAbsentValue = 255;

// Mask applied to the 12-bit temperature code for ResolutionIndex 0..4 (0: none, 0xFFFF; an
// index outside 0..4 also masks nothing).
int32_t ResolutionMask(int resolutionIndex);

// Temperature code (word / 16, rounded, 0..4096) to degrees: code / 16, then values above
// 127 have 256 subtracted.
float CodeToDegrees(int32_t code);

// Periodic reading: the code masked to the resolution, then CodeToDegrees.
float MaskedCodeToDegrees(int32_t code, int resolutionIndex);

// Rounding of a word read: (msb * 256 + lsb) / 16 to the nearest integer, ties to even.
int32_t WordToCode(uint8_t msb, uint8_t lsb);

// Setpoint word written from a slider value in degrees: value * 256, nearest, ties to even.
// Returns false when the product is not finite or does not fit 32 bits.
bool SetpointWord(double degrees, int32_t* word);

// High-byte read-back: 0..127 stay, 128..255 become -128..-1.
int SignedHighByte(int highByte);

// A setpoint word that reads back as all ones, which the reads take for a sensor that no longer
// answers: writing it would end the run.
bool SetpointReadsAsLost(uint16_t word);

// Configuration register fields, with the texts the panel lists show.
enum class ConfigField { ShutDown, IntMode, AlertPolarity, FaultQueue, OneShot, SMBusAlert };

struct ConfigFieldInfo {
    ConfigField field;
    uint8_t mask;       // bits of the field in the register
    uint8_t clearMask;  // AND mask that clears the field
};
const ConfigFieldInfo& FieldInfo(ConfigField field);

// The list entries of each field, in list order.
const QStringList& FieldEntries(ConfigField field);

// The entry index a register value selects for a field (the panel's display rule).
int FieldEntryIndex(ConfigField field, uint8_t config);

// The register value after the user picked `entryText` in the field's list: one field
// changed, every other bit (bit 6 included) as read. For a two-entry field any text other than
// the compared entry clears the bit; for the fault queue a text that is no entry changes nothing.
uint8_t FieldWrite(ConfigField field, uint8_t config, const QString& entryText);

// Devices: list entries of cmbDevice and the chart titles.
const QStringList& DeviceEntries();  // "RQ561", "LM75"
QString ChartTitle(int32_t deviceAddress);

// The chart's fixed value scale in degrees, bottom to top: what the sensors can report.
constexpr double ChartScaleBottom = -55;
constexpr double ChartScaleTop = 127;

// Resolution list entries, "12-Bit" .. "8-bit".
const QStringList& ResolutionEntries();
