#pragma once

#include <QString>

// The CSV logger: the logging button and one line per logging period. Handlers work on
// App() and on the controls of frmMain::Instance().

// Starts logging when it is off (interval, file dialog, lock, header block), stops it when it
// is on. A bad interval, a file another program is logging to, one that is not a regular file
// or a header that cannot be written is reported in one message box and leaves logging off.
// The file stays locked (flock) while logging; what was written reaches the disk at most 10 s
// later and when logging stops.
void cmdLogData_Click();

// Appends one data line; returns at once while logging is off. A line that cannot be written
// stops logging and is reported once; the lines written before stay in the file.
void LogSample();

// Where the file dialog opens: the program's folder when it is writable, else the home folder.
QString LogInitialFolder();
