/*
 * Formats a value as a plain fixed-notation decimal.
 */
#include "logformat/exactdecimal.h"

#include <charconv>

QByteArray ExactDecimal(double value) {
    // Negative zero equals zero, so this drops its sign.
    if (value == 0) value = 0;  // no "-0"
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    return QByteArray(buffer, result.ptr - buffer);
}
