#include <QLabel>
#include <QPushButton>

#include "board/usbstuff.h"
#include "common/appstate.h"
#include "config/config.h"
#include "form/frmmain.h"
#include "sensor/sensor.h"
#include "widgets/combolist.h"
#include "widgets/stripchart.h"

namespace {

frmMain& Form() { return *frmMain::Instance(); }

// Selects the entry that the register value stands for; raises the list's Click at once.
void ShowField(ComboList* list, ConfigField field, uint8_t config) {
    list->SetText(list->Item(FieldEntryIndex(field, config)));
}

// Index of the list's text among its first `count` entries, the first match; -1 for none.
int SelectedEntry(const ComboList* list, int count) {
    const QString text = list->Text();
    for (int i = 0; i < count; ++i) {
        if (text == list->Item(i)) return i;
    }
    return -1;
}

// Read, change one bit, write, show what the sensor now reports.
void WriteSingleBitField(ComboList* list, ConfigField field) {
    if (FatalErrorStarted() || App().PanelUpdating) return;
    const int32_t address = App().DeviceAddress;
    const uint8_t config = static_cast<uint8_t>(ReadRegisterByte(address, RegConfig));
    const ConfigFieldInfo& info = FieldInfo(field);
    // The entry that stands for the set bit: entry 1 in cmbIntMode, entry 0 in the others.
    const int setEntry = FieldEntryIndex(field, info.mask);
    const uint8_t value =
        list->Text() == list->Item(setEntry) ? (config | info.mask) : (config & info.clearMask);
    WriteRegisterByte(address, RegConfig, value);
    RefreshConfigPanel();
}

}  // namespace

void RefreshConfigPanel() {
    frmMain& f = Form();
    AppState& s = App();

    // The lists' Clicks raised below must neither read nor write the register.
    s.PanelUpdating = true;
    const uint8_t config = static_cast<uint8_t>(ReadRegisterByte(s.DeviceAddress, RegConfig));

    if (IsRQ561(s.DeviceAddress, s.DeviceType)) {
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

void cmbShutDown_Click() { WriteSingleBitField(Form().cmbShutDown, ConfigField::ShutDown); }

void cmbIntMode_Click() { WriteSingleBitField(Form().cmbIntMode, ConfigField::IntMode); }

void cmbAlertPolarity_Click() {
    WriteSingleBitField(Form().cmbAlertPolarity, ConfigField::AlertPolarity);
}

void cmbOneShot_Click() { WriteSingleBitField(Form().cmbOneShot, ConfigField::OneShot); }

void cmbSMBusAlert_Click() { WriteSingleBitField(Form().cmbSMBusAlert, ConfigField::SMBusAlert); }

void cmbFaultQueue_Click() {
    if (FatalErrorStarted() || App().PanelUpdating) return;
    const int32_t address = App().DeviceAddress;
    const uint8_t config = static_cast<uint8_t>(ReadRegisterByte(address, RegConfig));
    const int entry = SelectedEntry(Form().cmbFaultQueue, 4);
    const ConfigFieldInfo& info = FieldInfo(ConfigField::FaultQueue);
    // The list's text is always one of its entries; should it not be, the field stays as read.
    const uint8_t value =
        entry < 0 ? config : static_cast<uint8_t>((config & info.clearMask) | (entry * 8));
    WriteRegisterByte(address, RegConfig, value);
    RefreshConfigPanel();
}

void cmbTempRes_Click() {
    if (FatalErrorStarted()) return;
    // Only the program applies the resolution: nothing goes to the sensor.
    const int entry = SelectedEntry(Form().cmbTempRes, 5);
    if (entry >= 0) App().ResolutionIndex = static_cast<int16_t>(entry);
}

void cmbDevice_Click() {
    if (FatalErrorStarted()) return;
    frmMain& f = Form();
    // Runs the whole switch on every Click, also for the device already selected.
    const int32_t address =
        f.cmbDevice->Text() == f.cmbDevice->Item(0) ? RQ561Address : LM75Address;
    App().DeviceAddress = address;
    App().DeviceType = DeviceTypeByAddress;  // back from a bus-scan choice to the two defaults
    f.Strip2->SetCaptionIndex(0);
    f.Strip2->SetCaption(ChartTitle(address));
    RefreshSetpointSliders();
    RefreshConfigPanel();
}
