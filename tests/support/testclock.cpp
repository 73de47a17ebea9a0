#include "testclock.h"

#include <algorithm>
#include <cmath>

#include "common/clock.h"
#include "usbfunctions/sim/simboard.h"

namespace {

constexpr int64_t DayMicros = 86'400'000'000;
// How far each ClockRest() (a busy-wait between two readings) moves the clock on.
constexpr int64_t RestMicros = 1000;

}  // namespace

TestClock::TestClock(double startOfDay) : micros_(ToMicros(startOfDay)) {}

int64_t TestClock::ToMicros(double seconds) { return std::llround(seconds * 1e6); }

void TestClock::Install() {
    usbfn::UseManualSimClockForTest();
    // Waits measure the clock's own time, unrounded and across midnight; the rests move it on,
    // scripted readings or not.
    SetClockForTest([this] { return Read(); },
                    [this] {
                        micros_ += RestMicros;
                        usbfn::AdvanceSimClockForTest(RestMicros);
                    },
                    [this] { return Seconds(); });
}

void TestClock::Uninstall() {
    SetClockForTest({});
    usbfn::SetSimClockForTest(nullptr);
}

float TestClock::Now() const {
    return static_cast<float>(static_cast<double>(micros_ % DayMicros) / 1e6);
}

float TestClock::Read() {
    const int taken = readings_++;
    if (script_.isEmpty()) return Now();
    return static_cast<float>(script_.at(std::min<qsizetype>(taken, script_.size() - 1)));
}

void TestClock::Advance(double seconds) {
    const int64_t step = ToMicros(seconds);
    micros_ += step;
    usbfn::AdvanceSimClockForTest(step);
}

void TestClock::Set(double secondsOfDay) {
    const int64_t day = micros_ - micros_ % DayMicros;
    const int64_t target = day + ToMicros(secondsOfDay);
    if (target > micros_) usbfn::AdvanceSimClockForTest(target - micros_);
    micros_ = target;
}

void TestClock::Script(const QList<double>& readings) {
    script_ = readings;
    readings_ = 0;
}
