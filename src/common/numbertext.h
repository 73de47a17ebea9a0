#pragma once

#include <QString>
#include <cstdint>
#include <optional>

// Plain-decimal text of a number: "-" for negative values, otherwise one blank (dropped when
// leadingBlank is false); the magnitude rounded to 7 (float) or 15 (double) significant digits,
// no exponent, trailing zeros and a trailing point removed, no zero before the point. Exact
// halves at the last digit go to the even digit. -0 is written as 0. Not-a-number gives "NaN" and
// the infinities "Inf" with the usual sign or blank; the program never formats either.
QString ShortNumberText(float value, bool leadingBlank);
QString ShortNumberText(double value, bool leadingBlank);

// The nearest multiple of 0.001 to the exact stored value, ties to even, stored as a float.
float RoundTo3Decimals(float value);

// Nearest integer, ties to even; nullopt when the value is not finite or does not fit.
std::optional<int16_t> ToInt16(double value);
std::optional<int32_t> ToInt32(double value);

// Lenient reading of a number from text: blanks, tabs and line feeds are skipped anywhere, also
// between digits (a carriage return is not); the longest leading number is taken (sign, digits,
// one point, exponent with E or D and digits; &H hex, &O octal, unsigned) and the rest
// ignored; text without a leading number reads as 0. Correctly rounded; nullopt when the number
// does not fit a double (never wrapped), 0 when it is too small for one.
std::optional<double> ReadNumberLenient(const QString& text);
