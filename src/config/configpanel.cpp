#include <QLabel>
#include <QPushButton>

#include "board/usbstuff.h"
#include "chart/stripchart.h"
#include "common/appstate.h"
#include "config/config.h"
#include "form/frmmain.h"
#include "sensor/sensor.h"
#include "sensor/sensorkind.h"
#include "widgets/combolist.h"

namespace {

frmMain& Form() { return *frmMain::Instance(); }

// Selects the entry that the register value stands for; raises the list's Click at once.
void ShowField(ComboList* list, ConfigField field, uint8_t config) {
    list->SetText(list->Item(FieldEntryIndex(field, config)));
}

// Read, change the list's field, write, show what the sensor now reports.
void WriteField(const ComboList* list, ConfigField field) {
    if (FatalErrorStarted() || App().PanelUpdating) return;
    const int32_t address = App().DeviceAddress;
    const uint8_t config = static_cast<uint8_t>(ReadRegisterByte(address, RegConfig));
    WriteRegisterByte(address, RegConfig, FieldWrite(field, config, list->Text()));
    RefreshConfigPanel();
}

}  // namespace

void RefreshConfigPanel() {
    frmMain& f = Form();
    AppState& s = App();

    // The lists' Clicks raised below must neither read nor write the register.
    s.PanelUpdating = true;
    const uint8_t config = static_cast<uint8_t>(ReadRegisterByte(s.DeviceAddress, RegConfig));

    if (KindOf(s.DeviceAddress, s.DeviceKind) == SensorKind::RQ561) {
        f.cmbOneShot->setEnabled(true);
        f.Label11->setEnabled(true);
        ShowField(f.cmbShutDown, ConfigField::ShutDown, config);
        ShowField(f.cmbIntMode, ConfigField::IntMode, config);
        ShowField(f.cmbAlertPolarity, ConfigField::AlertPolarity, config);
        ShowField(f.cmbFaultQueue, ConfigField::FaultQueue, config);
        ShowField(f.cmbOneShot, ConfigField::OneShot, config);
        ShowField(f.cmbSMBusAlert, ConfigField::SMBusAlert, config);
        // SMBus alert mode only means something in interrupt mode.
        const bool interruptMode = (config & FieldInfo(ConfigField::IntMode).mask) != 0;
        f.cmbSMBusAlert->setEnabled(interruptMode);
        f.Label13->setEnabled(interruptMode);
        const bool oneShotMode = (config & FieldInfo(ConfigField::OneShot).mask) != 0;
        f.cmdOneShot->setEnabled(oneShotMode);
        f.cmdOneShot->setVisible(true);
    } else {
        // The LM75 has neither one-shot nor SMBus alert mode: show both as off, whatever the
        // register holds, and keep them out of reach.
        ShowField(f.cmbShutDown, ConfigField::ShutDown, config);
        ShowField(f.cmbIntMode, ConfigField::IntMode, config);
        ShowField(f.cmbAlertPolarity, ConfigField::AlertPolarity, config);
        ShowField(f.cmbFaultQueue, ConfigField::FaultQueue, config);
        ShowField(f.cmbSMBusAlert, ConfigField::SMBusAlert, 0);
        f.cmbSMBusAlert->setEnabled(false);
        f.Label13->setEnabled(false);
        ShowField(f.cmbOneShot, ConfigField::OneShot, 0);
        f.cmbOneShot->setEnabled(false);
        f.Label11->setEnabled(false);
        f.cmdOneShot->setVisible(false);
    }

    s.PanelUpdating = false;
    // Raises cmbTempRes_Click, which stores the same index again.
    f.cmbTempRes->SetText(f.cmbTempRes->Item(s.ResolutionIndex));
}

void cmbShutDown_Click() { WriteField(Form().cmbShutDown, ConfigField::ShutDown); }

void cmbIntMode_Click() { WriteField(Form().cmbIntMode, ConfigField::IntMode); }

void cmbAlertPolarity_Click() { WriteField(Form().cmbAlertPolarity, ConfigField::AlertPolarity); }

void cmbOneShot_Click() { WriteField(Form().cmbOneShot, ConfigField::OneShot); }

void cmbSMBusAlert_Click() { WriteField(Form().cmbSMBusAlert, ConfigField::SMBusAlert); }

void cmbFaultQueue_Click() { WriteField(Form().cmbFaultQueue, ConfigField::FaultQueue); }

void cmbTempRes_Click() {
    if (FatalErrorStarted()) return;
    // Only the program applies the resolution: nothing goes to the sensor.
    const qsizetype entry = ResolutionEntries().indexOf(Form().cmbTempRes->Text());
    if (entry >= 0) App().ResolutionIndex = static_cast<int16_t>(entry);
}

void SelectDevice(int32_t address, std::optional<SensorKind> named) {
    App().DeviceAddress = address;
    App().DeviceKind = named;
    StripChart* chart = Form().Strip2;
    chart->SetCaptionIndex(0);
    chart->SetCaption(
        ChartTitle(KindOf(address, named) == SensorKind::RQ561 ? RQ561Address : LM75Address));
    RefreshSetpointSliders();
    RefreshConfigPanel();
}

namespace {

// The bus-scan entry of cmbDevice, after the two defaults, keeps its sensor in its item data.
constexpr int ScanAddressRole = Qt::UserRole;
constexpr int ScanTypeRole = Qt::UserRole + 1;

void DropScannedEntry(ComboList* list) {
    while (list->count() > DeviceEntries().size()) list->removeItem(list->count() - 1);
}

}  // namespace

void SelectScannedDevice(int32_t address, SensorKind kind) {
    ComboList* list = Form().cmbDevice;
    const QString text = SensorKindTitle(kind) + QStringLiteral(" at ") + AddressText(address);
    DropScannedEntry(list);
    list->addItem(text);
    const int entry = list->count() - 1;
    list->setItemData(entry, address, ScanAddressRole);
    list->setItemData(entry, static_cast<int>(kind), ScanTypeRole);
    list->SetText(text);  // raises cmbDevice_Click, which makes the switch
}

void cmbDevice_Click() {
    if (FatalErrorStarted()) return;
    ComboList* list = Form().cmbDevice;
    // Runs the whole switch on every Click, also for the device already selected.
    if (list->currentIndex() >= DeviceEntries().size()) {
        SelectDevice(list->currentData(ScanAddressRole).toInt(),
                     static_cast<SensorKind>(list->currentData(ScanTypeRole).toInt()));
        return;
    }
    const int32_t address = list->Text() == DeviceEntries().at(0) ? RQ561Address : LM75Address;
    DropScannedEntry(list);
    SelectDevice(address, std::nullopt);  // back from a bus-scan choice to the defaults
}
