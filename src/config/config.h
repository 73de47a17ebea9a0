#pragma once

#include <cstdint>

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

// Makes the sensor at `address`, of the kind `deviceType` (AppState::DeviceType) names, the one
// in use: the chart's title, the sliders and the panel follow it.
void SelectDevice(int32_t address, int16_t deviceType);

void RefreshSetpointSliders();
void sldTHYST_Changed();   // the user changes the value: write THYST
void sldTHYST_Finished();  // the user finished a change: reload both sliders
void sldTOS_Changed();
void sldTOS_Finished();
