#pragma once

// The simulated evaluation board. The library front end builds it with MakeSimBoard; tests look
// inside it through the class. The program never includes this header: it reaches the board
// through LoadFirmWare and VendorIORequest only.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "usbfunctions/firmwareimage.h"
#include "usbfunctions/sim/ambient.h"
#include "usbfunctions/sim/simsensor.h"
#include "usbfunctions/sim/simsettings.h"
#include "usbfunctions/transport.h"

namespace usbfn {

// Builds the simulated evaluation board from the RQ561_SIM settings text (comma-separated
// key=value). Returns nullptr and sets `error` (one line naming the bad key or value) when a
// setting is not understood.
std::unique_ptr<Transport> MakeSimBoard(const std::string& settings, std::string& error);

// Results of the simulated board. Every failure is negative.
constexpr int16_t SimOk = 0;
constexpr int16_t SimErrUnreadableFile = -1;    // LoadFirmware: missing, directory, too large
constexpr int16_t SimErrMalformedFile = -2;     // LoadFirmware: not valid Intel HEX
constexpr int16_t SimErrForeignImage = -3;      // LoadFirmware: not this board's firmware
constexpr int16_t SimErrNoFirmware = -10;       // a request before a successful load
constexpr int16_t SimErrUnplugged = -11;        // fail_after reached
constexpr int16_t SimErrUnknownRequest = -12;   // code, direction, length or buffer refused
constexpr int16_t SimErrArgument = -13;         // value or index outside the request's range
constexpr int16_t SimErrBusDisabled = -14;      // register transfer before the bus enable
constexpr int16_t SimErrBusEnableFailed = -15;  // one of the enable_failures
constexpr int16_t SimErrScript = -16;           // the firmware's bus script misused the bus

// The board: a microcontroller that runs the loaded firmware's request table and bus scripts,
// and the sensors on its bus. Fault injection (enable_failures, fail_after) sits outside the
// firmware, where a flaky cable would. A firmware load resets the microcontroller (no
// firmware until the new image is accepted, bus disabled) but not the sensors, which have
// been powered since the board was built. fail_after does not affect LoadFirmware.
class SimBoard final : public Transport {
public:
    explicit SimBoard(const SimSettings& settings);
    SimBoard(const SimBoard&) = delete;
    SimBoard& operator=(const SimBoard&) = delete;

    int16_t LoadFirmware(const char* path) override;
    int16_t VendorIO(uint16_t request, int32_t value, int32_t index, uint16_t direction,
                     uint16_t length, uint8_t* buffer) override;

    bool FirmwareLoaded() const { return firmware_.has_value(); }
    const FirmwareImage* Firmware() const { return firmware_ ? &*firmware_ : nullptr; }
    bool BusEnabled() const { return busEnabled_; }
    // Register transfers that succeeded (those fail_after counts).
    uint64_t SuccessfulTransfers() const { return transfers_; }

    // Microseconds since the board was built, from the sim clock (below).
    int64_t Now();

    // The sensor at `address` (72, 73 or an extra= address) brought up to Now(), or nullopt if none
    // answers there.
    std::optional<SimSensorState> Sensor(int address);

    // Holds the measured temperature from now on, as temp= does; nullopt: drift again.
    void HoldTemperature(std::optional<double> celsius);

private:
    int16_t RunScript(const std::vector<uint8_t>& script, int32_t value, int32_t index,
                      uint16_t length, uint8_t* reply, bool& usedBus);
    SimSensor* DeviceAt(uint8_t address);
    void AdvanceSensors(int64_t now);

    SimSettings settings_;
    Ambient ambient_;
    int64_t (*clock_)() = nullptr;
    int64_t epoch_ = 0;
    int64_t last_ = 0;
    std::optional<FirmwareImage> firmware_;
    bool busEnabled_ = false;
    uint32_t enableFailuresLeft_ = 0;
    uint64_t transfers_ = 0;
    std::optional<SimSensor> rq561_;
    std::optional<SimSensor> lm75_;
    std::array<std::optional<SimSensor>, 8> extra_;  // by address - 0x48 (extra=)
};

// The active transport if it is the simulated board, else nullptr (defined by the front end,
// which owns the active transport).
SimBoard* ActiveSimBoardForTest();

// Test seam for the board's time. A sim clock returns monotonic microseconds from any origin;
// the default is std::chrono::steady_clock. A board notices a change of clock and carries its
// own time on from where it was, so a clock may be installed before or after the board exists.
using SimClock = int64_t (*)();
void SetSimClockForTest(SimClock clock);  // nullptr: back to steady_clock
// A ready-made manual clock that moves only through AdvanceSimClockForTest.
void UseManualSimClockForTest();
void AdvanceSimClockForTest(int64_t micros);

}  // namespace usbfn
