#pragma once

#include <QRect>
#include <QStringList>
#include <cstdint>
#include <vector>

#include "chart/chartlayout.h"
#include "chartcore/cursors.h"

class QFontMetrics;
class QKeyEvent;
class QMouseEvent;
class StripChart;

// The chart's cursors A and B as the user meets them: their readout's text and box, the clicks
// and keys that set them, and their entries in the context menu. The measuring itself is in
// chartcore/cursors.h, the drawing in chartpainter.
namespace chart {

// One trace as the pair's readout sees it; a temperature also gets its statistics between the
// cursors (a setpoint does not).
struct PairTrace {
    const ChannelStore* store = nullptr;
    bool temperature = false;
    QString name;  // put before its lines ("0x49 LM75: "); empty for the chart's own channels
};

// The readout's lines, and for each the trace whose colour it takes (-1: the text's).
struct PairReadout {
    QStringList lines;
    std::vector<int> traces;
};

// First the times at A and B and B-A, then per trace its values at A and B, B-A and the rate per
// minute, and for a temperature the minimum, maximum, mean and standard deviation between them.
// A cursor not set is left out, and so is what needs both; nothing at all with neither set.
// `columnMs` is the width of the chart's columns: below a second the times show milliseconds.
PairReadout CursorPairLines(const CursorPair& pair, const std::vector<PairTrace>& traces,
                            std::int64_t columnMs);

// Where the readout stands: at the plot's bottom left, above the arrows of setpoints below the
// scale, wide enough for its longest line (at most the plot's width). Empty without lines.
QRect CursorPairBox(const ChartLayout& layout, const QFontMetrics& metrics,
                    const QStringList& lines);

}  // namespace chart

// Shift+click on the plot sets cursor A at that column, Ctrl+click cursor B. True when the press
// was one of these and was handled (it starts no drag then).
bool HandleCursorClick(StripChart& chart, const QMouseEvent& event);

// A and B set the cursor of that name at the hover cursor's column (nothing while it is hidden);
// Escape clears both. True when the key was used.
bool HandleCursorKey(StripChart& chart, const QKeyEvent& event);

// The context menu's cursor entries, after a separator: "Set cursor A here", "Set cursor B here"
// (at the column where the menu was opened, or the hover cursor's when opened by the keyboard),
// "Clear cursors" and the switch "Cursors in pictures".
void AddCursorActions(StripChart& chart);
