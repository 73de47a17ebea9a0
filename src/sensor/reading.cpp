/*
 * Converts register words to degrees in two ways, exactly and as the window rounds them, and
 * degrees back to words.
 */
#include "sensor/reading.h"

#include <cmath>

#include "sensor/sensor.h"

double WordDegrees(uint16_t word) { return static_cast<int16_t>(word) / 256.0; }

float WindowDegrees(uint16_t word) {
    return CodeToDegrees(WordToCode(static_cast<uint8_t>(word >> 8), word & 0xFF));
}

uint16_t DegreesToWord(double degrees) {
    return static_cast<uint16_t>(static_cast<int16_t>(std::lround(degrees * 256.0)));
}
