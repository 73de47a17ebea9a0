#pragma once

#include <sys/types.h>

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>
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

// The whole file: rq561_up (`up`: the logger reads the board), the time of the last sample when
// there is one, and the gauges of `samples`. `labels` go on every series, after address and
// device; their values are escaped as the format wants.
QByteArray PrometheusText(const std::vector<SensorSample>& samples,
                          const std::vector<MetricsLabel>& labels = {}, bool up = true,
                          std::optional<int64_t> lastSampleUnixMs = {});

// Why `metrics` cannot be used beside the log `output`, or an empty text: both name one file.
QString MetricsPathProblem(const QString& output, const QString& metrics);

// The metrics file of one logger, replaced after each sample so that a reader sees the old file
// or the new one, never a part: written to a temporary file beside it (a name the collector
// ignores), then renamed over it; on failure the old file stays and no temporary file is left.
// It replaces only a file this program wrote, and holds an advisory lock (flock) on the file at
// the path for as long as it lives, so that a second logger refuses to take it over.
class MetricsFile {
public:
    explicit MetricsFile(std::vector<MetricsLabel> labels = {}) : labels_(std::move(labels)) {}
    ~MetricsFile();
    MetricsFile(const MetricsFile&) = delete;
    MetricsFile& operator=(const MetricsFile&) = delete;

    // Takes `path` before the run. False with `reason` when it is not a regular file, not a
    // metrics file of this program, or held by another logger; a missing file is fine.
    bool Claim(const QString& path, QString& reason);
    QString Path() const { return path_; }

    // Replaces the file by these samples, with rq561_up 1.
    bool Publish(const std::vector<SensorSample>& samples, int64_t unixMs, QString& reason);
    // Replaces it by the last samples published, with rq561_up 0: the run ended with an error.
    bool PublishDown(QString& reason);

private:
    bool Replace(const QByteArray& bytes, QString& reason);

    std::vector<MetricsLabel> labels_;
    QString path_;
    int fd_ = -1;  // the file now at the path, locked
    dev_t device_ = 0;
    ino_t inode_ = 0;
    std::vector<SensorSample> last_;
    std::optional<int64_t> lastUnixMs_;
};
