#pragma once

// Sends WM_DELETE_WINDOW to `window` on `display`, as a window manager does when the user
// closes a window. Kept apart from Qt: Xlib's macros clash with Qt's names.
bool SendWindowClose(const char* display, unsigned long window);
