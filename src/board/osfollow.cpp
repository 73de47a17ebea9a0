/*
 * Keeps one OsPredictor for each address 0 to 127 in a file-wide array and routes samples,
 * register reads and configuration writes to the predictor of their address. Any other address is
 * ignored: the queries give empty or 0, the updates do nothing.
 */
#include "board/osfollow.h"

#include <array>

#include "sensor/ospredictor.h"
#include "sensor/sensor.h"

namespace {

std::array<OsPredictor, 128> predictors;

OsPredictor* At(int32_t address) {
    if (address < 0 || address >= static_cast<int32_t>(predictors.size())) return nullptr;
    return &predictors[static_cast<std::size_t>(address)];
}

}  // namespace

bool PredictOsAtSample(int32_t address, SensorKind kind, const Reading& reading) {
    OsPredictor* p = At(address);
    if (p == nullptr) return false;
    // Another kind starts afresh: a new predictor of the new kind, keeping the configuration last
    // seen.
    if (p->Kind() != kind) *p = OsPredictor(p->Config(), kind);
    return p->Sample(reading);
}

std::optional<bool> PredictedOsAtReading(int32_t address) {
    const OsPredictor* p = At(address);
    return p != nullptr ? p->ActiveAtReading() : std::nullopt;
}

uint8_t PredictedOsConfig(int32_t address) {
    const OsPredictor* p = At(address);
    return p != nullptr ? p->Config() : 0;
}

void ForgetOsPredictions() { predictors.fill(OsPredictor{}); }

void FollowRegisterRead(int32_t address, int32_t reg, std::optional<uint8_t> configByte) {
    OsPredictor* p = At(address);
    if (p == nullptr) return;
    if (reg == RegConfig && configByte) p->ConfigSeen(*configByte);
    p->RegisterRead();
}

void FollowConfigWrite(int32_t address, uint8_t config) {
    if (OsPredictor* p = At(address)) p->ConfigSeen(config);
}
