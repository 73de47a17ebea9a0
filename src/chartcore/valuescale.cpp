/*
 * Value-axis arithmetic as free functions. FitRange picks a tick step with ValueTickStep and snaps
 * its ends to it, ValueTicks lists the grid values of a range, and ZoomRange and PanRange move a
 * range the user already has.
 */
#include "chartcore/valuescale.h"

#include <algorithm>
#include <cmath>

namespace chart {

namespace {

constexpr double Finest = 0.0625;

}  // namespace

double ValueTickStep(double span, int heightPx, int minSpacingPx) {
    if (!(span > 0) || !std::isfinite(span) || heightPx <= 0) return 1;
    auto fits = [&](double step) {
        // The step's height in pixels, step * heightPx / span, must reach the spacing: span 10
        // over 400 px at 30 px needs 0.75, so the result is 1.
        return step * heightPx >= static_cast<double>(std::max(minSpacingPx, 1)) * span;
    };
    for (double step = Finest; step < 1; step *= 2) {
        if (fits(step)) return step;
    }
    for (double decade = 1;; decade *= 10) {
        for (const double mantissa : {1.0, 2.0, 5.0}) {
            if (fits(mantissa * decade)) return mantissa * decade;
        }
    }
}

std::vector<double> ValueTicks(const ValueRange& range, double step) {
    std::vector<double> ticks;
    if (!(step > 0) || !(range.top >= range.bottom)) return ticks;
    // Counting in whole steps keeps every tick an exact multiple: no drift from repeated adds.
    const double first = std::ceil(range.bottom / step);
    const double last = std::floor(range.top / step);
    // More than 10001 ticks gives none.
    if (last - first > 10000) return ticks;
    for (double k = first; k <= last; ++k) ticks.push_back(k * step);
    return ticks;
}

std::optional<ValueRange> FitRange(double min, double max, int heightPx, int minSpacingPx) {
    if (!std::isfinite(min) || !std::isfinite(max) || min > max) return std::nullopt;
    const double middle = (min + max) / 2;
    // MinSpan / 1.1 plus two margins of a twentieth each makes exactly MinSpan.
    double span = std::max(max - min, MinSpan / 1.1);
    const double margin = span / 20;
    double bottom = std::min(min, middle - span / 2) - margin;
    double top = std::max(max, middle + span / 2) + margin;
    const double step = ValueTickStep(top - bottom, heightPx, minSpacingPx);
    bottom = std::floor(bottom / step) * step;
    top = std::ceil(top / step) * step;
    span = top - bottom;
    // A range too wide is centred on the data at MaxSpan, not snapped to the step.
    if (span > MaxSpan) return ValueRange{middle - MaxSpan / 2, middle + MaxSpan / 2};
    return ValueRange{bottom, top};
}

ValueRange ZoomRange(const ValueRange& range, double anchor, double factor) {
    if (!(factor > 0) || !std::isfinite(factor) || !std::isfinite(anchor)) return range;
    const double span = range.Span();
    if (!(span > 0)) return range;
    const double scaled = std::clamp(span * factor, MinSpan, MaxSpan);
    const double applied = scaled / span;
    // Each end keeps its distance ratio to the anchor: [0, 10] about 2 by a factor of 2 gives [-2,
    // 18].
    return {anchor - (anchor - range.bottom) * applied, anchor + (range.top - anchor) * applied};
}

ValueRange PanRange(const ValueRange& range, double delta) {
    if (!std::isfinite(delta)) return range;
    return {range.bottom + delta, range.top + delta};
}

}  // namespace chart
