#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

#include "cli/args.h"

// The latest sample of each sensor in the Prometheus text exposition format, as the node
// exporter's textfile collector reads it: one gauge per sensor and quantity.
struct SensorSample {
    SensorRef sensor;
    double temperature = 0;
    double thyst = 0;
    double tos = 0;
    bool osActive = false;
    uint16_t words[3] = {};  // temperature, THYST and TOS as they crossed the bus
};
QByteArray PrometheusText(const std::vector<SensorSample>& samples);

// Replaces `path` by `bytes` so that a reader sees the old file or the new one, never a part:
// written to a temporary file beside it (a name the collector ignores), then renamed over it.
// On failure the old file stays, no temporary file is left, and `reason` says why.
bool ReplaceFileAtomically(const QString& path, const QByteArray& bytes, QString& reason);
