#pragma once

#include <QString>
#include <cstdint>

#include "sensor/sensorkind.h"

// The Registers tab's texts and its input rules: how a register's raw value and decoded value
// are shown, and what an edited cell may hold. Qt Core only.

// "Temperature", "Configuration", "THYST", "TOS", "One-Shot"; "pointer N" for any other.
QString RegisterName(int32_t pointer);

// 16-bit registers (temperature and setpoints) against the one-byte configuration register.
bool IsWordRegister(int32_t pointer);

// "0x1910" for a word, "0x02" for a byte.
QString RawText(uint16_t value, bool word);

// The word in degrees at full resolution: word / 256 exactly, e.g. "25.0625 °C", "-0.5 °C".
QString DegreesText(uint16_t word);

// The configuration fields by name, as the panel lists name them ("Powered Up, Comparator
// mode, Active Low, 1 Fault, One Shot Disabled, SMBus Alert Disabled"). The LM75 has no one-shot
// or SMBus alert mode; those two are left out for it.
QString ConfigText(uint8_t config, SensorKind kind);

// An edited cell: the register value to write, or why nothing is written.
struct RegisterInput {
    bool ok = false;
    uint16_t value = 0;
    QString error;
};

// Raw hex, with or without 0x: a byte for the configuration register, a word for a setpoint
// (0x0000 to 0xFFFE: all ones would read back as a lost sensor). The LM75 keeps 9 bits of a
// setpoint, so the low 7 bits must be 0 there.
RegisterInput ParseRawInput(const QString& text, int32_t pointer, SensorKind kind);

// A decoded value. Setpoints: degrees (optionally followed by °C or C), -128 to 127 as on the
// sliders, in the register's steps (1/256 °C on the RQ561, 0.5 °C on the LM75), never the word
// of all ones. Configuration: field values as ConfigText writes them, separated by commas, at
// most one value per field; fields not named keep `current`.
RegisterInput ParseDecodedInput(const QString& text, int32_t pointer, SensorKind kind,
                                uint8_t current);
