/*
 * Replays zoom, pan and follow-live steps on a fresh TimeView for each case, then checks the span,
 * the whole-run and live flags, and the column grid it reports at a later present time. Each case
 * fixes whether the run is finished and when its oldest reading was taken, and every call gets
 * that same oldest time. The grid tests call GridEndingAt and StepUp directly. GridEndingAt lines
 * columns up on multiples of their width. StepUp may widen a width by about one percent and must
 * give back its own result unchanged.
 */
#include "chartcore/timeview.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

using chart::ColumnGrid;
using chart::TimeView;

constexpr std::int64_t T = 1'000'000'000;  // the present time in most cases, in ms
constexpr int Columns = 101;               // 100 whole columns and the newest

// One action to replay on the view. The value is a double so that one field can carry both a zoom
// factor and a pan end; the pan end is cast back to whole milliseconds when the step is replayed.
struct Step {
    enum class Op { Zoom, PanTo, FollowLive } op;
    double value;        // the zoom factor or the end to pan to
    std::int64_t nowMs;  // when the step is taken
};

// One scenario: the run's state and its steps, then what SpanMs, WholeRun, Live and Grid must
// report at checkMs. oldestMs is the time of the oldest reading, or empty for a chart with no
// data.
struct Case {
    std::string name;
    bool finished;
    std::optional<std::int64_t> oldestMs;
    std::vector<Step> steps;
    std::int64_t checkMs;  // the present time when the view is looked at
    // The expected span. A whole run counts both of its ends, so an hour from the oldest reading
    // to now is 3'600'001 ms.
    std::int64_t spanMs;
    bool wholeRun;
    bool live;
    // The expected grid, in the order widthMs, first, count. With the default span the width is
    // 120'000 / 100 = 1200, and the newest column is 1e9 / 1200 = 833'333 rounded down, so first
    // is 833'333 - 100 = 833'233.
    ColumnGrid grid;
};

Step Zoom(double factor, std::int64_t nowMs = T) { return {Step::Op::Zoom, factor, nowMs}; }
Step Pan(std::int64_t endMs, std::int64_t nowMs = T) {
    return {Step::Op::PanTo, static_cast<double>(endMs), nowMs};
}
// FollowLive is called without a time, so nowMs is never read for this step.
Step Live() { return {Step::Op::FollowLive, 0, T}; }

