#pragma once

#include <cstdint>
#include <optional>

namespace usbfn {

// The temperature around the simulated sensors. By default it drifts slowly around room
// temperature (about 23 to 26 °C) with a little noise, as a pure function of the seed and the
// board time, so a run is repeatable and both sensors see the same air.
class Ambient {
public:
    explicit Ambient(uint64_t seed) : seed_(seed) {}

    // Degrees Celsius at board time `micros` (microseconds since the board powered up).
    double At(int64_t micros) const;

    // Holds the temperature at `celsius` (no drift, no noise); nullopt: drift again.
    void Hold(std::optional<double> celsius) { held_ = celsius; }
    std::optional<double> Held() const { return held_; }

private:
    uint64_t seed_;
    std::optional<double> held_;
};

}  // namespace usbfn
