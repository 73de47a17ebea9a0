#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "usbfunctions/sim/ambient.h"

namespace usbfn {

enum class SensorKind { RQ561, LM75 };

// Conversion timing of the models, in microseconds of board time.
constexpr int64_t RQ561ConversionPeriodUs = 40'000;  // 12-bit conversion cycle
constexpr int64_t RQ561OneShotUs = 30'000;           // one-shot trigger to result
constexpr int64_t LM75ConversionPeriodUs = 100'000;
// After a long silence only this many of the missed conversions are run (the others could
// not have been observed, except through an interrupt-mode alert).
constexpr int64_t MaxCatchUpConversions = 4096;

// Everything a test may want to see of one sensor.
struct SimSensorState {
    SensorKind kind = SensorKind::RQ561;
    uint16_t temperature = 0;  // register words as they cross the bus, MSB first
    uint16_t thyst = 0;
    uint16_t tos = 0;
    uint8_t config = 0;
    uint8_t pointer = 0;        // pointer register as last written
    bool alertActive = false;   // the alert is asserted (mode and fault queue applied)
    bool alertPinHigh = false;  // level of the alert pin: polarity applied
    uint64_t conversions = 0;   // completed conversions since power-up
    bool oneShotPending = false;
};

// One sensor on the board's bus, as an SMBus slave: a pointer register selecting one of the
// temperature (0), configuration (1), THYST (2) and TOS (3) registers, and, on the RQ561 only,
// the one-shot register (4). Time only moves through AdvanceTo; the board calls it with its
// current time before each transaction.
//
// Behaviour where datasheets leave room:
// - The RQ561 converts at 12 bits, the LM75 at 9; both round the measured temperature to the
//   nearest step and clamp it to the register's range. A fixed word (temp_word) replaces the
//   RQ561's conversion result exactly.
// - Both convert once at power-up, so the temperature register is valid from the start.
// - Shutdown (bit 0) stops periodic conversions, as does one-shot mode (bit 5, RQ561 only); the
//   register keeps the last result. Leaving either starts the next cycle one period later.
// - In one-shot mode any write of a data byte to pointer 4 starts one conversion, ready
//   RQ561OneShotUs later; a trigger while one is pending, or outside one-shot mode, is ignored.
// - The LM75's pointer register has two bits: pointers 4 to 255 select pointer & 3. On the
//   RQ561, pointer 4 and pointers above it read as 0 and ignore writes (except the trigger).
// - A 16-bit register written with only one data byte takes it as its MSB and clears its LSB;
//   the LM75 keeps 9 bits of its setpoints (the LSB's low 7 bits read 0), the RQ561 all 16.
//   The temperature register ignores writes. The configuration register takes the first data
//   byte; the LM75 stores all 8 bits but acts only on bits 0 to 4.
// - A read of the 8-bit configuration register repeats the byte for a second byte.
// - Alert: a conversion above TOS counts towards the fault queue (1, 2, 4 or 6 consecutive
//   conversions) while the alert is released; one below THYST while it is tripped. A conversion
//   that does not count resets the count. Comparator mode: the alert follows the tripped state.
//   Interrupt mode: each change of the tripped state asserts the alert, and any register read
//   releases it; so does a write that changes the mode bit. SMBus alert mode (bit 7) behaves as
//   interrupt mode: the alert-response address is not modelled. Polarity (bit 2) sets the pin
//   level of an asserted alert: 1 high, 0 low.
class SimSensor {
public:
    struct PowerOn {
        uint16_t thyst = 0;
        uint16_t tos = 0;
        uint8_t config = 0;
        std::optional<uint16_t> fixedTemperature;  // RQ561 only
    };

    SimSensor(SensorKind kind, const Ambient& ambient, const PowerOn& powerOn, int64_t now);

    // Runs every conversion due up to board time `now` (earlier times are ignored).
    void AdvanceTo(int64_t now);

    // One write transaction: pointer byte, then data bytes MSB first.
    void Write(const uint8_t* bytes, std::size_t count, int64_t now);

    // One read transaction of `count` bytes from the register the pointer selects.
    void Read(uint8_t* out, std::size_t count);

    SimSensorState State() const;

    // The register word of a temperature at this sensor's resolution (nearest step, clamped).
    static uint16_t QuantiseTemperature(SensorKind kind, double celsius);
    // The register word of a setpoint: 16 bits on the RQ561, 9 on the LM75.
    static uint16_t QuantiseSetpoint(SensorKind kind, double celsius);

private:
    bool Running() const;
    int64_t Period() const;
    void Convert(int64_t at);
    void SetConfig(uint8_t config, int64_t now);
    uint8_t RegisterFor(uint8_t pointer) const;
    bool AlertActive() const;

    SensorKind kind_;
    const Ambient& ambient_;
    std::optional<uint16_t> fixedTemperature_;
    uint16_t temperature_ = 0;
    uint16_t thyst_;
    uint16_t tos_;
    uint8_t config_;
    uint8_t pointer_ = 0;
    int64_t now_;
    int64_t nextConversion_;
    bool oneShotPending_ = false;
    int64_t oneShotReady_ = 0;
    uint64_t conversions_ = 0;
    bool tripped_ = false;  // above TOS last, waiting to fall below THYST
    int faultCount_ = 0;    // consecutive conversions counting towards a change
    bool interruptLatched_ = false;
};

}  // namespace usbfn
