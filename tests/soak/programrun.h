#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

class frmMain;

// The real program in this process on the board `board` names (RQ561_BOARD, the simulated one
// by default), with its time in the test's hands:
// the window with its event table, Form_Load, and then the window's own timer stopped, so that
// only Tick() runs tmrMain_Timer. The time-of-day clock starts at `startOfDay` seconds and
// wraps to 0 at midnight; ClockRest (the busy-waits of Delay) moves it on by 1 ms. The chart's
// epoch clock runs on with it, unwrapped.
class ProgramRun {
public:
    ProgramRun(double startOfDay, const QByteArray& simSettings,
               const QByteArray& board = QByteArrayLiteral("sim"));
    ~ProgramRun();
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    frmMain& Form() { return *form_; }

    // What TimeOfDay() gives now.
    float Now() const;
    int64_t ElapsedMs() const { return elapsedMs_; }

    // Moves the clock on by one 10 ms tick; RunTimer() then runs the tick handler.
    void Advance() { elapsedMs_ += TickMs; }
    void RunTimer();
    void Tick() {
        Advance();
        RunTimer();
    }
    static constexpr int64_t TickMs = 10;

    // The logging button with the file dialog answering `path`: true when logging is on after.
    bool StartLogging(const QString& path, const QString& intervalText);
    // The logging button again while logging is on: true when logging is off after.
    bool StopLogging();

    // Messages of the logger's and of the fatal-error box, in order.
    const QStringList& LogMessages() const { return logMessages_; }
    const QStringList& FatalMessages() const { return fatalMessages_; }

    // Points on a chart channel (0 temperature, 1 THYST, 2 TOS).
    qsizetype ChartPoints(int channel = 0) const;

private:
    int64_t startMs_ = 0;
    int64_t elapsedMs_ = 0;
    std::unique_ptr<frmMain> form_;
    QStringList logMessages_;
    QStringList fatalMessages_;
};

// Peak and current resident memory of this process, KiB.
long PeakRssKiB();
long CurrentRssKiB();
