#include "chartcore/valuescale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using chart::FitRange;
using chart::ValueRange;

// The chart's scale in the window.
constexpr ValueRange FullScale{-55, 127};
using chart::ValueTicks;
using chart::ValueTickStep;
using chart::ZoomRange;

TEST(ValueTickStep, SmallestStepThatKeepsLinesApart) {
    struct Case {
        double span;
        int height;
        int spacing;
        double step;
    };
    const Case cases[] = {
        {182, 300, 30, 20},        // the full scale on a window-sized plot
        {182, 1000, 30, 10},       // the same, maximised
        {1, 300, 30, 0.125},       // a degree: the binary steps below 1
        {0.25, 300, 30, 0.0625},   // the sensor's own resolution is the finest step
        {0.001, 300, 30, 0.0625},  // and nothing finer, however tall the plot
        {3, 300, 30, 0.5},        {7, 300, 30, 1}, {40, 300, 30, 5}, {2000, 300, 30, 200},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(ValueTickStep(c.span, c.height, c.spacing), c.step)
            << "span " << c.span << " over " << c.height << " px";
    }
}

TEST(ValueTickStep, DegenerateInputGivesAUsableStep) {
    EXPECT_EQ(ValueTickStep(0, 300, 30), 1);
    EXPECT_EQ(ValueTickStep(-5, 300, 30), 1);
    EXPECT_EQ(ValueTickStep(std::numeric_limits<double>::quiet_NaN(), 300, 30), 1);
    EXPECT_EQ(ValueTickStep(10, 0, 30), 1);
}

TEST(ValueTicks, ExactMultiplesInsideTheRange) {
    const std::vector<double> fine = ValueTicks({24.9, 25.2}, 0.0625);
    EXPECT_EQ(fine, (std::vector<double>{24.9375, 25, 25.0625, 25.125, 25.1875}));
    const std::vector<double> full = ValueTicks(FullScale, 20);
    EXPECT_EQ(full, (std::vector<double>{-40, -20, 0, 20, 40, 60, 80, 100, 120}));
    EXPECT_EQ(ValueTicks({-1, 1}, 0.5).front(), -1);  // an edge on a step is a tick
    EXPECT_TRUE(ValueTicks({1, 0}, 1).empty());
}

TEST(FitRange, ShowsTheDataWithAMarginOnWholeSteps) {
    struct Case {
        double min;
        double max;
    };
    const Case cases[] = {{24.9375, 25.125}, {-10, 30}, {-55, 127}, {25, 25}, {-0.0625, 0}};
    for (const Case& c : cases) {
        ASSERT_TRUE(FitRange(c.min, c.max, 300, 30).has_value());
        const ValueRange range = *FitRange(c.min, c.max, 300, 30);
        const double step = ValueTickStep(range.Span(), 300, 30);
        // Every reading is inside, clear of the frame.
        EXPECT_LT(range.bottom, c.min) << c.min << ".." << c.max;
        EXPECT_GT(range.top, c.max) << c.min << ".." << c.max;
        EXPECT_GE(range.Span(), chart::MinSpan);
        // Not much wider than the data needs: a margin and up to a step each side.
        EXPECT_LE(range.Span(), std::max(c.max - c.min, chart::MinSpan) * 1.1 + 2 * step + 1e-9);
        // Both ends are labelled grid lines.
        const auto ticks = ValueTicks(range, step);
        ASSERT_GE(ticks.size(), 2u);
        EXPECT_DOUBLE_EQ(ticks.front(), range.bottom);
        EXPECT_DOUBLE_EQ(ticks.back(), range.top);
    }
}

TEST(FitRange, NoiseOfAFewSensorStepsGetsGridLinesAtThoseSteps) {
    // Room temperature wobbling between two adjacent readings: on the full scale that is a
    // fraction of a pixel, fitted it spans much of the plot.
    const ValueRange range = FitRange(25, 25.0625, 300, 30).value();
    EXPECT_LE(range.Span(), 0.5);
    EXPECT_EQ(ValueTickStep(range.Span(), 300, 30), 0.0625);
    EXPECT_GT(0.0625 / range.Span() * 300, 30);  // one sensor step is many pixels tall
}

TEST(FitRange, NoDataGivesNoRange) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(FitRange(nan, nan, 300, 30).has_value());
    EXPECT_FALSE(FitRange(1, 0, 300, 30).has_value());
    EXPECT_FALSE(FitRange(0, std::numeric_limits<double>::infinity(), 300, 30).has_value());
}

TEST(ZoomRange, KeepsTheAnchorInPlaceAndStaysWithinLimits) {
    const ValueRange in = ZoomRange(FullScale, 25, 0.5);
    EXPECT_DOUBLE_EQ(in.Span(), 91);
    // The anchor keeps its fraction of the height.
    EXPECT_DOUBLE_EQ((25 - in.bottom) / in.Span(), (25 - FullScale.bottom) / FullScale.Span());
    const ValueRange back = ZoomRange(in, 25, 2);
    EXPECT_NEAR(back.bottom, FullScale.bottom, 1e-9);
    EXPECT_NEAR(back.top, FullScale.top, 1e-9);

    EXPECT_DOUBLE_EQ(ZoomRange({24, 26}, 25, 1e-6).Span(), chart::MinSpan);
    EXPECT_DOUBLE_EQ(ZoomRange(FullScale, 0, 1e6).Span(), chart::MaxSpan);
    EXPECT_EQ(ZoomRange(FullScale, 0, 0), FullScale);
    EXPECT_EQ(ZoomRange(FullScale, 0, -2), FullScale);
    EXPECT_EQ(ZoomRange(FullScale, std::numeric_limits<double>::quiet_NaN(), 2), FullScale);
}

TEST(PanRange, MovesBothEnds) {
    EXPECT_EQ(chart::PanRange({20, 30}, -2.5), (ValueRange{17.5, 27.5}));
    EXPECT_EQ(chart::PanRange({20, 30}, std::numeric_limits<double>::infinity()),
              (ValueRange{20, 30}));
}

}  // namespace
