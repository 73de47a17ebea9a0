#include "cli/units.h"

#include <cmath>
#include <cstring>

namespace {

struct Unit {
    const char* suffix;
    double micros;
};

// Longer suffixes first: "ms" and "min" must not be taken for "s" or a number followed by junk.
constexpr Unit kUnits[] = {{"min", 60e6}, {"ms", 1e3}, {"h", 3600e6}, {"s", 1e6}};

}  // namespace

std::optional<int64_t> ParseDurationUs(const QString& text, bool* tooLong) {
    if (tooLong != nullptr) *tooLong = false;
    QString number = text.trimmed();
    double scale = 1e3;
    for (const Unit& unit : kUnits) {
        if (number.endsWith(QLatin1String(unit.suffix))) {
            number.chop(static_cast<int>(std::strlen(unit.suffix)));
            scale = unit.micros;
            break;
        }
    }
    // Digits and at most one point only: no sign, exponent, hex or blanks inside.
    if (number.isEmpty() || number == QLatin1String(".")) return std::nullopt;
    int points = 0;
    for (const QChar c : number) {
        if (c == u'.') {
            ++points;
        } else if (c < u'0' || c > u'9') {
            return std::nullopt;
        }
    }
    if (points > 1) return std::nullopt;
    bool ok = false;
    const double value = number.toDouble(&ok) * scale;
    if (!ok) return std::nullopt;
    if (!std::isfinite(value) || value > double(MaxDurationUs)) {
        if (tooLong != nullptr) *tooLong = true;
        return std::nullopt;
    }
    return static_cast<int64_t>(std::llround(value));
}
