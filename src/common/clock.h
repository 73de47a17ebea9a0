#pragma once

#include <functional>

// Local time of day in seconds since midnight, with a fractional part, as a single-precision
// value; falls back to 0 at midnight.
float TimeOfDay();

// Seconds on a clock that never steps, for measuring waits: a daylight-saving change or a time
// correction neither stretches nor cuts them. Only differences between two readings mean
// anything. Under a test clock without a monotonic function of its own it follows the test's
// time of day forward (across midnight, never backwards), so waits take no real time.
double MonotonicSeconds();

// Lets a waiting loop give the processor away for a moment between two clock readings.
// With a test clock installed this calls the test's rest function instead of sleeping.
void ClockRest();

// Test seam: install a clock the test drives. `now` replaces TimeOfDay(); `rest` (may be
// empty) is called by ClockRest() and typically advances the test clock; `monotonic` (may be
// empty) replaces MonotonicSeconds(). Pass empty functions to return to the real clocks.
void SetClockForTest(std::function<float()> now, std::function<void()> rest = {},
                     std::function<double()> monotonic = {});
