#pragma once

// Maps the window's font families to faces this system installs (Liberation Sans, metric-
// compatible with Arial), so every machine draws the window alike. Safe to call more than
// once; call it before the first window is created.
void InstallFontSubstitutions();
