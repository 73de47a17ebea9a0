/*
 * Reads the logging period from text as whole milliseconds, refusing any period shorter than
 * ShortestLogIntervalMs.
 */
#include "logformat/loginterval.h"

#include "common/numbertext.h"

std::optional<int16_t> LogIntervalFromText(const QString& text) {
    const std::optional<double> number = ReadNumberLenient(text);
    if (!number) return std::nullopt;
    const std::optional<int16_t> ms = ToInt16(*number);
    if (!ms || *ms < ShortestLogIntervalMs) return std::nullopt;
    return ms;
}
