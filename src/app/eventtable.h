#pragma once

class frmMain;

// Connects each control's event to its handler, and the board link's fatal error to the
// window's message box.
void ConnectEventTable(frmMain& form);

// The window's load handler: board bring-up, first values, device selection, sliders and
// panel. Ticks stay held back until it has finished. On any board failure it does not return.
void Form_Load();
