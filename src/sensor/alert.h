#pragma once

#include <cstdint>

// The sensor's OS (alert) output, predicted from what the program sees: it cannot be read over
// the bus. Qt-free so that every front end shares the one rule.
//
// The rule: a conversion above TOS counts towards the fault queue (1, 2, 4 or 6 consecutive
// conversions) while the output is released; one below THYST counts while it is tripped; a
// conversion that does not count resets the count. Both comparisons are strict, on the signed
// register words. Comparator mode (config bit 1 clear): the output follows the tripped state.
// Interrupt mode: each change of the tripped state asserts the output until any register is
// read, or until a configuration write changes the mode bit. Polarity (bit 2) gives the pin
// level of an asserted output: 1 high, 0 low.

struct AlertState {
    uint8_t config = 0;             // configuration register in effect
    bool tripped = false;           // above TOS last, waiting to fall below THYST
    int faultCount = 0;             // consecutive conversions counting towards the next change
    bool interruptLatched = false;  // interrupt mode: asserted until a register read

    bool operator==(const AlertState&) const = default;
};

enum class AlertEventKind { Conversion, RegisterRead, ConfigWrite };

struct AlertEvent {
    AlertEventKind kind = AlertEventKind::Conversion;
    uint16_t temperature = 0;  // Conversion: temperature register word, MSB first as on the bus
    uint16_t thyst = 0;        // Conversion: THYST and TOS register words in effect
    uint16_t tos = 0;
    uint8_t config = 0;  // ConfigWrite: the byte written
};

AlertEvent AlertConversion(uint16_t temperature, uint16_t thyst, uint16_t tos);
AlertEvent AlertRegisterRead();
AlertEvent AlertConfigWrite(uint8_t config);

// The one transition: the state after `event`.
AlertState NextAlertState(const AlertState& state, const AlertEvent& event);

// Consecutive faults the configuration's queue asks for: 1, 2, 4 or 6.
int AlertFaultQueueLength(uint8_t config);

// Whether the output is asserted, and the level of the pin with the polarity applied.
bool AlertActive(const AlertState& state);
bool AlertPinHigh(const AlertState& state);
