#pragma once

#include <QString>
#include <cstdint>
#include <optional>

#include "common/devicekind.h"

// The program's shared state: one instance for the whole run, every field zero, false or
// empty until the code that owns it writes it.
struct AppState {
    int32_t DeviceAddress = 0;  // 7-bit bus address of the selected sensor (72 or 73)
    // The kind a bus-scan choice named; none: the default kind at the address (KindOf).
    std::optional<SensorKind> DeviceKind;
    bool LM75Present = false;         // a device answered at 73 during start-up
    float Temperature = 0.0f;         // degrees C, last temperature reading
    float TemperatureFull = 0.0f;     // the same reading without the resolution mask
    float THYSTValue = 0.0f;          // degrees C
    float TOSValue = 0.0f;            // degrees C
    float RoundedTemperature = 0.0f;  // Temperature rounded to three decimals
    bool PanelUpdating = false;       // true while RefreshConfigPanel sets the lists
    int16_t ResolutionIndex = 0;      // 0..4, selected entry of cmbTempRes
    bool Logging = false;
    QString LogFileName;
    int16_t LogFileNumber = 0;
    QString SampleCount;  // decimal text: data lines written in the current logging run
    int16_t LogIntervalMs = 0;
    bool LogCsv = false;  // the run writes the csv format instead of the classic one
    QString FirmwarePath;
};

// The one instance. Tests reset it with ResetAppState().
AppState& App();
void ResetAppState();
