#pragma once

#include <QString>
#include <functional>

// The logger's message box: a modal warning titled "RQ561" over the main window. It runs a
// nested event loop, so callers leave the logger in a consistent state before calling it.
void ShowLogMessage(const QString& text);

// Test seam: receives title and text instead of a real box. Pass an empty function to return
// to the real box.
void SetLogMessageResponderForTest(
    std::function<void(const QString& title, const QString& text)> fn);
