/*
 * Predicts the sensor's OS output as a pure state machine. The three constructors build events,
 * and NextAlertState folds one event into a copy of the state. AlertActive and AlertPinHigh then
 * read the output from the result. Callers keep the state and must feed events in the order they
 * happened; nothing is stored here between calls.
 */
#include "sensor/alert.h"

namespace {

constexpr uint8_t BitInterrupt = 0x02;
constexpr uint8_t BitPolarityHigh = 0x04;

}  // namespace

AlertEvent AlertConversion(uint16_t temperature, uint16_t thyst, uint16_t tos) {
    AlertEvent e;
    e.kind = AlertEventKind::Conversion;
    e.temperature = temperature;
    e.thyst = thyst;
    e.tos = tos;
    return e;
}

AlertEvent AlertRegisterRead() {
    AlertEvent e;
    e.kind = AlertEventKind::RegisterRead;
    return e;
}

AlertEvent AlertConfigWrite(uint8_t config) {
    AlertEvent e;
    e.kind = AlertEventKind::ConfigWrite;
    e.config = config;
    return e;
}

// Bits 3 and 4 select the queue length. Example: config 0x18 gives index 3, so 6 conversions; 0x08
// gives 2.
int AlertFaultQueueLength(uint8_t config) {
    static constexpr int lengths[4] = {1, 2, 4, 6};
    return lengths[(config >> 3) & 3];
}

AlertState NextAlertState(const AlertState& state, const AlertEvent& event) {
    AlertState next = state;
    switch (event.kind) {
        case AlertEventKind::RegisterRead:
            next.interruptLatched = false;
            break;
        case AlertEventKind::ConfigWrite:
            // Only a write that flips the mode bit drops a latched interrupt. Changing any other
            // bit leaves the latch as it is.
            if ((event.config ^ state.config) & BitInterrupt) next.interruptLatched = false;
            next.config = event.config;
            break;
        case AlertEventKind::Conversion: {
            // Signed words: a negative temperature is below every positive setpoint.
            const auto t = static_cast<int16_t>(event.temperature);
            // Which setpoint applies depends on the side the output is on. Example: with TOS
            // 0x5000 and THYST 0x4B00, a released output counts 0x5080. A tripped one counts only
            // words below 0x4B00. Equal words never count.
            const bool counts = state.tripped ? t < static_cast<int16_t>(event.thyst)
                                              : t > static_cast<int16_t>(event.tos);
            next.faultCount = counts ? state.faultCount + 1 : 0;
            // The count restarts after each change, so the way back needs a full queue of its own.
            if (next.faultCount >= AlertFaultQueueLength(state.config)) {
                next.faultCount = 0;
                next.tripped = !state.tripped;
                if (state.config & BitInterrupt) next.interruptLatched = true;
            }
            break;
        }
    }
    return next;
}

bool AlertActive(const AlertState& state) {
    return (state.config & BitInterrupt) ? state.interruptLatched : state.tripped;
}

// With the polarity bit clear, an asserted output drives the pin low.
bool AlertPinHigh(const AlertState& state) {
    const bool active = AlertActive(state);
    return (state.config & BitPolarityHigh) ? active : !active;
}
