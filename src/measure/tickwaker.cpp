#include "measure/tickwaker.h"

#include <QTimer>
#include <algorithm>
#include <chrono>
#include <utility>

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

}  // namespace

TickWaker::TickWaker(Hooks hooks, QObject* parent) : QObject(parent), hooks_(std::move(hooks)) {}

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
    auto* waker = new TickWaker(std::move(hooks), timer);
    QObject::connect(timer, &QTimer::timeout, waker, &TickWaker::Fired);
    waker->Start();
    return waker;
}

void TickWaker::Start() {
    next_ = hooks_.nowNs() + PeriodNs;
    armed_ = next_;
    hooks_.arm(PeriodNs);
}

bool TickWaker::CanPredict() const {
    return TicksEnabled() && !FatalErrorStarted() && frmMain::Instance() != nullptr;
}

void TickWaker::SettleSkippedTicks(int64_t nowNs) {
    if (next_ >= armed_ || next_ > nowNs) return;
    const std::optional<double> tod = CanPredict() ? hooks_.timeOfDay() : std::nullopt;
    frmMain* form = frmMain::Instance();
    const AppState& app = App();
    for (; next_ < armed_ && next_ <= nowNs; next_ += PeriodNs) {
        // The plan skipped only ticks at which neither test could pass while logging is on;
        // with logging off, a log step does nothing but renew its stamp.
        if (!tod || form == nullptr || app.Logging) continue;
        const double t = ReadingAt(*tod, next_ - nowNs);
        if (LogDue(t, form->LastLogTime, app.LogIntervalMs)) form->LastLogTime = t;
    }
}

void TickWaker::Plan() {
    const int64_t now = hooks_.nowNs();
    int64_t tick = next_;
    const std::optional<double> tod = CanPredict() ? hooks_.timeOfDay() : std::nullopt;
    if (tod) {
        const frmMain& form = *frmMain::Instance();
        const AppState& app = App();
        for (int skipped = 0; skipped < MaxSkippedTicks && tick > now; ++skipped) {
            // The reading at the due time: a timer never fires earlier, and a later reading only
            // passes more tests. A test that becomes true within the firing delay is left to the
            // next tick, as it is for a 10 ms timer that happens to fire on time.
            const double t = ReadingAt(*tod, tick - now);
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
    SettleSkippedTicks(now);
    const int64_t due = armed_;
    ++wakes_;
    if (eventDepth_ > 0) firedDuringEvent_ = true;
    tmrMain_Timer();
    // The repeating timer's rule: the next tick one period on, or one period after this one
    // fired when it fired more than a period late.
    next_ = due + PeriodNs;
    if (next_ < now) next_ = now + PeriodNs;
    Plan();
}

void TickWaker::EventBegins() {
    if (eventDepth_++ > 0) return;
    SettleSkippedTicks(hooks_.nowNs());
    firedDuringEvent_ = false;
}

void TickWaker::EventEnds() {
    if (--eventDepth_ > 0 || !hooks_.running()) return;
    const int64_t now = hooks_.nowNs();
    // A dialog's own event loop kept the ticks going: the thread was not held, the ticks
    // skipped meanwhile passed on time.
    if (firedDuringEvent_) SettleSkippedTicks(now);
    // A tick that fell due while the event held the thread fires at once, as a timer's would.
    Plan();
}
