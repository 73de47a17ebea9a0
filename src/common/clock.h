#pragma once

#include <functional>

// Local time of day in seconds since midnight, with a fractional part, as a single-precision
// value; falls back to 0 at midnight.
float TimeOfDay();

// Lets a waiting loop give the processor away for a moment between two clock readings.
// With a test clock installed this calls the test's rest function instead of sleeping.
void ClockRest();

// Test seam: install a clock the test drives. `now` replaces TimeOfDay(); `rest` (may be
// empty) is called by ClockRest() and typically advances the test clock. Pass empty
// functions to return to the real clock.
void SetClockForTest(std::function<float()> now, std::function<void()> rest = {});