TEST(TimeView, SpanWholeRunPanAndColumns) {
    constexpr double Nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double Inf = std::numeric_limits<double>::infinity();
    const std::int64_t hourAgo = T - 3'600'000;
    // Worked numbers for the harder rows. An hour gives ceil(3'600'001 / 100) = 36'001, which
    // StepUp widens to 36'229, so first is 27'602 - 100 = 27'502. A finished run shown whole is
    // anchored at its oldest reading: (T - 2'000) / 21 = 47'618'952. A pan to T - 60'000 gives
    // 833'283 - 100 = 833'183. Pan(0) is held at about T - 480'000, which gives 832'933 - 100 =
    // 832'833.
    const Case cases[] = {
        // Column width: the span over all columns but the newest, rounded up.
        {"a fresh view is live over the default span",
         false,
         T - 600'000,
         {},
         T,
         120'000,
         false,
         true,
         {1200, 833'233, Columns}},
        {"zooming in stops at the minimum span",
         false,
         T - 600'000,
         {Zoom(0.001)},
         T,
         5'000,
         false,
         true,
         {50, 19'999'900, Columns}},
        {"a factor that is no factor changes nothing",
         false,
         T - 600'000,
         {Zoom(0), Zoom(-2), Zoom(Nan), Zoom(Inf)},
         T,
         120'000,
         false,
         true,
         {1200, 833'233, Columns}},
        {"a run shorter than the default is shown whole over the default span",
         false,
         T - 50'000,
         {Zoom(100)},
         T,
         120'000,
         true,
         true,
         {1206, 829'087, Columns}},
        {"the whole run of an hour widens its columns in steps",
         false,
         hourAgo,
         {Zoom(1e9)},
         T,
         3'600'001,
         true,
         true,
         {36'229, 27'502, Columns}},
        {"the whole run keeps growing with the run",
         false,
         hourAgo,
         {Zoom(1e9)},
         T + 600'000,
         4'200'001,
         true,
         true,
         {42'061, 23'689, Columns}},
        {"zooming in from the whole run leaves it",
         false,
         hourAgo,
         {Zoom(1e9), Zoom(0.5)},
         T,
         1'800'001,
         false,
         true,
         {18'001, 55'452, Columns}},
        {"a finished run shown whole starts in the first column",
         true,
         T - 2'000,
         {Zoom(1e12)},
         T,
         2'001,
         true,
         true,
         {21, 47'618'952, Columns}},
        {"a lone reading of a finished run is shown over a second",
         true,
         T,
         {Zoom(1e12)},
         T,
         1'000,
         true,
         true,
         {10, 100'000'000, Columns}},
        {"panning keeps the span and ends the view earlier",
         false,
         T - 600'000,
         {Pan(T - 60'000)},
         T,
         120'000,
         false,
         false,
         {1200, 833'183, Columns}},
        {"a panned view stands still as time goes on",
         false,
         T - 600'000,
         {Pan(T - 60'000)},
         T + 30'000,
         120'000,
         false,
         false,
         {1200, 833'183, Columns}},
        {"panning stops where the oldest data starts the view",
         false,
         T - 600'000,
         {Pan(0)},
         T,
         120'000,
         false,
         false,
         {1200, 832'833, Columns}},
        {"panning to now or later is live again",
         false,
         T - 600'000,
         {Pan(T - 60'000), Pan(T + 5)},
         T,
         120'000,
         false,
         true,
         {1200, 833'233, Columns}},
        {"following live ends a pan",
         false,
         T - 600'000,
         {Pan(T - 60'000), Live()},
         T,
         120'000,
         false,
         true,
         {1200, 833'233, Columns}},
        {"panning the whole run keeps its span and cannot go earlier",
         false,
         hourAgo,
         {Zoom(1e9), Pan(T - 1'000'000)},
         T,
         3'600'001,
         false,
         false,
         {36'001, 27'677, Columns}},
        {"an empty chart cannot be panned into the past",
         false,
         std::nullopt,
         {Pan(T - 60'000)},
         T,
         120'000,
         false,
         false,
         {1200, 833'233, Columns}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh view for each case, so no zoom or pan carries over from one scenario to the
        // next.
        TimeView view;
        // The finished mode is set before the steps, so every zoom and pan already sees a finished
        // run.
        if (c.finished) view.HoldFinishedRun();
        for (const Step& step : c.steps) {
            switch (step.op) {
                case Step::Op::Zoom:
                    view.Zoom(step.value, step.nowMs, c.oldestMs);
                    break;
                case Step::Op::PanTo:
                    view.PanTo(static_cast<std::int64_t>(step.value), step.nowMs, c.oldestMs);
                    break;
                case Step::Op::FollowLive:
                    view.FollowLive();
                    break;
            }
        }
        // SpanMs and Grid take the present and the oldest reading, so a whole-run view is measured
        // at checkMs, not at the time of its steps. The growing-run row zooms at T and is checked
        // at T + 600'000, which gives 4'200'001.
        EXPECT_EQ(view.SpanMs(c.checkMs, c.oldestMs), c.spanMs);
        EXPECT_EQ(view.WholeRun(), c.wholeRun);
        EXPECT_EQ(view.Live(), c.live);
        const ColumnGrid grid = view.Grid(c.checkMs, c.oldestMs, Columns);
        EXPECT_EQ(grid.widthMs, c.grid.widthMs);
        EXPECT_EQ(grid.first, c.grid.first);
        EXPECT_EQ(grid.count, c.grid.count);
        // The span fits in all columns but the newest, which holds the view's end.
        EXPECT_GE((grid.count - 1) * grid.widthMs, c.live ? c.spanMs : 0);
    }
}

// FollowLive reports whether it moved the view. It returns false on a view that is already live,
// true when it ends a pan, and false again straight after.
TEST(TimeView, FollowLiveSaysWhetherTheViewMoved) {
    TimeView view;
    EXPECT_FALSE(view.FollowLive());
    view.PanTo(T - 60'000, T, T - 600'000);
    EXPECT_TRUE(view.FollowLive());
    EXPECT_FALSE(view.FollowLive());
}

// Columns lie on whole multiples of their width since the epoch, before 1970 too, so the
// picture scrolls by whole columns and earlier columns keep their summaries.
TEST(ColumnGrid, ColumnsLieOnMultiplesOfTheirWidth) {
    // The fields go straight to GridEndingAt. stepped picks the width widened by StepUp, which is
    // why a span of 120'000 gives 1206 rather than 1200.
    struct GridCase {
        std::int64_t endMs;
        std::int64_t spanMs;
        int count;
        bool stepped;
        ColumnGrid grid;
    };
    // The newest column is endMs / width rounded toward minus infinity. At -1 that gives -1 rather
    // than 0, hence first is -101. T + 800 is exactly 833'334 × 1200, the first millisecond of the
    // next column.
    const GridCase cases[] = {
        {T, 120'000, Columns, false, {1200, 833'233, Columns}},
        {T + 799, 120'000, Columns, false, {1200, 833'233, Columns}},  // same newest column
        {T + 800, 120'000, Columns, false, {1200, 833'234, Columns}},  // scrolled one column
        {-1, 120'000, Columns, false, {1200, -101, Columns}},          // before the epoch
        {T, 1, Columns, false, {1, T - 100, Columns}},                 // at least a ms
        {T, 120'000, Columns, true, {1206, 829'087, Columns}},
    };
    for (const GridCase& c : cases) {
        SCOPED_TRACE(c.endMs);
        EXPECT_EQ(chart::GridEndingAt(c.endMs, c.spanMs, c.count, c.stepped), c.grid);
    }
}

// StepUp must never narrow a width, may widen it to at most the ceiling of one percent more (1200
// may reach 1212), and must map its own result to itself.
TEST(ColumnGrid, StepsWidenByAtMostOnePercent) {
    for (const std::int64_t width :
         {std::int64_t{1}, std::int64_t{2}, std::int64_t{99}, std::int64_t{1200},
          std::int64_t{36'001}, std::int64_t{86'400'000}}) {
        const std::int64_t stepped = chart::StepUp(width);
        EXPECT_GE(stepped, width);
        EXPECT_LE(static_cast<double>(stepped), std::ceil(static_cast<double>(width) * 1.01));
        // Neighbouring widths share a step: that is what keeps the summaries valid.
        EXPECT_EQ(chart::StepUp(stepped), stepped);
    }
}

}  // namespace
