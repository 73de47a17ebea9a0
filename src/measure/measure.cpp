#include "measure/measure.h"

#include <QPointer>
#include <array>
#include <bit>
#include <cmath>

#include "board/osfollow.h"
#include "board/sample.h"
#include "board/usbstuff.h"
#include "chart/stripchart.h"
#include "common/appstate.h"
#include "common/clock.h"
#include "common/numbertext.h"
#include "datalog/datalog.h"
#include "form/extratraces.h"
#include "form/frmmain.h"
#include "sensor/sensor.h"
#include "sensor/sensorkind.h"

namespace {

// Held back until the start-up has finished: a tick during the bring-up's event passes would
// read the sensor at whatever address happens to be set.
bool ticksEnabled = false;

constexpr double RefreshSpacing = 0.1;  // seconds

void (*afterRefreshHook)() = nullptr;

// The values the chart's captions were last written from, bit for bit: a refresh that brings
// the same numbers builds no text (each would cost heap allocations ten times a second).
struct CaptionValues {
    QPointer<StripChart> chart;  // a chart made later at the same address is another one
    std::array<uint32_t, 3> bits{};
    std::array<bool, 3> written{};
    std::array<uint64_t, 3> changes{};  // the chart's count after our write
};
CaptionValues captionValues;

// True when caption `index` (1 to 3) of `chart` still shows `value` as written by
// NoteCaptionWritten, with nobody else writing it since.
bool CaptionCurrent(StripChart* chart, int index, float value) {
    if (captionValues.chart.data() != chart) captionValues = CaptionValues{chart, {}, {}, {}};
    const auto slot = static_cast<std::size_t>(index - 1);
    return captionValues.written[slot] &&
           captionValues.bits[slot] == std::bit_cast<uint32_t>(value) &&
           captionValues.changes[slot] == chart->CaptionChanges(index);
}

void NoteCaptionWritten(StripChart* chart, int index, float value) {
    const auto slot = static_cast<std::size_t>(index - 1);
    captionValues.bits[slot] = std::bit_cast<uint32_t>(value);
    captionValues.written[slot] = true;
    captionValues.changes[slot] = chart->CaptionChanges(index);
}

// "25.062", "-0.062", "0.000": three decimals and a zero before the point. The value is
// already rounded to three decimals, and a float near a three-decimal number within the
// temperature range is far closer to it than 0.0005, so formatting the widened value is exact.
// Qt writes a zero without a sign, also -0.0.
QString FixedThreeDecimals(float value) {
    return QString::number(static_cast<double>(value), 'f', 3);
}

// The sensors read beside the selected one: shown, and not the selected one itself.
bool ReadBeside(const ChartSensor& sensor, int32_t selected) {
    return sensor.shown && sensor.address != selected;
}

// The chart's list follows the state; it is rebuilt only when a sensor was added or removed,
// the selection moved or the reference changed, so a refresh allocates nothing for it.
void FollowChartSensors(const AppState& s, ExtraTraces& model) {
    const std::vector<ExtraTrace>& traces = model.Traces();
    std::size_t next = 0;
    bool same = true;
    for (const ChartSensor& sensor : s.ChartSensors) {
        if (!ReadBeside(sensor, s.DeviceAddress)) continue;
        same = same && next < traces.size() && traces[next].address == sensor.address;
        ++next;
    }
    same = same && next == traces.size();
    // Only a sensor on the chart can be the reference: after a change of the selected device
    // the old one's address would otherwise be taken for the new one's temperature.
    std::optional<int32_t> reference;
    for (const ChartSensor& sensor : s.ChartSensors) {
        if (sensor.address == s.ReferenceAddress && ReadBeside(sensor, s.DeviceAddress))
            reference = sensor.address;
    }
    if (s.ReferenceAddress != 0 && s.ReferenceAddress == s.DeviceAddress)
        reference = s.ReferenceAddress;
    if (same && model.Reference() == reference) return;
    std::vector<ExtraTrace> shown;
    for (const ChartSensor& sensor : s.ChartSensors) {
        if (!ReadBeside(sensor, s.DeviceAddress)) continue;
        ExtraTrace trace;
        trace.address = sensor.address;
        trace.name = SensorName(sensor.address, sensor.kind);
        shown.push_back(trace);
    }
    SetExtraSensorsShown(shown, reference);
}

// Rounded, not cut: the time between two readings decides how many conversions the sensor made.
int64_t MonotonicMicroseconds() { return std::llround(MonotonicSeconds() * 1e6); }

}  // namespace

bool RefreshDue(double t, double lastRefreshTime) {
    return t > lastRefreshTime + RefreshSpacing || t < lastRefreshTime;
}

bool LogDue(double t, double lastLogTime, int16_t logIntervalMs) {
    // The period is taken afresh on every tick, so a new interval applies at once.
    const double logPeriod = logIntervalMs / 1000.0;
    return t > lastLogTime + logPeriod || t < lastLogTime;
}

