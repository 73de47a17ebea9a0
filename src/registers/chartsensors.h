#pragma once

#include <cstdint>

class frmMain;
class QListWidgetItem;

// The sensors shown on the window's chart beside the selected one, and its reference: the
// chart menu's "Sensors on chart" and the tick boxes of the Registers tab's scan list change
// them through here, so the two always agree. Neither makes a transfer: the next refresh reads
// a newly shown sensor.

// Gives the window's chart its "Sensors on chart" menu.
void InstallChartSensorsMenu(frmMain& form);

// Shows or hides a known sensor other than the selected one (unknown addresses are ignored).
// Hiding the reference clears it.
void SetChartSensorShown(int32_t address, bool shown);
// The selected sensor or a shown one becomes the reference; 0 or any other address: none.
void SetChartReference(int32_t address);

// The menu and the scan list's tick boxes shown as the state is.
void ChartSensorsChanged();
// The tick boxes alone (the selected sensor has none), as often as the scan list is updated.
void UpdateChartSensorTicks();

// A tick box of the scan list changed.
void lstScan_ItemChanged(QListWidgetItem* item);
