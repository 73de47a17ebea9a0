#pragma once

#include <optional>
#include <vector>

// Value-axis arithmetic of the strip chart: grid steps, fitting the scale to data, zooming and
// panning it. Values are in degrees Celsius; pixel arguments are the plot's height.
namespace chart {

struct ValueRange {
    double bottom = 0;
    double top = 0;
    double Span() const { return top - bottom; }
    bool operator==(const ValueRange&) const = default;
};

// The narrowest and widest ranges the user can zoom to. The narrowest still shows a few of the
// sensor's 0.0625 degree steps.
inline constexpr double MinSpan = 0.25;
inline constexpr double MaxSpan = 2000;

// Smallest grid step that keeps grid lines at least minSpacingPx apart when span is shown over
// heightPx. Steps below 1 are halvings down to the sensor's resolution (0.5 ... 0.0625), so each
// label is a value the sensor can read; from 1 up they run 1, 2, 5, 10, 20, 50, ...
double ValueTickStep(double span, int heightPx, int minSpacingPx);

// The multiples of step within [range.bottom, range.top], bottom to top.
std::vector<double> ValueTicks(const ValueRange& range, double step);

// A range that shows every value in [min, max] with a margin of a twentieth of the span on each
// side (at least MinSpan in all), its ends on whole grid steps for heightPx. Nothing for
// non-finite input or min > max.
std::optional<ValueRange> FitRange(double min, double max, int heightPx, int minSpacingPx);

// The range scaled by factor (> 1 shows more) about anchor, which keeps its place on screen;
// the span stays within [MinSpan, MaxSpan]. A bad factor leaves the range as it is.
ValueRange ZoomRange(const ValueRange& range, double anchor, double factor);

// The range moved by delta degrees (positive moves the window up the scale).
ValueRange PanRange(const ValueRange& range, double delta);

}  // namespace chart
