#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "testclock.h"
#include "trace.h"

class frmMain;

// The folder where the build puts the program's firmware file.
QString BuildFirmwareFolder();

// What FatalError's end does in a test that goes on afterwards: it throws this.
struct FatalExit {
    int16_t code;
};

// Runs `action`; returns the fatal-error code it ended with, or nullopt when it returned.
template <typename F>
std::optional<int16_t> RunUntilFatal(F action) {
    try {
        action();
    } catch (const FatalExit& e) {
        return e.code;
    }
    return std::nullopt;
}

// One run of the program in this process on the simulated board. Constructing it starts
// everything afresh: RQ561_BOARD, RQ561_SIM and RQ561_TRACE set, the board library, the board
// link, AppState and every test seam reset, the test clock installed, and the program's
// dialogs answered by the session: the fatal-error box and the logger's boxes are recorded,
// the log file dialog answers LogPath(). The destructor puts every seam back.
class SimSession {
public:
    struct Options {
        QByteArray sim;                                 // RQ561_SIM
        QByteArray board = "sim";                       // RQ561_BOARD
        QString programFolder = BuildFirmwareFolder();  // empty: the executable's folder
        bool trace = true;  // RQ561_TRACE names a file in Folder(); false: unset
        QString tracePath;  // the trace file elsewhere (one that outlives the session)
        double startOfDay = 36000.0;
        // FatalError's end throws FatalExit, so the test goes on; false: it returns, and
        // FatalError ends the process as the program does (for a test in a child process).
        bool fatalThrows = true;
    };

    explicit SimSession(const QByteArray& sim = {});
    explicit SimSession(const Options& options);
    ~SimSession();
    SimSession(const SimSession&) = delete;
    SimSession& operator=(const SimSession&) = delete;

    // Every test hook of the program back to its production default: the clock, the board's
    // clock, the dialogs, the fatal end, the program folder, the held-back ticks, the board
    // link and the board library. The one place that knows them all.
    static void ResetSeams();

    TestClock& Clock() { return clock_; }
    TraceFile& Trace() { return trace_; }
    // The transfers since the previous call, as Trace().Fresh().
    QStringList Transfers() { return trace_.Fresh(); }
    // A temporary folder of the session's own.
    QString Folder() const { return dir_.path(); }

    // Firmware and bus enable straight through the library, without the bring-up's probes,
    // and the RQ561 selected. False when the board refused.
    bool BoardUp();

    // The window, created on first use, its chart's time running on the test clock.
    frmMain& Form();
    // The window's event table connected as the program does, and the window shown.
    void ShowWindow();
    // Form_Load; afterwards the window's timer is stopped so that only the test ticks it.
    void Load();
    // The clock moved on by one tick of the window's timer, then the tick handler.
    void Tick();
    static constexpr double TickSeconds = 0.01;
    // One tick of the window's timer, dispatched by the event loop as the real timer does.
    void TimerTick();

    // The fatal-error boxes shown: texts, titles and the reasons shown below the text (empty
    // when none), in order.
    const QStringList& FatalMessages() const { return fatalMessages_; }
    const QStringList& FatalTitles() const { return fatalTitles_; }
    const QStringList& FatalDetails() const { return fatalDetails_; }
    // Run while the fatal-error box is open (after it was recorded), and at FatalError's end.
    void OnFatalMessage(std::function<void(const QString& text)> fn) { onFatal_ = std::move(fn); }
    void OnFatalExit(std::function<void(int16_t code)> fn) { onExit_ = std::move(fn); }
    // For a program that a driver watches from outside: OnFatalMessage prints one
    // "fatal error: TEXT" line on standard error per box, the line the driver looks for.
    void PrintFatalMessages();

    // `action` ends in FatalError with `code`, having shown exactly one box, titled "RQ561",
    // with `message`; the program is then ending. A lost board (code 3) leaves a failed
    // register transfer as the last line of the trace.
    void ExpectFatal(const std::function<void()>& action, int16_t code, const QString& message);
    // Once the program is ending, `action` reaches neither the board nor the clock and opens
    // no second box; it returns, or with `code` ends in FatalError again.
    void ExpectQuietAfterFatal(const std::function<void()>& action,
                               std::optional<int16_t> code = std::nullopt);

    // What the log file dialog answers: a file name, or nullopt for Cancel.
    void AnswerLogDialog(std::optional<QString> fileName) { logAnswer_ = std::move(fileName); }
    QString LogPath() const { return logAnswer_.value_or(QString()); }
    struct DialogCall {
        QString initialFolder;
        QString filter;
        QString offeredName;  // the file name the dialog came up with
    };
    const QList<DialogCall>& LogDialogCalls() const { return dialogCalls_; }
    // The logger's boxes, in order; `fn` runs while one is open.
    const QStringList& LogMessages() const { return logMessages_; }
    const QStringList& LogTitles() const { return logTitles_; }
    void OnLogMessage(std::function<void(const QString& text)> fn) { onLog_ = std::move(fn); }

    // The logging button, the dialog answering `path`: true when logging is on after.
    bool StartLogging(const QString& path, const QString& intervalText = QStringLiteral("250"));
    // The logging button again while logging is on: true when logging is off after.
    bool StopLogging();
    // After a log step that could not write its line: one box, titled "RQ561", naming `path`;
    // logging off and the button back to "Log Data"; and the file, when `kept` is given,
    // exactly as it was before the step (no part of a line).
    void ExpectLogStepRefused(const QString& path, const std::optional<QByteArray>& kept = {});

private:
    QTemporaryDir dir_;
    TestClock clock_;
    TraceFile trace_;
    std::unique_ptr<frmMain> form_;
    QStringList fatalMessages_;
    QStringList fatalTitles_;
    QStringList fatalDetails_;
    std::function<void(const QString&)> onFatal_;
    std::function<void(int16_t)> onExit_;
    std::optional<QString> logAnswer_;
    QList<DialogCall> dialogCalls_;
    QStringList logMessages_;
    QStringList logTitles_;
    std::function<void(const QString&)> onLog_;
};
