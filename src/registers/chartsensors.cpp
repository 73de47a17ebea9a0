/*
 * Keeps the chart's extra sensors and its reference in App().ChartSensors and
 * App().ReferenceAddress, and shows them in two places. The chart menu reads MenuEntries and calls
 * SetChartSensorShown and SetChartReference. The scan list's tick boxes report through
 * lstScan_ItemChanged. Every change ends in ChartSensorsChanged, which redraws both views from the
 * state, so neither view keeps its own copy. Scan rows map to addresses by position: row r is
 * address ScanFirstAddress + r.
 */
#include "registers/chartsensors.h"

#include <QListWidget>
#include <QSignalBlocker>

#include "chart/chartmenu.h"
#include "common/appstate.h"
#include "form/frmmain.h"
#include "form/registerspage.h"
#include "sensor/sensorkind.h"

namespace {

ChartSensor* Find(int32_t address) {
    for (ChartSensor& sensor : App().ChartSensors) {
        if (sensor.address == address) return &sensor;
    }
    return nullptr;
}

SensorKind KindOfSensor(const ChartSensor& sensor) { return sensor.kind; }

std::vector<SensorsMenuEntry> MenuEntries() {
    const AppState& s = App();
    std::vector<SensorsMenuEntry> entries;
    bool selectedListed = false;
    for (const ChartSensor& sensor : s.ChartSensors) {
        SensorsMenuEntry e;
        e.address = sensor.address;
        // The selected device's entry cannot be ticked, and it is named by the device's kind
        // rather than by the kind stored with the listed sensor.
        e.selectable = sensor.address != s.DeviceAddress;
        e.name = e.selectable ? SensorName(sensor.address, KindOfSensor(sensor))
                              : SensorName(s.DeviceAddress, KindOf(s.DeviceAddress, s.DeviceKind));
        e.shown = sensor.shown;
        e.reference = s.ReferenceAddress == sensor.address;
        selectedListed = selectedListed || !e.selectable;
        entries.push_back(e);
    }
    // The selected sensor is shown whatever the list holds (a scanned one the scan missed).
    if (!selectedListed && s.DeviceAddress != 0) {
        SensorsMenuEntry e;
        e.address = s.DeviceAddress;
        e.selectable = false;
        e.name = SensorName(s.DeviceAddress, KindOf(s.DeviceAddress, s.DeviceKind));
        e.reference = s.ReferenceAddress == s.DeviceAddress;
        entries.push_back(e);
    }
    return entries;
}

// A row of the scan list per address from ScanFirstAddress; a tick box on each found sensor
// other than the selected one.
void UpdateScanTicks(QListWidget& list) {
    // Without the blocker, each flag or check change would emit itemChanged, reach
    // lstScan_ItemChanged and call SetChartSensorShown back from inside a refresh. Flags and data
    // are written only when they differ, so an unchanged list is not repainted.
    const QSignalBlocker quiet(list);
    for (int row = 0; row < list.count(); ++row) {
        QListWidgetItem* item = list.item(row);
        const ChartSensor* sensor = Find(ScanFirstAddress + row);
        const bool tick = sensor != nullptr && sensor->address != App().DeviceAddress;
        const Qt::ItemFlags flags = tick ? item->flags() | Qt::ItemIsUserCheckable
                                         : item->flags() & ~Qt::ItemIsUserCheckable;
        if (item->flags() != flags) item->setFlags(flags);
        const QVariant state =
            tick ? QVariant(sensor->shown ? Qt::Checked : Qt::Unchecked) : QVariant();
        if (item->data(Qt::CheckStateRole) != state) item->setData(Qt::CheckStateRole, state);
    }
}

}  // namespace

void InstallChartSensorsMenu(frmMain& form) {
    AddSensorsMenu(*form.Strip2, {.entries = &MenuEntries,
                                  .setShown = &SetChartSensorShown,
                                  .setReference = &SetChartReference});
}

void SetChartSensorShown(int32_t address, bool shown) {
    AppState& s = App();
    ChartSensor* sensor = Find(address);
    // A tick box's text changes reach here too.
    if (sensor == nullptr || address == s.DeviceAddress || sensor->shown == shown) return;
    sensor->shown = shown;
    // A sensor shown again starts without the value of its last showing.
    sensor->temperature.reset();
    // Hiding the reference leaves the chart with none; showing a sensor never makes it the
    // reference.
    if (!shown && s.ReferenceAddress == address) s.ReferenceAddress = 0;
    ChartSensorsChanged();
}

void SetChartReference(int32_t address) {
    AppState& s = App();
    const ChartSensor* sensor = Find(address);
    // The selected sensor may be the reference even when the list lacks it, but a listed sensor
    // only while it is shown. A hidden sensor, an unknown address or 0 all give ReferenceAddress
    // 0.
    const bool allowed =
        address != 0 && (address == s.DeviceAddress || (sensor != nullptr && sensor->shown));
    s.ReferenceAddress = allowed ? address : 0;
    ChartSensorsChanged();
}

void ChartSensorsChanged() {
    frmMain* form = frmMain::Instance();
    // Without a window there is nothing to redraw, but the state change already made still stands.
    if (form == nullptr) return;
    RefreshSensorsMenu(*form->Strip2);
    UpdateScanTicks(*form->Registers->lstScan);
}

void UpdateChartSensorTicks() {
    if (frmMain* form = frmMain::Instance()) UpdateScanTicks(*form->Registers->lstScan);
}

void lstScan_ItemChanged(QListWidgetItem* item) {
    // Rows without a tick box (unanswered rows or the selected sensor) are ignored, so their edits
    // never reach SetChartSensorShown.
    if (item == nullptr || !(item->flags() & Qt::ItemIsUserCheckable)) return;
    frmMain* form = frmMain::Instance();
    if (form == nullptr) return;
    const int row = form->Registers->lstScan->row(item);
    SetChartSensorShown(ScanFirstAddress + row, item->checkState() == Qt::Checked);
}
