#pragma once

#include <QObject>
#include <cstdint>
#include <functional>
#include <optional>

class QTimer;

// Drives tmrMain_Timer on the ticks of a 10 ms timer without waking for the ticks at which no
// time test can pass. It keeps the grid a repeating 10 ms timer would keep (a late tick fires
// at once and the grid restarts from it when it was more than a period late), predicts the
// clock reading of the coming ticks, and arms one single-shot timer for the first tick whose
// reading could pass a test. The log rhythm also runs while logging is off; those ticks do no
// visible work, so their stamps are settled afterwards from the readings they would have had.
class TickWaker : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        std::function<int64_t()> nowNs;  // monotonic nanoseconds
        // The unrounded time of day at the moment nowNs() last returned; empty when the coming
        // readings cannot be known (a test clock), and then every tick wakes.
        std::function<std::optional<double>()> timeOfDay;
        std::function<void(int64_t delayNs)> arm;  // start the single-shot timer
        std::function<bool()> running;             // false once someone stopped the timer
    };

    explicit TickWaker(Hooks hooks, QObject* parent = nullptr);

    // Takes over the window's tmrMain: single-shot from now on, armed by the waker.
    static TickWaker* Attach(QTimer* timer);

    // Sets the grid: the first tick one period from now.
    void Start();
    // The armed timer fired.
    void Fired();
    // Around every user event: what it changes (logging, the interval) or how long it holds the
    // thread can move the next working tick.
    void EventBegins();
    void EventEnds();

    // EventBegins and EventEnds around a scope, also when a handler leaves by an exception.
    class Event {
    public:
        explicit Event(TickWaker& waker) : waker_(waker) { waker_.EventBegins(); }
        ~Event() { waker_.EventEnds(); }
        Event(const Event&) = delete;
        Event& operator=(const Event&) = delete;

    private:
        TickWaker& waker_;
    };

    int64_t Wakes() const { return wakes_; }

    static constexpr int64_t PeriodNs = 10'000'000;

private:
    void SettleSkippedTicks(int64_t nowNs);
    void Plan();
    bool CanPredict() const;

    Hooks hooks_;
    int64_t next_ = 0;   // due time of the 10 ms timer's next tick
    int64_t armed_ = 0;  // the tick the single-shot timer waits for (not before next_)
    int64_t wakes_ = 0;
    int eventDepth_ = 0;
    bool firedDuringEvent_ = false;
};
