#pragma once

#include <QList>
#include <QStringList>
#include <Qt>
#include <functional>

// What a modal QMessageBox showed: its text labels (icons left out) and how each was read.
struct ShownBox {
    QStringList texts;
    QList<Qt::TextFormat> formats;
};

// Runs `action`, which opens Qt's own message box; the box is read as it comes up and then
// accepted, so that `action` returns. Empty when no box came up.
ShownBox ReadModalBoxDuring(const std::function<void()>& action);
