#pragma once

#include <QString>
#include <cstdint>
#include <optional>

// Plain-decimal text of a number: "-" for negative values, otherwise one blank (dropped when
// leadingBlank is false); the magnitude rounded to 7 (float) or 15 (double) significant digits,
// no exponent, trailing zeros and a trailing point removed, no zero before the point.
QString ShortNumberText(float value, bool leadingBlank);
QString ShortNumberText(double value, bool leadingBlank);

// The nearest multiple of 0.001 to the exact stored value, ties to even, stored as a float.
float RoundTo3Decimals(float value);

// Nearest integer, ties to even; nullopt when the value is not finite or does not fit.
std::optional<int16_t> ToInt16(double value);
std::optional<int32_t> ToInt32(double value);

// Lenient reading of a number from text: blanks, tabs and line feeds are skipped anywhere;
// the longest leading number is taken (sign, digits, point, exponent; &H hex and &O octal);
// text without a leading number reads as 0. nullopt when the number does not fit a double
// (never wrapped).
std::optional<double> ReadNumberLenient(const QString& text);
