#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace usbfn {

// One way of reaching the sensors. The library front end (usbfunctions.cpp) owns the active
// transport, writes the transfer trace and enforces nothing else: each transport implements
// the board's whole contract itself (firmware first, bus enable, 255 for absent devices).
class Transport {
public:
    virtual ~Transport() = default;
    virtual int16_t LoadFirmware(const char* path) = 0;
    virtual int16_t VendorIO(uint16_t request, int32_t value, int32_t index, uint16_t direction,
                             uint16_t length, uint8_t* buffer) = 0;
};

// Board vendor requests.
constexpr uint16_t ReqBusEnable = 221;
constexpr uint16_t ReqByteTransfer = 222;
constexpr uint16_t ReqWordTransfer = 223;
constexpr int32_t BusEnableValue = 48;
constexpr int32_t BusEnableIndex = 51;

// Test hook: forget the active transport and the trace file, so that the next LoadFirmWare
// reads RQ561_BOARD, RQ561_SIM and RQ561_TRACE afresh.
void ResetLibraryForTest();

// The active transport, or nullptr before the first LoadFirmWare (for tests that inspect the
// simulated board through a dynamic_cast).
Transport* ActiveTransportForTest();

}  // namespace usbfn
