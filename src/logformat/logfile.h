#pragma once

#include <QByteArray>
#include <QString>

// Opens `path` for appending (creating it), writes `bytes` and closes it again. On failure the
// file is cut back to its size before the write, so no half line stays behind, and `reason`
// tells why.
bool AppendToFile(const QString& path, const QByteArray& bytes, QString& reason);
