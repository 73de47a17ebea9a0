#pragma once

#include <QObject>
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <vector>

class QTimer;

// Drives tmrMain_Timer on the ticks of a 10 ms timer without waking for the ticks at which no
// time test can pass. It keeps the grid a repeating 10 ms timer would keep (a late tick fires
// at once and the grid restarts from it when it was more than a period late), predicts the
// clock reading of the coming ticks, and arms one single-shot timer for the first tick whose
// reading could pass a test. The log rhythm also runs while logging is off; those ticks do no
// visible work, so their stamps are settled afterwards from the readings they would have had.
//
// A skipped tick passes on time only while the thread waits in an event loop; one that falls
// due while an event holds the thread fires late, at the hold's end. So the waker is told where
// every event begins and ends (the application brackets all of them), and which event loop
// dispatched it: an event sent from inside another one is part of that one's hold, while an
// event from a nested loop (a dialog's) means the loop around it is turning.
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
        // How many event loops are running on the thread (empty: none is ever nested).
        std::function<int()> loopLevel;
        // Nanoseconds from now to the next step of the time of day other than midnight's (a
        // daylight-saving change) when it comes within spanNs; empty otherwise or unknown.
        std::function<std::optional<int64_t>(int64_t spanNs)> stepAhead;
    };

    explicit TickWaker(Hooks hooks, QObject* parent = nullptr);

    // Takes over the window's tmrMain: single-shot from now on, armed by the waker, and told
    // when the system clock is set.
    static TickWaker* Attach(QTimer* timer);

    // Sets the grid: the first tick one period from now.
    void Start();
    // The armed timer fired.
    void Fired();
    // Around every event: what it changes (logging, the interval) or how long it holds the
    // thread can move the next working tick.
    void EventBegins();
    void EventEnds();
    // The time of day was set (a correction or by hand): the readings planned ahead are void.
    void ClockStepped();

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
    // What a plan was made from; a plan stands while these stay as they were.
    struct PlanInputs {
        bool predicted = false;
        bool logging = false;
        int16_t logIntervalMs = 0;
        double lastRefresh = 0.0;
        double lastLog = 0.0;
        bool operator==(const PlanInputs&) const = default;
    };

    PlanInputs CurrentInputs() const;
    void SettleSkippedTicks(int64_t uptoNs);
    void HoldEnded(int64_t now);
    void Plan();
    bool CanPredict() const;
    int LoopLevel() const;
    bool FromLoop(int level) const;

    Hooks hooks_;
    int64_t next_ = 0;   // due time of the 10 ms timer's next tick
    int64_t armed_ = 0;  // the tick the single-shot timer waits for (not before next_)
    int64_t wakes_ = 0;
    PlanInputs planned_;
    // The readings of the planned ticks: the time of day at the monotonic time todAt_.
    std::optional<double> tod_;
    int64_t todAt_ = 0;
    bool clockStepped_ = false;
    // Since when the thread has waited in an event loop; empty while an event holds it.
    std::optional<int64_t> freeSince_;
    std::vector<int> eventLoopLevels_;  // of the events under way, outermost first
};

// Nanoseconds from the real-time instant `now` to the next change of the local clock's offset
// from UTC (a daylight-saving change) when it comes within spanNs; empty otherwise.
std::optional<int64_t> LocalStepAhead(timespec now, int64_t spanNs);
