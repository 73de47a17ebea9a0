#include "datalog/datalog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>

#include "board/osfollow.h"
#include "board/usbstuff.h"
#include "common/appstate.h"
#include "common/clock.h"
#include "datalog/logmessages.h"
#include "form/frmmain.h"
#include "logformat/classiclog.h"
#include "logformat/logfile.h"
#include "logformat/loginterval.h"
#include "logformat/sensorcsv.h"
#include "sensor/reading.h"
#include "sensor/sensor.h"
#include "sensor/sensorkind.h"
#include "widgets/combolist.h"
#include "widgets/commondialog.h"

namespace {

const QString kCaptionOff = QStringLiteral("Log Data");
const QString kCaptionOn = QStringLiteral("Stop Logging...");
const QString kFilter = QStringLiteral("Log Files (*.csv)|*.csv");

// Only one log is ever open, and only for the length of one line, so the handle number is
// a constant rather than the lowest free number.
constexpr int16_t kLogFileNumber = 1;

// The csv format's clocks: the wall clock for the time column, the monotonic one for
// elapsed_s, measured from the start of the run.
std::function<int64_t()> csvWallMs;
std::function<int64_t()> csvMonotonicUs;
QElapsedTimer csvRunTimer;
int64_t csvStartUs = 0;

int64_t CsvWallMs() { return csvWallMs ? csvWallMs() : QDateTime::currentMSecsSinceEpoch(); }
int64_t CsvMonotonicUs() {
    if (csvMonotonicUs) return csvMonotonicUs();
    if (!csvRunTimer.isValid()) csvRunTimer.start();
    return csvRunTimer.nsecsElapsed() / 1000;
}

QByteArray CsvDataRow() {
    const AppState& app = App();
    const bool lm75 = KindOf(app.DeviceAddress, app.DeviceKind) == SensorKind::LM75;
    const int64_t now = CsvMonotonicUs();
    // As the refresh that read these values predicted it, for the Registers tab and the chart too.
    const bool active = PredictedOsAtReading(app.DeviceAddress).value_or(false);
    const int64_t wall = CsvWallMs();
    QByteArray rows =
        SensorCsvRow({wall, now - csvStartUs, app.DeviceAddress, lm75 ? "lm75" : "rq561",
                      app.TemperatureFull, app.THYSTValue, app.TOSValue, active});
    // Then a row of each sensor charted beside it, as read; only its temperature is read, and
    // one that did not answer has no row.
    for (const ChartSensor& sensor : app.ChartSensors) {
        if (!sensor.shown || sensor.address == app.DeviceAddress || !sensor.temperature) continue;
        rows += SensorCsvRow({wall, now - csvStartUs, sensor.address,
                              sensor.kind == SensorKind::RQ561 ? "rq561" : "lm75",
                              WordDegrees(*sensor.temperature), std::nullopt, std::nullopt,
                              std::nullopt});
    }
    return rows;
}

// A crash loses at most this much of the log; syncing every line would cost each line a disk
// round trip.
constexpr double kSyncSpacingSeconds = 10.0;

// The open logging run's hold on its file. The lock keeps a second program from logging into
// the same file; lines written since the last sync reach the disk when logging stops, also
// when the program ends while logging.
struct LogSession {
    LogWriter lock;
    QString path;
    double lastSync = 0.0;  // monotonic seconds
    bool unsyncedLines = false;

