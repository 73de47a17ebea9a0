#include "common/clock.h"

#include <chrono>
#include <ctime>
#include <thread>
#include <utility>

namespace {

struct TestClock {
    std::function<float()> now;
    std::function<void()> rest;
};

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

void ClockRest() {
    if (Installed().rest) {
        Installed().rest();
        return;
    }
    // Short enough not to stretch a wait noticeably, long enough not to keep a core busy.
    std::this_thread::sleep_for(std::chrono::microseconds(500));
}

void SetClockForTest(std::function<float()> now, std::function<void()> rest) {
    Installed().now = std::move(now);
    Installed().rest = std::move(rest);
}
