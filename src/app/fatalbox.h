#pragma once

#include <functional>

#include "board/usbstuff.h"

// The window's way of showing a fatal error: a modal critical box titled by the notice, then
// every window closed. Installed as the board link's presenter by the event table.
void ShowFatalBox(const FatalNotice& notice);

// Test seam: receives the notice instead of a real box; the windows still close. Pass an empty
// function to return to the real box.
void SetFatalBoxResponderForTest(std::function<void(const FatalNotice& notice)> fn);
