#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "usbfunctions/sim/simsensor.h"

namespace usbfn {

// A further sensor on the bus (extra=): its address, 0x48 to 0x4F but neither 72 nor 73, and
// its kind. It takes the power-on settings of its kind, and sees the same air as the others.
struct SimExtraSensor {
    uint8_t address = 0;
    SensorKind kind = SensorKind::RQ561;
};

// What the simulated board is built with: the RQ561_SIM settings, each key's default here.
struct SimSettings {
    bool rq561 = true;                  // rq561=on|off: an RQ561 answers at 72
    bool lm75 = true;                   // lm75=on|off: an LM75 answers at 73
    std::optional<double> temp;         // temp=°C: held temperature instead of the drift
    std::optional<uint16_t> tempWord;   // temp_word=w: the RQ561's temperature register, fixed
    double thyst = 75.0;                // thyst=°C: power-on THYST of both sensors
    double tos = 80.0;                  // tos=°C: power-on TOS of both sensors
    uint8_t config = 0;                 // config=byte: power-on configuration of both sensors
    uint32_t enableFailures = 0;        // enable_failures=n: the first n bus enables fail
    std::optional<uint64_t> failAfter;  // fail_after=n: unplugged after n register transfers
    uint64_t seed = 561;                // seed=n: drift and noise
    // extra=0x4c:lm75+0x4d:rq561: further sensors, '+'-separated address:kind items, the
    // address decimal or 0x hex, the kind rq561 or lm75; each address at most once.
    std::vector<SimExtraSensor> extra;
    // lose=0x4c:n: the sensor at that address (72, 73 or an extra= one) stops answering once n
    // register transfers succeeded, as if it was unwired; the board and the others go on.
    struct Loss {
        uint8_t address = 0;
        uint64_t after = 0;
    };
    std::optional<Loss> lose;
};

// Lowest and highest temperature (and setpoint) a setting may name, in °C: the range of the
// 16-bit register words.
constexpr double SimMinCelsius = -128.0;
constexpr double SimMaxCelsius = 127.99609375;

// Parses comma-separated key=value items (blanks around items, keys and values are ignored,
// empty items skipped; a later item overrides an earlier one). On a bad key or value returns
// false and sets `error` to one line starting with "RQ561_SIM: " that names it.
bool ParseSimSettings(std::string_view text, SimSettings& settings, std::string& error);

}  // namespace usbfn
