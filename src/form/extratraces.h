#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

// What the window's chart shows of sensors besides the selected one: the one way the refresh,
// the menus and the scan list hand sensors to the chart. The chart draws from the model below
// and from nothing else of the program.

// One sensor shown beside the selected one.
struct ExtraTrace {
    int32_t address = 0;
    QString name;  // as the menu and the legend name it: "0x49 LM75"
    // The last refresh's temperature in degrees C; empty before the first value and while the
    // sensor does not answer (its trace has a gap there, its legend says "no answer").
    std::optional<double> value;
    uint64_t values = 0;  // values and no-answers handed over since the sensor was shown
};

// The shown sensors in their fixed order (ascending address, as they are read), the reference,
// and each refresh's values, owned by the window beside its chart (frmMain::Strip2Traces).
class ExtraTraces : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    const std::vector<ExtraTrace>& Traces() const { return traces_; }
    // The address the others are compared with; may be the selected sensor's, which is not in
    // Traces(). Empty: no reference.
    std::optional<int32_t> Reference() const { return reference_; }

    // Replaces the list; a sensor still in it keeps its value. Emits TracesChanged only when the
    // list (addresses and names) or the reference changed.
    void SetShown(const std::vector<ExtraTrace>& traces, std::optional<int32_t> reference);
    // One refresh's value of a shown sensor (empty: no answer). Unknown addresses are ignored.
    void SetValue(int32_t address, std::optional<double> degrees);

signals:
    // The list of shown sensors or the reference changed: traces to add or remove.
    void TracesChanged();
    // A refresh handed over the value of Traces()[index]; once per shown sensor per refresh,
    // in the list's order, after the selected sensor's three values reached the chart.
    void ValueShown(int index);

private:
    std::vector<ExtraTrace> traces_;
    std::optional<int32_t> reference_;
};

class StripChart;
// Has the chart show the model: its traces, the reference and each value handed over.
void ShowOnChart(ExtraTraces& model, StripChart& chart);

// The window's chart shows exactly `traces`, in that order, with `reference` marked (nothing
// happens without a window). Called with an empty list, the chart is as it was before any
// sensor was added.
void SetExtraSensorsShown(const std::vector<ExtraTrace>& traces, std::optional<int32_t> reference);
// The refresh's temperature of one shown sensor in degrees C, or empty when it did not answer.
void ShowExtraSensorValue(int32_t address, std::optional<double> degrees);
