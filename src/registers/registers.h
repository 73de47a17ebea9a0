#pragma once

class frmMain;

// The Registers tab: live registers, direct writes, the bus scan and device choice, the
// transfer monitor, and the predicted OS output (indicator and chart band). All of them work
// on AppState and on the controls of frmMain::Instance().

// Follows the board library's calls (monitor, register image, alert prediction) while `form`
// lives, and keeps keys typed on the table's read-only cells from reaching another cell. Makes
// no transfer.
void InstallRegisterWatch(frmMain& form);

// After every refresh: the prediction and the chart band; while the tab is shown also one
// configuration read, the table, the indicator and the monitor.
void Registers_AfterRefresh();

void SSTab1_Click();                            // the selected tab changed
void tblRegisters_Edited(int row, int column);  // the user finished editing a cell
void cmdScan_Click();
void lstScan_Click();  // the current scan row changed
void cmdUseDevice_Click();
void cmdMonitorPause_Click();
void cmdMonitorClear_Click();
void cmdMonitorCopy_Click();
