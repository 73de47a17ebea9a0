#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <memory>

class frmMain;

// The program in a child process of RunInChild, on the simulated board, with the test's clock
// and the dialog seams answered by the test. What the fatal-error path shows and leaves behind
// goes to ChildData():
//   messages, titles     the fatal-error boxes shown (text, title), in order
//   atFailure            Snapshot() when the first box opened
//   exitCode, atExit     the code FatalError ends with and Snapshot() at that moment
//   visibleAtExit        whether the window was still visible then
//   logMessages          the logger's boxes
// The exit seam returns, so FatalError goes on to end the child with its own exit status.
class Harness {
public:
    struct Options {
        QByteArray sim;            // RQ561_SIM
        QByteArray board = "sim";  // RQ561_BOARD
        QString programFolder;     // where RQ561FW.hex is looked for
        QString tracePath;         // RQ561_TRACE
        QString logPath;           // the file the log dialog answers
    };
    explicit Harness(const Options& options);
    ~Harness();
    Harness(const Harness&) = delete;
    Harness& operator=(const Harness&) = delete;

    frmMain& Form() { return *form_; }

    // The window with its event table, shown (offscreen) as the user would see it.
    void ShowWindow();
    // Form_Load; afterwards the window's timer is stopped so that only the test ticks it.
    void Load();

    // The time of day the program sees; Advance moves it on.
    double Now() const { return now_; }
    void Advance(double seconds);

    // One tick of the window's timer, dispatched by the event loop as the real timer does.
    void TimerTick();

    // Logging on (the log dialog answers Options::logPath); true when it is on after.
    bool StartLogging();

    // Everything a statement of the program may leave behind that the user or the board can
    // see: shared state, controls, chart, log file, sensor registers, the clock.
    QVariantMap Snapshot() const;

    // What the fatal-error box does while it is open: ticks keep coming.
    static constexpr double BoxOpenSeconds = 1.0;

private:
    Options options_;
    double now_ = 1000.0;
    std::unique_ptr<frmMain> form_;
};

// Register transfers the simulated board has carried out (fail_after counts these); -1 when
// no simulated board is active.
qint64 SimTransfers();

// The lines of a log file, each with its line end; the last one may lack it.
QList<QByteArray> LogLines(const QByteArray& bytes);
// Empty when every line of the log file is complete (CR LF) and is a header line or a data
// line of four numeric fields each followed by a comma; else the first problem.
QString CheckLogComplete(const QByteArray& bytes);

// VendorIORequest lines of a trace file.
QStringList TraceRequests(const QString& tracePath);
