// The sampling tick: a tick that is not due (the 10 ms case), one refresh on the simulated
// board, and the bare word read it is made of, all in one run for comparison.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QTabWidget>
#include <QThread>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "app/application.h"
#include "board/usbstuff.h"
#include "common/appstate.h"
#include "common/clock.h"
#include "form/extratraces.h"
#include "form/frmmain.h"
#include "measure/measure.h"
#include "measure/tickwaker.h"
#include "registers/registers.h"
#include "support/ratioreporter.h"
#include "usbfunctions/transport.h"
#include "usbfunctions/usbfunctions.h"

// Counts every heap allocation of the process, Qt's own included (QString and friends call
// malloc directly, not operator new): glibc lets a program replace malloc, and these forward to
// glibc's allocator.
namespace {
std::atomic<long long> allocations{0};
}

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void __libc_free(void* p);

void* malloc(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}
void* realloc(void* p, std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, size);
}
void free(void* p) { __libc_free(p); }
}

namespace {

frmMain* form = nullptr;
float clockNow = 36000.0f;

void TickNotDue(benchmark::State& state) {
    SetClockForTest([] { return clockNow; });
    form->LastRefreshTime = clockNow;
    form->LastLogTime = clockNow;
    SetTicksEnabled(true);
    const long long before = allocations.load();
    for (auto _ : state) tmrMain_Timer();
    const long long made = allocations.load() - before;
    state.counters["allocs_per_tick"] =
        benchmark::Counter(double(made) / double(state.iterations()));
    if (form->LastRefreshTime != clockNow) state.SkipWithError("a tick was due");
    SetTicksEnabled(false);
    SetClockForTest({});
}
BENCHMARK(TickNotDue);

// The same with the real clock, as in the running program. The stamps are moved up to the
// clock every 1024 ticks, well inside the 0.1 s after which a tick would be due.
void TickNotDueRealClock(benchmark::State& state) {
    SetClockForTest({});
    SetTicksEnabled(true);
    long long refreshes = 0;
    unsigned n = 0;
    const long long before = allocations.load();
    for (auto _ : state) {
        if ((n++ & 1023u) == 0) {
            form->LastRefreshTime = TimeOfDay();
            form->LastLogTime = form->LastRefreshTime;
        }
        const double stamp = form->LastRefreshTime;
        tmrMain_Timer();
        if (form->LastRefreshTime != stamp) ++refreshes;
    }
    state.counters["allocs_per_tick"] =
        benchmark::Counter(double(allocations.load() - before) / double(state.iterations()));
    state.counters["due_ticks"] = benchmark::Counter(double(refreshes));
    SetTicksEnabled(false);
}
BENCHMARK(TickNotDueRealClock);

// The real clock read that every tick starts with.
void TimeOfDayReal(benchmark::State& state) {
    SetClockForTest({});
    for (auto _ : state) benchmark::DoNotOptimize(TimeOfDay());
}
BENCHMARK(TimeOfDayReal);

void Refresh(benchmark::State& state) {
    const long long before = allocations.load();
    for (auto _ : state) {
        ReadSensor();
        UpdateDisplay();
    }
    state.counters["allocs_per_refresh"] =
        benchmark::Counter(double(allocations.load() - before) / double(state.iterations()));
}
BENCHMARK(Refresh);

// The sensors beside the selected one (72) that the next case shows: the LM75 at 73 and the six
// further ones main() puts on the simulated board, eight on the chart in all.
constexpr int32_t Beside[] = {0x49, 0x4a, 0x4b, 0x4c, 0x4d, 0x4e, 0x4f};

void ShowBeside(bool shown) {
    for (const int32_t address : Beside) {
        AddChartSensor(address, address % 2 ? SensorKind::LM75 : SensorKind::RQ561);
    }
    for (ChartSensor& sensor : App().ChartSensors) sensor.shown = shown;
}

// The refresh with eight sensors on the chart: the selected one's three reads, one word read
// for each of the seven beside it, their legend entries and traces. Against Refresh (one
// sensor) and the seven word reads it adds (BareWordRead).
void RefreshEightSensors(benchmark::State& state) {
    ShowBeside(true);
    ReadSensor();
    UpdateDisplay();  // the chart's seven traces are made once, outside the timing
    if (frmMain::Instance()->Strip2Traces->Traces().size() != std::size(Beside)) {
        state.SkipWithError("the sensors beside were not all shown");
    }
    const long long before = allocations.load();
    for (auto _ : state) {
        ReadSensor();
        UpdateDisplay();
    }
    state.counters["allocs_per_refresh"] =
        benchmark::Counter(double(allocations.load() - before) / double(state.iterations()));
    ShowBeside(false);
    ReadSensor();
    UpdateDisplay();
}
BENCHMARK(RefreshEightSensors);

// Refreshes with a setpoint that differs at every refresh, so its caption is written anew each
// time, as the temperature's is on a real sensor; with `repaint`, the events that follow each
// (the shown chart's repaint) are counted too. The write itself is not counted.
void RefreshesWithNewSetpoint(benchmark::State& state, bool repaint) {
    long long made = 0;
    int32_t step = 0;
    for (auto _ : state) {
        state.PauseTiming();
        WriteRegisterWord(App().DeviceAddress, 2, (75 << 8) + (128 * (step++ & 1)));
        state.ResumeTiming();
        const long long before = allocations.load();
        ReadSensor();
        UpdateDisplay();
        if (repaint) QCoreApplication::processEvents();
        made += allocations.load() - before;
    }
    state.counters["allocs_per_refresh"] =
        benchmark::Counter(double(made) / double(state.iterations()));
}

void RefreshNewCaption(benchmark::State& state) { RefreshesWithNewSetpoint(state, false); }
BENCHMARK(RefreshNewCaption);

// The same on the shown Graph tab, with the repaint that follows each refresh: what the chart
// allocates to draw its strip, captions and statistics line too.
void RefreshShownGraph(benchmark::State& state) {
    form->show();
    form->SSTab1->setCurrentIndex(1);
    QCoreApplication::processEvents();
    RefreshesWithNewSetpoint(state, true);
    form->SSTab1->setCurrentIndex(0);
    form->hide();
    QCoreApplication::processEvents();
}
BENCHMARK(RefreshShownGraph);

// Ticks that are each due for both the refresh and the log step (logging off).
void DueTicks(benchmark::State& state) {
    // From the morning again each run: a float clock stops moving on past 2^24 seconds, and
    // the ticks would no longer be due.
    clockNow = 36000.0f;
    SetClockForTest([] { return clockNow += 1.0f; });
    SetTicksEnabled(true);
    const long long before = allocations.load();
    for (auto _ : state) tmrMain_Timer();
    state.counters["allocs_per_tick"] =
        benchmark::Counter(double(allocations.load() - before) / double(state.iterations()));
    SetTicksEnabled(false);
    SetClockForTest({});
}

void TickDue(benchmark::State& state) { DueTicks(state); }
BENCHMARK(TickDue);

void ReadSensorOnly(benchmark::State& state) {
    for (auto _ : state) ReadSensor();
}
BENCHMARK(ReadSensorOnly);

void UpdateDisplayOnly(benchmark::State& state) {
    App().Temperature = 25.0625f;
    App().THYSTValue = 75.0f;
    App().TOSValue = 80.0f;
    for (auto _ : state) UpdateDisplay();
}
BENCHMARK(UpdateDisplayOnly);

// One word read straight through the board library.
void WordRead(benchmark::State& state) {
    uint8_t buffer[65] = {};
    for (auto _ : state) {
        if (VendorIORequest(usbfn::ReqWordTransfer, 72, 0, 1, 2, buffer) != 0) {
            state.SkipWithError("word read failed");
            break;
        }
        benchmark::DoNotOptimize(buffer);
    }
}

// Reference for the refresh, which is made of such reads.
void BareWordRead(benchmark::State& state) { WordRead(state); }
BENCHMARK(BareWordRead);

// The board library's call observer, per transfer: none installed (the running program while
// nothing subscribes), an empty one (the subscription's own price), and the Registers tab's
// watch (monitor, register image, alert prediction).

long long observedCalls = 0;
void CountCall(const UsbCallRecord*, void*) { ++observedCalls; }

void WordReadNoObserver(benchmark::State& state) {
    SetUsbCallObserver(nullptr, nullptr);
    WordRead(state);
}
BENCHMARK(WordReadNoObserver);

void WordReadEmptyObserver(benchmark::State& state) {
    SetUsbCallObserver(&CountCall, nullptr);
    WordRead(state);
    SetUsbCallObserver(nullptr, nullptr);
}
BENCHMARK(WordReadEmptyObserver);

void WordReadRegisterWatch(benchmark::State& state) {
    InstallRegisterWatch(*form);
    WordRead(state);
    SetUsbCallObserver(nullptr, nullptr);
}
BENCHMARK(WordReadRegisterWatch);

// A due tick with the Registers tab's work after the refresh (tab hidden: no transfer more).
void TickDueRegisterWatch(benchmark::State& state) {
    InstallRegisterWatch(*form);
    SetAfterRefresh(&Registers_AfterRefresh);
    DueTicks(state);
    SetAfterRefresh(nullptr);
    SetUsbCallObserver(nullptr, nullptr);
}
BENCHMARK(TickDueRegisterWatch);

// One event delivered by the application, to an object that does nothing with it: the price
// of telling the tick waker about every event, against the same delivery without a waker.
// The waker plans on the real clock; its timer is a stand-in that is always running.
void DeliverEvents(benchmark::State& state, bool withWaker) {
    SetClockForTest({});
    SetTicksEnabled(true);
    form->LastRefreshTime = TimeOfDay();
    form->LastLogTime = form->LastRefreshTime;
    TickWaker::Hooks hooks;
    hooks.nowNs = [] {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
    hooks.timeOfDay = &PreciseTimeOfDay;
    hooks.arm = [](int64_t) {};
    hooks.running = [] { return true; };
    hooks.loopLevel = [] { return QThread::currentThread()->loopLevel(); };
    TickWaker waker(hooks);
    waker.Start();
    if (withWaker) Application::SetTickWaker(&waker);
    QObject receiver;
    QEvent event(QEvent::User);
    for (auto _ : state) QCoreApplication::sendEvent(&receiver, &event);
    Application::SetTickWaker(nullptr);
    SetTicksEnabled(false);
}

void EventWithoutWaker(benchmark::State& state) { DeliverEvents(state, false); }
BENCHMARK(EventWithoutWaker);

void EventWithWaker(benchmark::State& state) { DeliverEvents(state, true); }
BENCHMARK(EventWithWaker);

// The daylight-saving look-ahead each planned wake-up makes over its second ahead.
void StepLookAhead(benchmark::State& state) {
    for (auto _ : state) {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        benchmark::DoNotOptimize(LocalStepAhead(now, 101 * TickWaker::PeriodNs));
    }
}
BENCHMARK(StepLookAhead);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("RQ561_BOARD", "sim");
    qunsetenv("RQ561_TRACE");
    // Six sensors more on the bus for RefreshEightSensors; not read while not shown.
    if (qEnvironmentVariableIsEmpty("RQ561_SIM")) {
        qputenv("RQ561_SIM",
                "extra=0x4a:rq561+0x4b:lm75+0x4c:rq561+0x4d:lm75+0x4e:rq561+0x4f:lm75");
    }
    Application app(argc, argv);
    benchmark::Initialize(&argc, argv);

    const QByteArray firmware = QFile::encodeName(QStringLiteral(RQ561_FIRMWARE_PATH));
    uint8_t scratch = 0;
    if (LoadFirmWare(firmware.constData()) < 0 ||
        VendorIORequest(usbfn::ReqBusEnable, usbfn::BusEnableValue, usbfn::BusEnableIndex, 0, 0,
                        &scratch) != 0) {
        std::fprintf(stderr, "simulated board did not come up\n");
        return 1;
    }
    App().DeviceAddress = 72;
    App().LogIntervalMs = 250;
    frmMain window;
    form = &window;

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\n");
    const auto eight = reporter.Seconds("RefreshEightSensors");
    const auto one = reporter.Seconds("Refresh");
    const auto word = reporter.Seconds("BareWordRead");
    if (eight && one && *one > 0) {
        std::printf("%-56s %8.3g  (want <= 1.5)\n", "refresh, 8 sensors on the chart / 1",
                    *eight / *one);
        if (word) {
            // What the program adds, the simulated board's seven further word reads taken off.
            std::printf("%-56s %8.3g  (for information)\n",
                        "  the same, less the 7 added simulated word reads",
                        (*eight - double(std::size(Beside)) * *word) / *one);
        }
    }
    benchmark::Shutdown();
    return 0;
}
