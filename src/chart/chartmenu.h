#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

class StripChart;

// The chart's context menu: fit, full scale, follow live, save picture (at its size or another),
// copy picture, save visible data (or the data between cursors A and B), open log, the alert band
// and the cursors' entries (chart/chartcursors.h). Added to the chart, which shows
// it on a right click. A log opened from it is shown on charts that get this menu too.
void AddChartMenu(StripChart& chart);

// The window's chart also offers the other sensors on the bus (a saved log's chart does not):
// "Sensors on chart", one checkable entry per sensor, and its "Reference" choice. The entries
// come from `entries` each time they are rebuilt: when the menu opens and on RefreshSensorsMenu.
struct SensorsMenuEntry {
    int32_t address = 0;
    QString name;            // "0x49 LM75"
    bool selectable = true;  // false: the selected sensor, always shown, offered only as reference
    bool shown = false;
    bool reference = false;
};
struct SensorsMenuHooks {
    std::function<std::vector<SensorsMenuEntry>()> entries;
    std::function<void(int32_t address, bool shown)> setShown;
    std::function<void(int32_t address)> setReference;  // 0: none
};
void AddSensorsMenu(StripChart& chart, SensorsMenuHooks hooks);
// Rebuilds the entries of the chart's "Sensors on chart" menu, when it has one.
void RefreshSensorsMenu(StripChart& chart);
