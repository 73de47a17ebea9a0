#pragma once

#include <cstdint>

// One sample of a sensor: the temperature, THYST and TOS register words as they crossed the
// bus (MSB first), and when they were read, in microseconds on a monotonic clock.
struct Reading {
    uint16_t temperature = 0;
    uint16_t thyst = 0;
    uint16_t tos = 0;
    int64_t timeUs = 0;
};

// The degrees a temperature or setpoint word stands for, exactly: the signed word / 256. What
// the Registers tab, the command line and the csv log show.
double WordDegrees(uint16_t word);

// The window's reading of a word: rounded to a 1/16 degree code, then CodeToDegrees, whose sign
// rule folds everything above 127 degrees down by 256. What the window's display, chart and
// classic log show.
float WindowDegrees(uint16_t word);

// The word for a value in degrees that is a multiple of 1/256: value * 256, nearest, as a
// signed 16-bit word.
uint16_t DegreesToWord(double degrees);
