/*
 * Keeps the list of sensors charted beside the selected one and hands every change to the chart
 * through two signals. SetShown replaces the list, carrying each remaining sensor's last value and
 * count across, and SetValue records one refresh's reading and emits ValueShown with that sensor's
 * index. ShowOnChart wires both signals to a StripChart. The two free functions reach the model
 * through the window's Strip2Traces and do nothing without a window.
 */
#include "form/extratraces.h"

#include <QStringList>

#include "chart/extrasensors.h"
#include "chart/stripchart.h"
#include "form/frmmain.h"

void ExtraTraces::SetShown(const std::vector<ExtraTrace>& traces,
                           std::optional<int32_t> reference) {
    // Only addresses, names and the reference are compared, so a repeated call with the same
    // sensors leaves the chart untouched.
    bool same = traces.size() == traces_.size() && reference == reference_;
    for (std::size_t i = 0; same && i < traces.size(); ++i) {
        same = traces[i].address == traces_[i].address && traces[i].name == traces_[i].name;
    }
    if (same) return;
    std::vector<ExtraTrace> next = traces;
    for (ExtraTrace& trace : next) {
        for (const ExtraTrace& old : traces_) {
            // Matched by address alone, so a sensor whose name changed still keeps its value and
            // count.
            if (old.address == trace.address) {
                trace.value = old.value;
                trace.values = old.values;
            }
        }
    }
    traces_ = std::move(next);
    reference_ = reference;
    emit TracesChanged();
}

void ExtraTraces::SetValue(int32_t address, std::optional<double> degrees) {
    for (std::size_t i = 0; i < traces_.size(); ++i) {
        if (traces_[i].address != address) continue;
        traces_[i].value = degrees;
        ++traces_[i].values;
        emit ValueShown(static_cast<int>(i));
        return;
    }
}

void SetExtraSensorsShown(const std::vector<ExtraTrace>& traces, std::optional<int32_t> reference) {
    if (frmMain* form = frmMain::Instance()) form->Strip2Traces->SetShown(traces, reference);
}

void ShowExtraSensorValue(int32_t address, std::optional<double> degrees) {
    if (frmMain* form = frmMain::Instance()) form->Strip2Traces->SetValue(address, degrees);
}

void ShowOnChart(ExtraTraces& model, StripChart& chart) {
    QObject::connect(&model, &ExtraTraces::TracesChanged, &chart, [&model, &chart] {
        QStringList names;
        // A reference whose address is not in the list, such as the selected sensor's, maps to
        // OwnTemperature; one that matches a trace becomes that trace's index in names.
        int reference = chart::ExtraSensors::NoReference;
        if (model.Reference()) reference = chart::ExtraSensors::OwnTemperature;
        for (const ExtraTrace& trace : model.Traces()) {
            if (trace.address == model.Reference()) reference = static_cast<int>(names.size());
            names.append(trace.name);
        }
        chart.SetExtraSensors(names);
        chart.SetReference(reference);
    });
    QObject::connect(&model, &ExtraTraces::ValueShown, &chart, [&model, &chart](int index) {
        chart.AddExtraValue(index, model.Traces().at(static_cast<std::size_t>(index)).value);
    });
}
