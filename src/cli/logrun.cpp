#include "cli/logrun.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "board/osfollow.h"
#include "board/sample.h"
#include "board/usbstuff.h"
#include "cli/commands.h"
#include "cli/logoutput.h"
#include "cli/metrics.h"
#include "cli/schedule.h"
#include "logformat/classiclog.h"
#include "logformat/sensorcsv.h"
#include "sensor/reading.h"
#include "sensor/sensor.h"

namespace {

struct Sensor {
    SensorRef ref;
    QByteArray device;
};

// One sample of one sensor: the three words the window's refresh reads, in the same order and
// with the same transfers, at full resolution.
SensorSample Sample(Sensor& s, int64_t nowUs) {
    const Reading r = ReadSample(s.ref.address, nowUs);
    const bool active = PredictOsAtSample(s.ref.address, s.ref.kind, r);
    SensorSample out{
        s.ref,  WordDegrees(r.temperature),     WordDegrees(r.thyst), WordDegrees(r.tos),
        active, {r.temperature, r.thyst, r.tos}};
    return out;
}

}  // namespace

LogResult RunLog(const CliOptions& options, LogOutput& output, LogClock& clock,
                 const LogReporting& reporting, MetricsFile* metrics) {
    LogResult result;
    std::optional<MetricsFile> ownMetrics;
    if (options.metrics && metrics == nullptr) {
        metrics = &ownMetrics.emplace(options.labels);
        if (!metrics->Claim(*options.metrics, result.error)) {
            result.exitCode = ExitUsage;
            return result;
        }
    }
    // The metrics say the run failed; the reason reported is the first one.
    auto fail = [&](const QString& name, const QString& why) {
        result.exitCode = ExitWrite;
        result.error = WriteProblem(name, why);
        QString ignored;
        if (metrics != nullptr && name != metrics->Path()) metrics->PublishDown(ignored);
    };
    const bool csv = options.format == LogFormat::Csv;
    std::vector<Sensor> sensors;
    // A run knows nothing of the outputs before it.
    ForgetOsPredictions();
    for (const SensorRef& ref : options.sensors) {
        // The configuration is read once: mode, polarity and fault queue for the prediction, which
        // the board's prediction takes in.
        ReadRegisterByte(ref.address, RegConfig);
        sensors.push_back({ref, SensorKindName(ref.kind).toLatin1()});
    }

    QString reason;
    QByteArray header =
        csv ? (output.WasEmpty() ? SensorCsvHeader() : QByteArray()) : ClassicHeaderBlock();
    // A run cut off mid-row left a line without its end: the new rows start on a line of their own.
    if (output.EndsMidLine()) {
        header.prepend(csv ? "\n" : (output.EndsWithCarriageReturn() ? "\n" : "\r\n"));
    }
    if (!header.isEmpty() && !output.Write(header, reason)) {
        fail(output.Name(), reason);
        return result;
    }
    // The header, and the name of a file this run made, reach the disk before the first row.
    if (!output.SyncWithFolder(reason)) {
        fail(output.Name(), reason);
        return result;
    }

    const int64_t start = clock.MonotonicUs();
    std::optional<int64_t> end;
    if (options.durationUs) end = start + *options.durationUs;
    SampleSchedule schedule(start, options.intervalUs, end);
    int64_t lastSync = start;
    const auto intervalMs = static_cast<int16_t>(options.intervalUs / 1000);

    std::vector<SensorSample> samples(sensors.size());
    for (;;) {
        const int64_t now = clock.MonotonicUs();
        if (!schedule.Take(now)) break;
        const int64_t wall = clock.WallMs();
        QByteArray rows;
        for (size_t i = 0; i < sensors.size(); ++i) {
            samples[i] = Sample(sensors[i], now);
            const SensorSample& s = samples[i];
            if (csv) {
                rows += SensorCsvRow({wall, now - start, s.sensor.address, sensors[i].device,
                                      s.temperature, s.thyst, s.tos, s.osActive});
            } else {
                rows += ClassicDataLine(QString::number(result.rows), intervalMs,
                                        WindowDegrees(s.words[0]), WindowDegrees(s.words[1]),
                                        WindowDegrees(s.words[2]));
            }
        }
        if (!output.Write(rows, reason)) {
            // The reader of a pipe has gone (`log | head`): the end of the run, not a fault.
            if (output.ReaderGone()) break;
            fail(output.Name(), reason);
            break;
        }
        result.rows += sensors.size();
        const int64_t written = clock.MonotonicUs();
        if (written - lastSync >= options.syncEveryUs) {
            if (!output.Sync(reason)) {
                fail(output.Name(), reason);
                break;
            }
            lastSync = written;
        }
        if (metrics != nullptr && !metrics->Publish(samples, wall, reason)) {
            fail(metrics->Path(), reason);
            break;
        }
        if (reporting.status) reporting.status(written - start, result.rows, samples);
        if (options.count && schedule.Taken() >= static_cast<uint64_t>(*options.count)) break;
        if (schedule.Finished()) break;
        if (clock.StopRequested()) break;
        if (!clock.SleepUntil(schedule.NextDueUs())) break;
    }
    if (result.exitCode == ExitOk && !output.Sync(reason)) fail(output.Name(), reason);
    result.missed = schedule.Missed();
    result.durationUs = clock.MonotonicUs() - start;
    return result;
}

QString CountText(uint64_t count, const char* noun) {
    return QStringLiteral("%1 %2%3").arg(count).arg(QLatin1String(noun),
                                                    QLatin1String(count == 1 ? "" : "s"));
}

QString LogSummary(const LogResult& r) {
    const int64_t ms = (r.durationUs + 500) / 1000;
    return QStringLiteral("%1, %2 missed %3, %4.%5 s")
        .arg(CountText(r.rows, "row"))
        .arg(r.missed)
        .arg(QLatin1String(r.missed == 1 ? "sample" : "samples"))
        .arg(ms / 1000)
        .arg(ms % 1000, 3, 10, QLatin1Char('0'));
}
