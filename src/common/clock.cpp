#include "common/clock.h"

#include <chrono>
#include <ctime>
#include <thread>
#include <utility>

namespace {

struct TestClock {
    std::function<float()> now;
    std::function<void()> rest;
    std::function<double()> monotonic;
    // MonotonicSeconds() derived from `now` when the test gives no monotonic function.
    bool derivedStarted = false;
    float lastReading = 0.0f;
    double derivedSeconds = 0.0;
};

constexpr double SecondsPerDay = 86400.0;

TestClock& Installed() {
    static TestClock clock;
    return clock;
}

}  // namespace

float TimeOfDay() {
    if (Installed().now) return Installed().now();
    // Straight from the C library: the timer asks ten thousand times a minute, and this path
    // neither allocates nor takes locks beyond the time-zone lookup.
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm local{};
    localtime_r(&ts.tv_sec, &local);
    const double seconds =
        local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + ts.tv_nsec / 1e9;
    return static_cast<float>(seconds);
}

double MonotonicSeconds() {
    TestClock& clock = Installed();
    if (clock.monotonic) return clock.monotonic();
    if (clock.now) {
        const float reading = clock.now();
        if (clock.derivedStarted) {
            double step = double(reading) - double(clock.lastReading);
            // The time of day falls back to 0 at midnight; half a day back is taken for that.
            if (step < -SecondsPerDay / 2) step += SecondsPerDay;
            if (step > 0) clock.derivedSeconds += step;
        }
        clock.derivedStarted = true;
        clock.lastReading = reading;
        return clock.derivedSeconds;
    }
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + ts.tv_nsec / 1e9;
}

void ClockRest() {
    if (Installed().rest) {
        Installed().rest();
        return;
    }
    // Short enough not to stretch a wait noticeably, long enough not to keep a core busy.
    std::this_thread::sleep_for(std::chrono::microseconds(500));
}

void SetClockForTest(std::function<float()> now, std::function<void()> rest,
                     std::function<double()> monotonic) {
    Installed() = TestClock{std::move(now), std::move(rest), std::move(monotonic)};
}
