#pragma once

#include <cstdint>

// Sampling, reading the sensor, the chart feed and captions, and the one-shot reading.
// All of them work on AppState and on the controls of frmMain::Instance().

void tmrMain_Timer();
void ReadSensor();
void UpdateDisplay();
void cmdOneShot_Click();

// The tick's two time tests on a clock reading t (seconds since midnight): more than the spacing
// since the stamp, or the clock fell back past midnight.
bool RefreshDue(double t, double lastRefreshTime);
bool LogDue(double t, double lastLogTime, int16_t logIntervalMs);

// Ticks do nothing until the start-up has finished (and never once a fatal error started).
void SetTicksEnabled(bool enabled);
bool TicksEnabled();

// Runs after every refresh, before its time stamp is taken (nullptr: nothing). The Registers
// tab and the alert prediction follow the readings through it.
void SetAfterRefresh(void (*afterRefresh)());
