#include "measure/tickwaker.h"

#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <ctime>
#include <limits>
#include <utility>

#ifdef __linux__
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#endif

#include "board/usbstuff.h"
#include "common/appstate.h"
#include "common/clock.h"
#include "form/frmmain.h"
#include "measure/measure.h"

namespace {

constexpr double SecondsPerDay = 86400.0;
// Never plan further ahead than this, so an unforeseen clock change is noticed within a second.
constexpr int MaxSkippedTicks = 100;

// What TimeOfDay() reads offsetNs after the moment whose unrounded time of day is tod.
double ReadingAt(double tod, int64_t offsetNs) {
    double seconds = tod + static_cast<double>(offsetNs) / 1e9;
    if (seconds >= SecondsPerDay) {
        seconds -= SecondsPerDay;
    } else if (seconds < 0.0) {
        seconds += SecondsPerDay;
    }
    return static_cast<double>(static_cast<float>(seconds));
}

int64_t SteadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

long UtcOffsetAt(time_t seconds) {
    tm local{};
    localtime_r(&seconds, &local);
    return local.tm_gmtoff;
}

// Asked only while the time of day can be predicted, so no test clock is installed then.
std::optional<int64_t> LocalStepAheadNow(int64_t spanNs) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return LocalStepAhead(now, spanNs);
}

#ifdef __linux__
// Tells the waker when the system clock is set: a timer on the real-time clock that the kernel
// cancels on every set. Without it a set is noticed at the next planned wake-up.
void WatchClockSets(TickWaker* waker) {
    const int fd = timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (fd < 0) return;
    const auto armFarAhead = [fd] {
        itimerspec far{};
        far.it_value.tv_sec = std::numeric_limits<time_t>::max() / 2;
        return timerfd_settime(fd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &far, nullptr) == 0;
    };
    if (!armFarAhead()) {
        close(fd);
        return;
    }
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, waker);
    QObject::connect(notifier, &QSocketNotifier::activated, waker, [waker, fd, armFarAhead] {
        uint64_t expirations = 0;
        if (read(fd, &expirations, sizeof expirations) < 0 && errno == ECANCELED) {
            armFarAhead();
            waker->ClockStepped();
        }
    });
    QObject::connect(notifier, &QObject::destroyed, [fd] { close(fd); });
}
#endif

}  // namespace

std::optional<int64_t> LocalStepAhead(timespec now, int64_t spanNs) {
    // The offset changes on a whole second; a span of about a second has at most two.
    const long offsetNow = UtcOffsetAt(now.tv_sec);
    for (time_t second = now.tv_sec + 1;; ++second) {
        const int64_t ahead = int64_t(second - now.tv_sec) * 1'000'000'000 - now.tv_nsec;
        if (ahead > spanNs) return std::nullopt;
        if (UtcOffsetAt(second) != offsetNow) return ahead;
    }
}

TickWaker::TickWaker(Hooks hooks, QObject* parent) : QObject(parent), hooks_(std::move(hooks)) {
    eventLoopLevels_.reserve(16);
}