    void SyncIfNeeded() {
        QString reason;
        if (unsyncedLines) SyncLogFile(path, reason);
        unsyncedLines = false;
    }
    ~LogSession() { SyncIfNeeded(); }
};

LogSession& Session() {
    static LogSession session;
    return session;
}

void SetCaption(const QString& caption) {
    if (frmMain* form = frmMain::Instance()) form->cmdLogData->setText(caption);
}

QString FileProblem(const QString& path, const QString& reason) {
    return QStringLiteral("The log file \"%1\" could not be written: %2.")
        .arg(QDir::toNativeSeparators(path), reason);
}

// Writing failed there, so the next file dialog does not open there again.
void RefuseFolderOf(const QString& path) {
    if (frmMain* form = frmMain::Instance()) {
        form->CommonDialog1->RefuseFolder(QFileInfo(path).absolutePath());
    }
}

void StartLogging(frmMain& form) {
    AppState& app = App();

    // The interval first: a bad one is reported before the user is asked for a file.
    const std::optional<int16_t> interval = LogIntervalFromText(form.txtLogInterval->text());
    if (!interval) {
        ShowLogMessage(
            QStringLiteral("The log interval must be a whole number of milliseconds from %1 to "
                           "32767.")
                .arg(ShortestLogIntervalMs));
        return;
    }

    CommonDialog& dialog = *form.CommonDialog1;
    dialog.SetInitDir(LogInitialFolder());
    dialog.SetCancelError(true);
    dialog.SetFilter(kFilter);
    if (!dialog.ShowSave()) return;
    const QString fileName = dialog.FileName();
    if (fileName.isEmpty()) return;

    app.LogFileName = fileName;
    app.LogFileNumber = kLogFileNumber;

    // The csv format has one header row at the top of the file, so that data tools read every
    // run appended to it as one table.
    const bool csv = form.cmbLogFormat->Text() == form.cmbLogFormat->Item(1);
    QByteArray header = ClassicHeaderBlock();
    if (csv) {
        const QFileInfo existing(app.LogFileName);
        header = existing.exists() && existing.size() > 0 ? QByteArray() : SensorCsvHeader();
    }
    QString reason;
    LogSession& session = Session();
    switch (session.lock.Open(app.LogFileName, {.lock = true}, reason)) {
        case LogWriter::OpenResult::Opened:
            break;
        case LogWriter::OpenResult::Busy:
            ShowLogMessage(QStringLiteral("The log file \"%1\" is in use: another program is "
                                          "logging to it. Logging has not been started.")
                               .arg(QDir::toNativeSeparators(app.LogFileName)));
            return;
        case LogWriter::OpenResult::Failed:
            RefuseFolderOf(app.LogFileName);
            ShowLogMessage(FileProblem(app.LogFileName, reason) +
                           QStringLiteral(" Logging has not been started."));
            return;
    }
    const LogSync headerSync = session.lock.Created() ? LogSync::FileAndFolder : LogSync::File;
    if (!header.isEmpty() && !AppendToLogFile(app.LogFileName, header, headerSync, reason)) {
        session.lock.Close();
        RefuseFolderOf(app.LogFileName);
        ShowLogMessage(FileProblem(app.LogFileName, reason) +
                       QStringLiteral(" Logging has not been started."));
        return;
    }
    session.path = app.LogFileName;
    session.lastSync = MonotonicSeconds();
    session.unsyncedLines = false;

    SetCaption(kCaptionOn);
    app.SampleCount = QStringLiteral("0");
    app.LogIntervalMs = *interval;
    app.LogCsv = csv;
    if (csv) {
        // The alert prediction needs the mode, polarity and fault queue: one read per run, which
        // the board's prediction takes in.
        ReadRegisterByte(app.DeviceAddress, RegConfig);
        csvStartUs = CsvMonotonicUs();
    }
    app.Logging = true;
}

void StopLogging() {
    SetCaption(kCaptionOff);
    App().Logging = false;
    // Stopping cannot fail: a file that cannot be synced any more is left as it is.
    Session().SyncIfNeeded();
    Session().lock.Close();
}

}  // namespace

void cmdLogData_Click() {
    frmMain* form = frmMain::Instance();
    if (form == nullptr) return;
    if (App().Logging) {
        StopLogging();
    } else {
        StartLogging(*form);
    }
}

void LogSample() {
    AppState& app = App();
    if (!app.Logging) return;

    const QByteArray line = app.LogCsv
                                ? CsvDataRow()
                                : ClassicDataLine(app.SampleCount, app.LogIntervalMs,
                                                  app.Temperature, app.THYSTValue, app.TOSValue);
    LogSession& session = Session();
    const double now = MonotonicSeconds();
    const bool syncDue = now - session.lastSync >= kSyncSpacingSeconds;
    QString reason;
    if (!AppendToLogFile(app.LogFileName, line, syncDue ? LogSync::File : LogSync::None, reason)) {
        session.unsyncedLines = false;
        // Off before the box opens: the timer keeps ticking inside it and must find logging
        // stopped, so the failure is reported exactly once.
        StopLogging();
        RefuseFolderOf(app.LogFileName);
        ShowLogMessage(FileProblem(app.LogFileName, reason) +
                       QStringLiteral(" Logging has stopped; the lines written before are kept."));
        return;
    }
    if (syncDue) session.lastSync = now;
    session.unsyncedLines = !syncDue;
    app.SampleCount = QString::number(app.SampleCount.toLongLong() + 1);
}

void SetCsvLogClocksForTest(std::function<int64_t()> wallMs, std::function<int64_t()> monotonicUs) {
    csvWallMs = std::move(wallMs);
    csvMonotonicUs = std::move(monotonicUs);
}

QString LogInitialFolder() {
    const QString programFolder = QCoreApplication::applicationDirPath();
    if (!programFolder.isEmpty() && QFileInfo(programFolder).isWritable()) return programFolder;
    return QDir::homePath();
}
