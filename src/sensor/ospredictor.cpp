#include "sensor/ospredictor.h"

#include <algorithm>

namespace {

// The sensors' conversion cycles.
constexpr int64_t kRQ561ConversionUs = 40'000;
constexpr int64_t kLM75ConversionUs = 100'000;
// Enough identical conversions for the longest fault queue (6) to trip and settle.
constexpr int64_t kSettledConversions = 12;

}  // namespace

OsPredictor::OsPredictor(uint8_t config, SensorKind kind) : kind_(kind) { state_.config = config; }

bool OsPredictor::Sample(const Reading& reading) {
    const int64_t periodUs = kind_ == SensorKind::LM75 ? kLM75ConversionUs : kRQ561ConversionUs;
    const int64_t conversions =
        lastUs_
            ? std::clamp<int64_t>((reading.timeUs - *lastUs_) / periodUs, 1, kSettledConversions)
            : kSettledConversions;
    lastUs_ = reading.timeUs;
    const AlertEvent conversion = AlertConversion(reading.temperature, reading.thyst, reading.tos);
    for (int64_t i = 0; i < conversions; ++i) {
        const AlertState next = NextAlertState(state_, conversion);
        // The same conversion again leaves a state it did not change as it is.
        if (next == state_) break;
        state_ = next;
    }
    const bool active = AlertActive(state_);
    activeAtReading_ = active;
    // The sample's reads release a latched interrupt; one read does what three do.
    RegisterRead();
    return active;
}

void OsPredictor::RegisterRead() {
    // A read only releases a latched interrupt; every transfer of a refresh comes here, so the
    // common case stays a test.
    if (state_.interruptLatched) state_ = NextAlertState(state_, AlertRegisterRead());
}

void OsPredictor::ConfigSeen(uint8_t config) {
    state_ = NextAlertState(state_, AlertConfigWrite(config));
}
