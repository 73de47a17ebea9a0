/*
 * Supplies the real clocks and the terminal status line of a logging run. SystemLogClock blocks
 * the stop signals in its constructor and restores the earlier mask in its destructor. In between,
 * a stop signal stays pending until SleepUntil or StopRequested consumes it with sigtimedwait and
 * latches stopped_. Once stopped_ is set, every later call reports the stop without waiting.
 * StatusLine redraws one line in place, throttled by elapsed run time.
 */
#include "cli/runtime.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "cli/logoutput.h"
#include "logformat/exactdecimal.h"

namespace {

constexpr int64_t kStatusSpacingUs = 250'000;

int64_t ClockUs(clockid_t id) {
    timespec ts{};
    clock_gettime(id, &ts);
    return int64_t(ts.tv_sec) * 1'000'000 + ts.tv_nsec / 1000;
}

// A status line that cannot be shown is not worth stopping for: errors are ignored.
void WriteAll(int fd, const QByteArray& bytes) { WriteFully(fd, bytes); }

}  // namespace

SystemLogClock::SystemLogClock() {
    sigemptyset(&stopSignals_);
    sigaddset(&stopSignals_, SIGINT);
    sigaddset(&stopSignals_, SIGTERM);
    sigaddset(&stopSignals_, SIGHUP);  // the terminal closed: end as asked, with the summary
    // Blocking keeps these signals pending instead of letting their default action end the
    // process, which is what lets sigtimedwait collect them.
    sigprocmask(SIG_BLOCK, &stopSignals_, &previousMask_);
}

SystemLogClock::~SystemLogClock() { sigprocmask(SIG_SETMASK, &previousMask_, nullptr); }

int64_t SystemLogClock::MonotonicUs() { return ClockUs(CLOCK_MONOTONIC); }

int64_t SystemLogClock::WallMs() { return ClockUs(CLOCK_REALTIME) / 1000; }

bool SystemLogClock::SleepUntil(int64_t deadlineUs) {
    for (;;) {
        if (stopped_) return false;
        const int64_t remaining = deadlineUs - MonotonicUs();
        if (remaining <= 0) return true;
        // Example: 1,500,000 µs remaining gives 1 s and 500,000,000 ns.
        const timespec wait{static_cast<time_t>(remaining / 1'000'000),
                            static_cast<long>(remaining % 1'000'000 * 1000)};
        // A timeout or an interruption returns -1, and the loop then recomputes the remaining
        // time.
        if (sigtimedwait(&stopSignals_, nullptr, &wait) > 0) stopped_ = true;
    }
}

bool SystemLogClock::StopRequested() {
    if (stopped_) return true;
    const timespec none{0, 0};
    if (sigtimedwait(&stopSignals_, nullptr, &none) > 0) stopped_ = true;
    return stopped_;
}

void StatusLine::Update(int64_t elapsedUs, uint64_t rows,
                        const std::vector<SensorSample>& samples) {
    // lastUs_ starts at -1, so the first call always draws.
    if (lastUs_ >= 0 && elapsedUs - lastUs_ < kStatusSpacingUs) return;
    lastUs_ = elapsedUs;
    const int64_t s = elapsedUs / 1'000'000;
    char clock[32];
    // 3723 s reads "1:02:03".
    std::snprintf(clock, sizeof clock, "%lld:%02lld:%02lld", static_cast<long long>(s / 3600),
                  static_cast<long long>(s / 60 % 60), static_cast<long long>(s % 60));
    QByteArray line = "\r\x1b[K" + CountText(rows, "row").toLatin1() + ", " + clock;
    for (const SensorSample& sample : samples) {
        line += ", " + AddressText(sample.sensor.address).toLatin1() + ' ' +
                ExactDecimal(sample.temperature) +
                " \xC2\xB0"
                "C";
    }
    WriteAll(fd_, line);
    shown_ = true;
}

void StatusLine::Clear() {
    if (shown_) WriteAll(fd_, "\r\x1b[K");
    shown_ = false;
}
