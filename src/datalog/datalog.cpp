#include "datalog/datalog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>

#include "common/appstate.h"
#include "common/numbertext.h"
#include "datalog/logmessages.h"
#include "form/frmmain.h"
#include "widgets/commondialog.h"

namespace {

const QString kCaptionOff = QStringLiteral("Log Data");
const QString kCaptionOn = QStringLiteral("Stop Logging...");
const QString kFilter = QStringLiteral("Log Files (*.csv)|*.csv");

// Only one log is ever open, and only for the length of one line, so the handle number is
// a constant rather than the lowest free number.
constexpr int16_t kLogFileNumber = 1;

void SetCaption(const QString& caption) {
    if (frmMain* form = frmMain::Instance()) form->cmdLogData->setText(caption);
}

// Opens `path` for appending (creating it), writes `bytes` and closes it again. On failure
// the file is cut back to its size before the write, so no half line stays behind, and
// `reason` tells why. Unbuffered, so a full disk shows at the write itself; the close is
// checked as well.
bool AppendToFile(const QString& path, const QByteArray& bytes, QString& reason) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        reason = file.errorString();
        return false;
    }
    const qint64 sizeBefore = file.size();
    // A short write sets no error; the retry for the rest makes the cause (disk full, file
    // too large) show up.
    qint64 done = 0;
    while (done < bytes.size()) {
        const qint64 n = file.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0) break;
        done += n;
    }
    if (done == bytes.size()) {
        file.close();
        if (file.error() == QFileDevice::NoError) return true;
    }
    reason = file.error() == QFileDevice::NoError ? QStringLiteral("only part of it was written")
                                                  : file.errorString();
    if (!file.isOpen()) {
        file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly | QIODevice::Unbuffered);
    }
    if (file.isOpen() && file.size() > sizeBefore) file.resize(sizeBefore);
    return false;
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
        ShowLogMessage(QStringLiteral(
            "The log interval must be a whole number of milliseconds from 1 to 32767."));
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

    QString reason;
    if (!AppendToFile(app.LogFileName, LogHeaderBlock(), reason)) {
        RefuseFolderOf(app.LogFileName);
        ShowLogMessage(FileProblem(app.LogFileName, reason) +
                       QStringLiteral(" Logging has not been started."));
        return;
    }

    SetCaption(kCaptionOn);
    app.SampleCount = QStringLiteral("0");
    app.LogIntervalMs = *interval;
    app.Logging = true;
}

void StopLogging() {
    SetCaption(kCaptionOff);
    App().Logging = false;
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

    const QByteArray line = LogDataLine(app.SampleCount, app.LogIntervalMs, app.Temperature,
                                        app.THYSTValue, app.TOSValue);
    QString reason;
    if (!AppendToFile(app.LogFileName, line, reason)) {
        // Off before the box opens: the timer keeps ticking inside it and must find logging
        // stopped, so the failure is reported exactly once.
        StopLogging();
        RefuseFolderOf(app.LogFileName);
        ShowLogMessage(FileProblem(app.LogFileName, reason) +
                       QStringLiteral(" Logging has stopped; the lines written before are kept."));
        return;
    }
    app.SampleCount = QString::number(app.SampleCount.toLongLong() + 1);
}

QByteArray LogHeaderBlock() {
    // Windows-1252: the degree sign is the single byte 0xB0.
    return QByteArrayLiteral(
        "\r\n"
        "RQ561 Log File,\r\n"
        "\r\n"
        "Time,Temp \xB0"
        "C,THYST \xB0"
        "C,TOS \xB0"
        "C\r\n");
}

QByteArray LogDataLine(const QString& sampleCount, int16_t intervalMs, float temperature,
                       float thyst, float tos) {
    const double seconds = static_cast<double>(sampleCount.toLongLong()) * intervalMs / 1000.0;
    QString text = ShortNumberText(seconds, false);
    text += u',';
    for (const float value : {temperature, thyst, tos}) {
        text += ShortNumberText(RoundTo3Decimals(value), true);
        text += u',';
    }
    text += QStringLiteral("\r\n");
    // Every character of a data line is ASCII.
    return text.toLatin1();
}

std::optional<int16_t> LogIntervalFromText(const QString& text) {
    const std::optional<double> number = ReadNumberLenient(text);
    if (!number) return std::nullopt;
    const std::optional<int16_t> ms = ToInt16(*number);
    if (!ms || *ms < 1) return std::nullopt;
    return ms;
}

QString LogInitialFolder() {
    const QString programFolder = QCoreApplication::applicationDirPath();
    if (!programFolder.isEmpty() && QFileInfo(programFolder).isWritable()) return programFolder;
    return QDir::homePath();
}
