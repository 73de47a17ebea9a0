#include "common/clock.h"

#include <QTime>
#include <chrono>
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
    return static_cast<float>(QTime::currentTime().msecsSinceStartOfDay() / 1000.0);
}

void ClockRest() {
    if (Installed().rest) {
        Installed().rest();
        return;
    }
    // Short enough not to stretch a wait noticeably, long enough not to keep a core busy.
    std::this_thread::sleep_for(std::chrono::microseconds(500));
}

void SetTestClock(std::function<float()> now, std::function<void()> rest) {
    Installed().now = std::move(now);
    Installed().rest = std::move(rest);
}
