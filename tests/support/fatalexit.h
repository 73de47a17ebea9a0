#pragma once

#include <cstdint>
#include <optional>

#include "board/usbstuff.h"

// In-process tests watch the program end instead of dying: FatalError's exit seam throws.
struct FatalExit {
    int16_t code;
};

inline void ThrowFatalExit() {
    SetFatalExitForTest([](int16_t code) { throw FatalExit{code}; });
}

// Runs `action`; returns the fatal-error code it ended with, or nullopt when it returned.
template <typename F>
std::optional<int16_t> RunUntilFatal(F action) {
    try {
        action();
    } catch (const FatalExit& e) {
        return e.code;
    }
    return std::nullopt;
}
