#pragma once

#include <cstdint>
#include <optional>

#include "common/devicekind.h"

// The configuration panel, the device and resolution selectors, and the setpoint sliders.
// All of them work on AppState and on the controls of frmMain::Instance().

void RefreshConfigPanel();
void cmbShutDown_Click();
void cmbIntMode_Click();
void cmbAlertPolarity_Click();
void cmbFaultQueue_Click();
void cmbOneShot_Click();
void cmbSMBusAlert_Click();
void cmbTempRes_Click();
void cmbDevice_Click();

// Makes the sensor at `address`, of the kind `named` (none: the default kind at the address),
// the one in use: the chart's title, the sliders and the panel follow it.
void SelectDevice(int32_t address, std::optional<SensorKind> named);

// A sensor chosen from the bus scan that is neither default (the RQ561 at 0x48, the LM75 at
// 0x49): "Select Device" gets one entry more, type and address ("LM75 at 0x4c"), in place of an
// earlier one, and selecting it runs the whole switch as its two own entries do. Picking one of
// those two entries takes the extra entry away again.
void SelectScannedDevice(int32_t address, SensorKind kind);

void RefreshSetpointSliders();
void sldTHYST_Changed();   // the user changes the value: write THYST
void sldTHYST_Finished();  // the user finished a change: reload both sliders
void sldTOS_Changed();
void sldTOS_Finished();