void SetTicksEnabled(bool enabled) { ticksEnabled = enabled; }

void SetAfterRefresh(void (*afterRefresh)()) { afterRefreshHook = afterRefresh; }

bool TicksEnabled() { return ticksEnabled; }

void tmrMain_Timer() {
    // Ticks keep arriving while the fatal-error box is open: the board is gone by then.
    if (!ticksEnabled || FatalErrorStarted()) return;
    frmMain* form = frmMain::Instance();
    if (form == nullptr) return;

    // One reading serves both tests; the stamps are taken after the work, so a slow refresh
    // stretches the spacing instead of piling up ticks.
    const double t = TimeOfDay();

    if (RefreshDue(t, form->LastRefreshTime)) {
        ReadSensor();
        UpdateDisplay();
        if (afterRefreshHook != nullptr) afterRefreshHook();
        form->LastRefreshTime = TimeOfDay();
    }

    // The rhythm runs while logging is off too; LogSample returns at once then.
    if (LogDue(t, form->LastLogTime, App().LogIntervalMs)) {
        LogSample();
        form->LastLogTime = TimeOfDay();
    }
}

void ReadSensor() {
    AppState& s = App();
    // Each value is stored as it is read: a failed read leaves the ones before it in place.
    const Reading reading =
        ReadSample(s.DeviceAddress, MonotonicMicroseconds(), [&s](int32_t reg, uint16_t word) {
            if (reg == RegTemperature) {
                const int32_t code = WordToCode(static_cast<uint8_t>(word >> 8), word & 0xFF);
                s.Temperature = MaskedCodeToDegrees(code, s.ResolutionIndex);
                s.TemperatureFull = CodeToDegrees(code);
            } else if (reg == RegTHYST) {
                // The setpoints are always shown at full precision, whatever the resolution.
                s.THYSTValue = WindowDegrees(word);
            } else {
                s.TOSValue = WindowDegrees(word);
            }
        });
    // The one prediction of the OS output the Registers tab, the chart band and the csv log show.
    PredictOsAtSample(s.DeviceAddress, KindOf(s.DeviceAddress, s.DeviceKind), reading);

    // Then one temperature word of each sensor shown beside it, by ascending address. One that
    // does not answer is only marked: the selected sensor alone is vital.
    for (ChartSensor& sensor : s.ChartSensors) {
        if (ReadBeside(sensor, s.DeviceAddress)) {
            sensor.temperature = ReadChartSensorTemperature(sensor.address);
        }
    }
}

void UpdateDisplay() {
    AppState& s = App();
    StripChart* chart = frmMain::Instance()->Strip2;

    chart->AddValue(0, static_cast<double>(s.Temperature));
    chart->AddValue(1, static_cast<double>(s.THYSTValue));
    chart->AddValue(2, static_cast<double>(s.TOSValue));

    s.RoundedTemperature = RoundTo3Decimals(s.Temperature);

    chart->SetCaptionIndex(1);
    if (!CaptionCurrent(chart, 1, s.RoundedTemperature)) {
        chart->SetCaption(QStringLiteral("Temperature = ") +
                          FixedThreeDecimals(s.RoundedTemperature) + QStringLiteral("°C"));
        NoteCaptionWritten(chart, 1, s.RoundedTemperature);
    }
    chart->SetCaptionIndex(2);
    if (!CaptionCurrent(chart, 2, s.THYSTValue)) {
        chart->SetCaption(QStringLiteral("THYST = ") + ShortNumberText(s.THYSTValue, false) +
                          QStringLiteral("°C"));
        NoteCaptionWritten(chart, 2, s.THYSTValue);
    }
    chart->SetCaptionIndex(3);
    if (!CaptionCurrent(chart, 3, s.TOSValue)) {
        chart->SetCaption(QStringLiteral("TOS = ") + ShortNumberText(s.TOSValue, false) +
                          QStringLiteral("°C"));
        NoteCaptionWritten(chart, 3, s.TOSValue);
    }

    ExtraTraces& model = *frmMain::Instance()->Strip2Traces;
    FollowChartSensors(s, model);
    for (const ChartSensor& sensor : s.ChartSensors) {
        if (!ReadBeside(sensor, s.DeviceAddress)) continue;
        ShowExtraSensorValue(sensor.address, sensor.temperature
                                                 ? std::optional(WordDegrees(*sensor.temperature))
                                                 : std::nullopt);
    }
}

void cmdOneShot_Click() {
    if (FatalErrorStarted()) return;
    AppState& s = App();
    // The write starts one conversion; the result is read unmasked, and the next refresh
    // replaces it with the masked reading.
    WriteRegisterByte(s.DeviceAddress, RegOneShot, 0);
    Delay(100);
    s.Temperature = CodeToDegrees(ReadRegisterWord(s.DeviceAddress, RegTemperature));
}
