/*
 * Each reading either stretches the open span to its time and closes it when inactive, or opens a
 * new zero-length span when active; at MaxSpans the oldest tenth is dropped first.
 */
#include "chartcore/alertband.h"

#include <algorithm>

namespace chart {

void AlertBand::Mark(std::int64_t timeMs, bool active) {
    if (open_) {
        spans_.back().endMs = std::max(spans_.back().endMs, timeMs);
        open_ = active;
        return;
    }
    if (!active) return;
    if (spans_.size() >= MaxSpans) spans_.erase(spans_.begin(), spans_.begin() + MaxSpans / 10);
    spans_.push_back({timeMs, timeMs});
    open_ = true;
}

}  // namespace chart
