#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Where the chart shades: the time spans over which the sensor's OS output was predicted
// active, built from one mark per reading. A span runs from the first active reading to the
// next inactive one. No Qt in here.
namespace chart {

struct Span {
    std::int64_t startMs;
    std::int64_t endMs;
};

class AlertBand {
public:
    // Oldest spans are dropped beyond this many changes (days of a flapping output).
    static constexpr std::size_t MaxSpans = 100000;

    void Mark(std::int64_t timeMs, bool active);
    const std::vector<Span>& Spans() const { return spans_; }
    bool Open() const { return open_; }

private:
    std::vector<Span> spans_;
    bool open_ = false;
};

}  // namespace chart
