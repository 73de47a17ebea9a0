#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "common/devicekind.h"

// A sensor found on the bus, which the chart can show beside the selected one.
struct ChartSensor {
    int32_t address = 0;
    SensorKind kind = SensorKind::LM75;
    bool shown = false;  // its temperature is read on every refresh, charted and logged
    // The last refresh's temperature word; empty before the first and when it did not answer.
    std::optional<uint16_t> temperature;
};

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
    // The sensors found at start-up or by a bus scan, by ascending address; the selected sensor
    // may be among them, and is then not read twice.
    std::vector<ChartSensor> ChartSensors;
    int32_t ReferenceAddress = 0;  // the chart's reference sensor; 0: none
};

// Records a sensor that answered (start-up or bus scan); one already known keeps its kind and
// whether it is shown.
void AddChartSensor(int32_t address, SensorKind kind);

// The one instance. Tests reset it with ResetAppState().
AppState& App();
void ResetAppState();
