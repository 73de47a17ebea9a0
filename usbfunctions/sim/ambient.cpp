#include "usbfunctions/sim/ambient.h"

#include <cmath>

namespace usbfn {

namespace {

uint64_t Mix(uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// Uniform in [-1, 1), from the seed, a stream number and a position.
double Unit(uint64_t seed, uint64_t stream, int64_t at) {
    const uint64_t h =
        Mix(Mix(seed ^ (stream * 0xD6E8FEB86659FD93ull)) ^ static_cast<uint64_t>(at));
    return static_cast<double>(h >> 11) / static_cast<double>(1ull << 52) - 1.0;
}

constexpr double Pi = 3.14159265358979323846;
constexpr double Room = 24.5;
constexpr double SwingAmplitude = 0.7;  // slow swing, a quarter hour from top to top
constexpr double SwingPeriodS = 900.0;
constexpr double WanderAmplitude = 0.6;  // random wander through knots 20 s apart
constexpr double WanderKnotS = 20.0;
constexpr double NoiseAmplitude = 0.05;  // new for every millisecond

}  // namespace

double Ambient::At(int64_t micros) const {
    if (held_) return *held_;
    const double t = static_cast<double>(micros) / 1e6;
    const double phase = (Unit(seed_, 1, 0) + 1.0) * Pi;
    const double swing = SwingAmplitude * std::sin(2.0 * Pi * t / SwingPeriodS + phase);

    const double knots = std::floor(t / WanderKnotS);
    const double f = t / WanderKnotS - knots;
    const double ease = f * f * (3.0 - 2.0 * f);
    const auto k = static_cast<int64_t>(knots);
    const double wander =
        WanderAmplitude * (Unit(seed_, 2, k) * (1.0 - ease) + Unit(seed_, 2, k + 1) * ease);

    const double noise = NoiseAmplitude * Unit(seed_, 3, micros / 1000);
    return Room + swing + wander + noise;
}

}  // namespace usbfn
