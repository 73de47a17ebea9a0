#pragma once

#include <QList>
#include <cstdint>

// The time of day as the program sees it, in the test's hands. Installed, it replaces
// TimeOfDay() and ClockRest(), and the simulated board's own time moves with it, so that a
// run repeats exactly. Time is kept in whole microseconds so that a long run adds up without
// rounding; the time of day wraps to 0 at midnight as the real clock does.
class TestClock {
public:
    explicit TestClock(double startOfDay = 36000.0);

    void Install();
    static void Uninstall();

    // What TimeOfDay() gives now (a script aside).
    float Now() const;
    // Seconds since midnight of the day the run started; does not wrap.
    double Seconds() const { return static_cast<double>(micros_) / 1e6; }

    // Moves the clock on, and the simulated board's clock with it.
    void Advance(double seconds);
    // Sets the time of day; a jump forward moves the board's clock as well.
    void Set(double secondsOfDay);

    // From now on the readings are handed out one by one, the last one repeated; the clock's
    // own time stands still meanwhile. An empty list returns to the clock's own time.
    void Script(const QList<double>& readings);
    // How often the program has read the clock since it was installed.
    int Readings() const { return readings_; }

private:
    static int64_t ToMicros(double seconds);
    float Read();

    int64_t micros_;
    QList<double> script_;
    int readings_ = 0;
};
