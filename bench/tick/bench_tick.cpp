// The sampling tick: a tick that is not due (the 10 ms case), one refresh on the simulated
// board, and the bare word read it is made of, all in one run for comparison.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "board/usbstuff.h"
#include "common/appstate.h"
#include "common/clock.h"
#include "form/frmmain.h"
#include "measure/measure.h"
#include "usbfunctions/transport.h"
#include "usbfunctions/usbfunctions.h"

// Counts every allocation of the process, so a benchmark can tell how many its loop made.
namespace {
std::atomic<long long> allocations{0};
}

void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
    return operator new(size, tag);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

frmMain* form = nullptr;
float clockNow = 36000.0f;

void TickNotDue(benchmark::State& state) {
    SetTestClock([] { return clockNow; });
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
    SetTestClock({});
}
BENCHMARK(TickNotDue);

// The real clock read that every tick starts with.
void TimeOfDayReal(benchmark::State& state) {
    SetTestClock({});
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

// A tick that is due for both the refresh and the log step (logging off).
void TickDue(benchmark::State& state) {
    SetTestClock([] { return clockNow += 1.0f; });
    SetTicksEnabled(true);
    for (auto _ : state) tmrMain_Timer();
    SetTicksEnabled(false);
    SetTestClock({});
}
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

// Reference: one word read straight through the board library.
void BareWordRead(benchmark::State& state) {
    uint8_t buffer[65] = {};
    for (auto _ : state) {
        if (VendorIORequest(usbfn::ReqWordTransfer, 72, 0, 1, 2, buffer) != 0) {
            state.SkipWithError("word read failed");
            break;
        }
        benchmark::DoNotOptimize(buffer);
    }
}
BENCHMARK(BareWordRead);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("RQ561_BOARD", "sim");
    qunsetenv("RQ561_TRACE");
    QApplication app(argc, argv);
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

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
