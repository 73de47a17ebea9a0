/*
 * Models one sensor's registers and timing. The constructor converts once at power-up. AdvanceTo
 * runs the periodic and one-shot conversions that are due up to a given time. Write and Read act
 * on the register the pointer selects. Write advances time before touching registers, so a value
 * written at time t affects only conversions after t. Read does not advance and returns what the
 * last conversion left. Each conversion also steps the fault queue, which drives the tripped state
 * and the interrupt latch that State reports with polarity applied.
 */
#include "usbfunctions/sim/simsensor.h"

#include <algorithm>
#include <cmath>

namespace usbfn {

namespace {

// Configuration bits the model acts on; the fault-queue bits 3 and 4 are read in FaultQueueLength.
constexpr uint8_t BitShutdown = 0x01;
constexpr uint8_t BitInterrupt = 0x02;
constexpr uint8_t BitPolarityHigh = 0x04;
constexpr uint8_t BitOneShotMode = 0x20;
constexpr uint8_t PointerTemperature = 0;
constexpr uint8_t PointerConfig = 1;
constexpr uint8_t PointerTHYST = 2;
constexpr uint8_t PointerTOS = 3;
constexpr uint8_t PointerOneShot = 4;

// Steps per degree and register bits below the value: 12 bits (1/16 °C, 4 spare bits) on the
// RQ561, 9 bits (1/2 °C, 7 spare bits) on the LM75.
int StepsPerDegree(SensorKind kind) { return kind == SensorKind::RQ561 ? 16 : 2; }
int SpareBits(SensorKind kind) { return kind == SensorKind::RQ561 ? 4 : 7; }

// Bits 3 and 4 select the queue length: config 0x10 gives index 2, so four consecutive counting
// conversions are needed.
int FaultQueueLength(uint8_t config) {
    static constexpr int lengths[4] = {1, 2, 4, 6};
    return lengths[(config >> 3) & 3];
}

}  // namespace

// Scales to register steps, rounds, clamps to the signed range of the value bits and scales the
// code into the top of the word. Example: 25.3 °C on the RQ561 is 404.8, rounded to 405, times 16
// is 0x1950. On the LM75, -0.5 °C is -1 times 128, stored as 0xFF80.
uint16_t SimSensor::QuantiseTemperature(SensorKind kind, double celsius) {
    const int steps = StepsPerDegree(kind);
    const double limit = 128.0 * steps;
    const double code = std::clamp(std::nearbyint(celsius * steps), -limit, limit - 1);
    // Multiplies rather than shifts, so that a negative code scales without a left shift of a
    // negative value.
    return static_cast<uint16_t>(static_cast<int32_t>(code) * (1 << SpareBits(kind)));
}

// On the RQ561 a setpoint keeps 16 bits at 1/256 °C, so 80.5 °C is 20608 (0x5080). The LM75 stores
// setpoints at its temperature resolution.
uint16_t SimSensor::QuantiseSetpoint(SensorKind kind, double celsius) {
    if (kind == SensorKind::LM75) return QuantiseTemperature(kind, celsius);
    const double word = std::clamp(std::nearbyint(celsius * 256.0), -32768.0, 32767.0);
    return static_cast<uint16_t>(static_cast<int32_t>(word));
}

// A fixed word is kept only for an RQ561, so temp_word never fixes an LM75. Period() in the
// initialiser relies on kind_ being declared before nextConversion_. The first conversion runs
// here, and the next is due one period after `now`.
SimSensor::SimSensor(SensorKind kind, const Ambient& ambient, const PowerOn& powerOn, int64_t now)
    : kind_(kind),
      ambient_(ambient),
      fixedTemperature_(kind == SensorKind::RQ561 ? powerOn.fixedTemperature : std::nullopt),
      thyst_(powerOn.thyst),
      tos_(powerOn.tos),
      config_(powerOn.config),
      now_(now),
      nextConversion_(now + Period()) {
    Convert(now);
}

// The LM75 ignores bit 5 here, so only shutdown stops it.
bool SimSensor::Running() const {
    if (config_ & BitShutdown) return false;
    return !(kind_ == SensorKind::RQ561 && (config_ & BitOneShotMode));
}

int64_t SimSensor::Period() const {
    return kind_ == SensorKind::RQ561 ? RQ561ConversionPeriodUs : LM75ConversionPeriodUs;
}

// A time at or before the sensor's own time changes nothing. If more conversions are overdue than
// MaxCatchUpConversions, the schedule first jumps ahead. Example: with a 40 ms period,
// nextConversion_ at 0 and now at 200 s, due is 5001. The schedule moves 905 periods, and 4096
// conversions run. A pending one-shot result is then taken at its ready time.
void SimSensor::AdvanceTo(int64_t now) {
    if (now <= now_) return;
    if (Running() && nextConversion_ <= now) {
        const int64_t due = (now - nextConversion_) / Period() + 1;
        if (due > MaxCatchUpConversions)
            nextConversion_ += (due - MaxCatchUpConversions) * Period();
        while (nextConversion_ <= now) {
            Convert(nextConversion_);
            nextConversion_ += Period();
        }
    }
    if (oneShotPending_ && oneShotReady_ <= now) {
        oneShotPending_ = false;
        Convert(oneShotReady_);
    }
    now_ = now;
}

// Words compare as signed 16-bit, so negative temperatures order correctly. While released, only
// conversions above TOS count; while tripped, only those below THYST. The queue length is read
// from the current configuration. Reaching it flips the state and restarts the count, and in
// interrupt mode each flip latches the alert.
void SimSensor::Convert(int64_t at) {
    temperature_ =
        fixedTemperature_ ? *fixedTemperature_ : QuantiseTemperature(kind_, ambient_.At(at));
    ++conversions_;

    const auto t = static_cast<int16_t>(temperature_);
    const bool counts =
        tripped_ ? t < static_cast<int16_t>(thyst_) : t > static_cast<int16_t>(tos_);
    faultCount_ = counts ? faultCount_ + 1 : 0;
    if (faultCount_ >= FaultQueueLength(config_)) {
        faultCount_ = 0;
        tripped_ = !tripped_;
        if (config_ & BitInterrupt) interruptLatched_ = true;
    }
}

// Changing the interrupt bit in either direction releases a latched alert. Only a change from
// stopped to running reschedules, one period after the write; other writes keep the pending
// conversion time.
void SimSensor::SetConfig(uint8_t config, int64_t now) {
    const bool wasRunning = Running();
    if ((config ^ config_) & BitInterrupt) interruptLatched_ = false;
    config_ = config;
    if (!wasRunning && Running()) nextConversion_ = now + Period();
}

// The LM75 decodes two pointer bits, so pointer 7 reaches TOS. The RQ561 uses the whole byte, and
// pointers 4 and above fall to the defaults in Write and Read.
uint8_t SimSensor::RegisterFor(uint8_t pointer) const {
    return kind_ == SensorKind::LM75 ? pointer & 3 : pointer;
}

// A single byte only sets the pointer. The LM75 masks setpoints to 9 bits, so 0x50FF is stored as
// 0x5080.
void SimSensor::Write(const uint8_t* bytes, std::size_t count, int64_t now) {
    AdvanceTo(now);
    if (count == 0) return;
    pointer_ = bytes[0];
    if (count == 1) return;
    const uint8_t* data = bytes + 1;
    const uint16_t word = static_cast<uint16_t>(data[0] << 8 | (count > 2 ? data[1] : 0));
    const uint16_t setpointMask = kind_ == SensorKind::LM75 ? 0xFF80 : 0xFFFF;
    switch (RegisterFor(pointer_)) {
        case PointerConfig:
            SetConfig(data[0], now);
            break;
        case PointerTHYST:
            thyst_ = word & setpointMask;
            break;
        case PointerTOS:
            tos_ = word & setpointMask;
            break;
        case PointerOneShot:
            // Outside one-shot mode, or while a conversion is pending, the trigger is ignored; the
            // data byte's value never matters. An LM75 never gets here, because its pointer 4
            // reduces to 0.
            if ((config_ & BitOneShotMode) && !oneShotPending_) {
                oneShotPending_ = true;
                oneShotReady_ = now + RQ561OneShotUs;
            }
            break;
        default:
            break;
    }
}

// Any read of any register releases a latched interrupt. Bytes past two repeat the pair, so a
// three-byte read of temperature 0x1950 gives 19 50 19.
void SimSensor::Read(uint8_t* out, std::size_t count) {
    interruptLatched_ = false;
    uint8_t bytes[2] = {0, 0};
    auto split = [&](uint16_t w) {
        bytes[0] = static_cast<uint8_t>(w >> 8);
        bytes[1] = static_cast<uint8_t>(w & 0xFF);
    };
    switch (RegisterFor(pointer_)) {
        case PointerTemperature:
            split(temperature_);
            break;
        case PointerConfig:
            bytes[0] = bytes[1] = config_;
            break;
        case PointerTHYST:
            split(thyst_);
            break;
        case PointerTOS:
            split(tos_);
            break;
        default:
            break;
    }
    for (std::size_t i = 0; i < count; ++i) out[i] = bytes[i % 2];
}

// In interrupt mode the alert is the latch; in comparator mode it is the tripped state itself.
bool SimSensor::AlertActive() const {
    return (config_ & BitInterrupt) ? interruptLatched_ : tripped_;
}

SimSensorState SimSensor::State() const {
    SimSensorState s;
    s.kind = kind_;
    s.temperature = temperature_;
    s.thyst = thyst_;
    s.tos = tos_;
    s.config = config_;
    s.pointer = pointer_;
    s.alertActive = AlertActive();
    // Active-low unless bit 2 is set, so with config 0 a released alert shows the pin high.
    s.alertPinHigh = (config_ & BitPolarityHigh) ? s.alertActive : !s.alertActive;
    s.conversions = conversions_;
    s.oneShotPending = oneShotPending_;
    return s;
}

}  // namespace usbfn