TickWaker* TickWaker::Attach(QTimer* timer) {
    timer->setSingleShot(true);
    // A coarse timer may fire early by 5 % of a long wait; the grid needs the exact tick.
    timer->setTimerType(Qt::PreciseTimer);
    Hooks hooks;
    hooks.nowNs = &SteadyNs;
    hooks.timeOfDay = &PreciseTimeOfDay;
    // Rounded up: a timer that fires before its tick could read a clock the tick would not.
    hooks.arm = [timer](int64_t delayNs) {
        timer->start(static_cast<int>((delayNs + 999'999) / 1'000'000));
    };
    hooks.running = [timer] { return timer->isActive(); };
    hooks.loopLevel = [] { return QThread::currentThread()->loopLevel(); };
    hooks.stepAhead = &LocalStepAheadNow;
    auto* waker = new TickWaker(std::move(hooks), timer);
    QObject::connect(timer, &QTimer::timeout, waker, &TickWaker::Fired);
#ifdef __linux__
    WatchClockSets(waker);
#endif
    waker->Start();
    return waker;
}

void TickWaker::Start() {
    const int64_t now = hooks_.nowNs();
    next_ = now + PeriodNs;
    armed_ = next_;
    freeSince_ = now;
    planned_ = CurrentInputs();
    hooks_.arm(PeriodNs);
}

bool TickWaker::CanPredict() const {
    return TicksEnabled() && !FatalErrorStarted() && frmMain::Instance() != nullptr;
}

int TickWaker::LoopLevel() const { return hooks_.loopLevel ? hooks_.loopLevel() : 0; }

bool TickWaker::FromLoop(int level) const {
    return eventLoopLevels_.empty() || level > eventLoopLevels_.back();
}

TickWaker::PlanInputs TickWaker::CurrentInputs() const {
    PlanInputs in;
    in.predicted = CanPredict();
    const AppState& app = App();
    in.logging = app.Logging;
    in.logIntervalMs = app.LogIntervalMs;
    if (const frmMain* form = frmMain::Instance()) {
        in.lastRefresh = form->LastRefreshTime;
        in.lastLog = form->LastLogTime;
    }
    return in;
}

void TickWaker::SettleSkippedTicks(int64_t uptoNs) {
    if (next_ >= armed_ || next_ > uptoNs) return;
    frmMain* form = frmMain::Instance();
    // The plan skipped only ticks at which neither test could pass while logging was on; with
    // logging off, a log step does nothing but renew its stamp. Each is settled under the
    // state and the clock it was planned with: a handler may have started logging since.
    const bool renew = tod_ && form != nullptr && CanPredict() && !planned_.logging;
    for (; next_ < armed_ && next_ <= uptoNs; next_ += PeriodNs) {
        if (!renew) continue;
        const double t = ReadingAt(*tod_, next_ - todAt_);
        if (LogDue(t, form->LastLogTime, planned_.logIntervalMs)) form->LastLogTime = t;
    }
}

void TickWaker::Plan() {
    const int64_t now = hooks_.nowNs();
    int64_t tick = next_;
    tod_ = CanPredict() ? hooks_.timeOfDay() : std::nullopt;
    todAt_ = now;
    planned_ = CurrentInputs();
    clockStepped_ = false;
    if (tod_) {
        const frmMain& form = *frmMain::Instance();
        const AppState& app = App();
        const std::optional<int64_t> step =
            hooks_.stepAhead ? hooks_.stepAhead(next_ - now + MaxSkippedTicks * PeriodNs)
                             : std::nullopt;
        for (int skipped = 0; skipped < MaxSkippedTicks && tick > now; ++skipped) {
            // The first tick after a step of the clock reads the new time.
            if (step && tick - now >= *step) break;
            // The reading at the due time: a timer never fires earlier, and a later reading only
            // passes more tests. A test that becomes true within the firing delay is left to the
            // next tick, as it is for a 10 ms timer that happens to fire on time.
            const double t = ReadingAt(*tod_, tick - now);
            if (RefreshDue(t, form.LastRefreshTime)) break;
            if (app.Logging && LogDue(t, form.LastLogTime, app.LogIntervalMs)) break;
            tick += PeriodNs;
        }
    }
    armed_ = tick;
    hooks_.arm(std::max<int64_t>(0, tick - now));
}

void TickWaker::Fired() {
    const int64_t now = hooks_.nowNs();
    // Fired by a loop (not by a handler's own pass over the events): the loop is turning.
    const bool fromLoop = FromLoop(LoopLevel());
    int64_t due = armed_;
    if (freeSince_) {
        SettleSkippedTicks(now);
    } else {
        // Fired inside an event that held the thread (a nested loop's first turn): the ticks
        // that fell due meanwhile come as one, the first of them, as a repeating timer's do.
        due = next_;
    }
    ++wakes_;
    {
        // Events the tick's own work sends (a caption's repaint) are part of the tick.
        const int level = LoopLevel();
        eventLoopLevels_.push_back(level);
        struct Pop {
            std::vector<int>& levels;
            ~Pop() { levels.pop_back(); }
        } pop{eventLoopLevels_};
        tmrMain_Timer();
    }
    // The repeating timer's rule: the next tick one period on, or one period after this one
    // fired when it fired more than a period late.
    next_ = due + PeriodNs;
    if (next_ < now) next_ = now + PeriodNs;
    if (fromLoop) freeSince_ = now;
    Plan();
}

void TickWaker::HoldEnded(int64_t now) {
    if (!hooks_.running()) return;
    if (next_ < armed_ && next_ <= now) {
        // A tick that fell due while the thread was held fires at once, as a timer's would.
        armed_ = next_;
        hooks_.arm(0);
        return;
    }
    if (clockStepped_ || !(CurrentInputs() == planned_)) Plan();
}

void TickWaker::EventBegins() {
    const int level = LoopLevel();
    const bool fromLoop = FromLoop(level);
    eventLoopLevels_.push_back(level);
    if (!fromLoop) return;
    const int64_t now = hooks_.nowNs();
    if (freeSince_) {
        // The loop waited until now: the skipped ticks passed on time.
        SettleSkippedTicks(now);
    } else {
        // A nested loop's first event: the event around it held the thread until now.
        HoldEnded(now);
    }
    freeSince_.reset();
}

void TickWaker::EventEnds() {
    if (eventLoopLevels_.empty()) return;
    const int level = eventLoopLevels_.back();
    eventLoopLevels_.pop_back();
    if (!FromLoop(level)) return;
    const int64_t now = hooks_.nowNs();
    // After its nested loop's last event the loop ended and the event held the thread again;
    // until then the ticks passed on time.
    if (freeSince_) SettleSkippedTicks(*freeSince_);
    HoldEnded(now);
    freeSince_ = now;
}

void TickWaker::ClockStepped() {
    clockStepped_ = true;
    // Inside an event the plan is renewed when it ends.
    if (!eventLoopLevels_.empty() || !hooks_.running()) return;
    SettleSkippedTicks(hooks_.nowNs());
    Plan();
}
