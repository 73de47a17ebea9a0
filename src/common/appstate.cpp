/*
 * Holds the single shared AppState and keeps its chart sensor list ordered by address.
 */
#include "common/appstate.h"

AppState& App() {
    static AppState state;
    return state;
}

void ResetAppState() { App() = AppState{}; }

void AddChartSensor(int32_t address, SensorKind kind) {
    std::vector<ChartSensor>& sensors = App().ChartSensors;
    auto at = sensors.begin();
    while (at != sensors.end() && at->address < address) ++at;
    // Returning here leaves a known sensor's kind and shown flag untouched.
    if (at != sensors.end() && at->address == address) return;
    ChartSensor sensor;
    sensor.address = address;
    sensor.kind = kind;
    sensors.insert(at, sensor);
}
