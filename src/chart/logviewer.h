#pragma once

#include <QString>
#include <QWidget>
#include <functional>

#include "logformat/logreader.h"

class QComboBox;
class QLabel;
class QVBoxLayout;
class StripChart;

// A window that shows a saved log on a chart of its own, with the live chart's scale, pan,
// cursor, statistics and exports. A classic log holds no clock time: its runs are shown one at a
// time, from 00 00 00 at the start of the run.
class LogViewer : public QWidget {
    Q_OBJECT
public:
    // What the maker of the viewer does to each chart the viewer makes, such as giving it its
    // context menu; the viewer knows nothing of that menu.
    using PrepareChart = std::function<void(StripChart&)>;

    // Filled::Now shows the latest run at once; Filled::InSteps leaves it to FillStep, for a
    // run too long to be put on the chart while the window waits.
    enum class Filled { Now, InSteps };

    LogViewer(const QString& path, logformat::LogContent content, QWidget* parent = nullptr,
              PrepareChart prepare = {}, Filled filled = Filled::Now);
    ~LogViewer() override;

    StripChart* Chart() const { return chart_; }
    QComboBox* RunList() const { return cmbRun_; }
    QLabel* Note() const { return note_; }

    // Shows run index (0 based) of a classic log.
    void ShowRun(int index);

    // Puts up to `rows` more readings of the run being filled on its chart; true once the run is
    // on show (at once when none is being filled).
    bool FillStep(std::size_t rows);

    // Takes the value scale and the title of the chart the log was opened from.
    void Adopt(const StripChart& chart);

private:
    // A run is put on a fresh chart that takes the place of the one on show once it is full.
    void BeginRun(int index);
    void EndRun();
    // The run's other sensors, all at once once its first sensor is on the chart.
    void FillOtherSensors(const logformat::LogRun& run);

    logformat::LogContent content_;
    PrepareChart prepare_;
    QVBoxLayout* layout_ = nullptr;
    QComboBox* cmbRun_ = nullptr;
    QLabel* note_ = nullptr;
    StripChart* chart_ = nullptr;
    StripChart* filling_ = nullptr;  // the run being filled, not yet on show
    int fillingRun_ = -1;
    std::size_t filledRows_ = 0;
    std::int64_t fillingEndMs_ = 0;
    double scaleBottom_ = 0;
    double scaleTop_ = 100;
    QString title_;
};

// Reads the log at path and opens a viewer for it (a window of its own, deleted on close).
// Returns nullptr and a message for the user, naming the line at fault, when the file is not a
// log of this program.
LogViewer* OpenLogViewer(const QString& path, QWidget* parent, QString& error,
                         LogViewer::PrepareChart prepare = {});

// As OpenLogViewer, with the window kept alive: the file is read on a thread of its own and its
// run put on the chart a slice at a time, while a progress dialog over parent (Cancel stops)
// turns the event loop. The viewer is returned not yet shown; nullptr with an empty error when
// the user cancelled.
LogViewer* LoadLogViewer(const QString& path, QWidget* parent, QString& error,
                         LogViewer::PrepareChart prepare = {});

// Asks for a log file and opens it in a viewer like `from`, whose charts are prepared by
// `prepare`; a file that cannot be read gets a message box.
void AskAndOpenLog(StripChart& from, const LogViewer::PrepareChart& prepare);
