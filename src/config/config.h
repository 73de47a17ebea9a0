#pragma once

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

void RefreshSetpointSliders();
void sldTHYST_Changed();   // the user changes the value: write THYST
void sldTHYST_Finished();  // the user finished a change: reload both sliders
void sldTOS_Changed();
void sldTOS_Finished();
