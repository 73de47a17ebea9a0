#include "chart/logviewer.h"

#include <QComboBox>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "chart/sensorchart.h"
#include "chart/stripchart.h"
#include "widgets/commondialog.h"

namespace {

// Where a classic run starts on the time axis: a local midnight in winter, so the time labels
// read as the time since the start (summer time never shifts them within a day).
std::int64_t ClassicOriginMs() {
    return QDateTime(QDate(2001, 1, 1), QTime(0, 0)).toMSecsSinceEpoch();
}

}  // namespace

LogViewer::LogViewer(const QString& path, logformat::LogContent content, QWidget* parent,
                     PrepareChart prepare)
    : QWidget(parent, Qt::Window), content_(std::move(content)), prepare_(std::move(prepare)) {
    setObjectName(QStringLiteral("frmLogViewer"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("%1 - RQ561 Log").arg(QFileInfo(path).fileName()));
    layout_ = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    auto* label = new QLabel(tr("&Run"), this);
    label->setObjectName(QStringLiteral("lblRun"));
    cmbRun_ = new QComboBox(this);
    cmbRun_->setObjectName(QStringLiteral("cmbRun"));
    label->setBuddy(cmbRun_);
    for (std::size_t i = 0; i < content_.runs.size(); ++i) {
        const logformat::LogRun& run = content_.runs[i];
        switch (content_.kind) {
            case logformat::LogKind::Classic:
                cmbRun_->addItem(tr("Run %1 of %2: %3 readings from line %4")
                                     .arg(i + 1)
                                     .arg(content_.runs.size())
                                     .arg(run.rows.size())
                                     .arg(run.firstLine));
                break;
            case logformat::LogKind::DataCsv:
                cmbRun_->addItem(tr("%1 readings").arg(run.rows.size()));
                break;
            case logformat::LogKind::SensorCsv:
                cmbRun_->addItem(tr("Sensor %1: %2 readings from line %3")
                                     .arg(QString::fromStdString(run.sensor))
                                     .arg(run.rows.size())
                                     .arg(run.firstLine));
                break;
        }
    }
    top->addWidget(label);
    top->addWidget(cmbRun_, 1);
    layout_->addLayout(top);

    note_ = new QLabel(QString::fromStdString(content_.note), this);
    note_->setObjectName(QStringLiteral("lblNote"));
    note_->setWordWrap(true);
    note_->setVisible(!content_.note.empty());
    layout_->addWidget(note_);

    connect(cmbRun_, &QComboBox::currentIndexChanged, this, &LogViewer::ShowRun);
    // The latest run is the one most likely wanted.
    const int last = static_cast<int>(content_.runs.size()) - 1;
    if (last >= 0) cmbRun_->setCurrentIndex(last);
    if (!chart_) ShowRun(last);
    resize(900, 560);
    // Over the window it was opened from, as a dialog would be, and on its screen: what does not
    // fit there is centred on it.
    if (parent) {
        QRect frame(QPoint(0, 0), size());
        frame.moveCenter(parent->window()->geometry().center());
        if (const QScreen* screen = parent->window()->screen()) {
            const QRect room = screen->availableGeometry();
            auto place = [](int start, int length, int roomStart, int roomLength) {
                if (length > roomLength) return roomStart + (roomLength - length) / 2;
                return std::clamp(start, roomStart, roomStart + roomLength - length);
            };
            frame.moveTo(place(frame.left(), frame.width(), room.left(), room.width()),
                         place(frame.top(), frame.height(), room.top(), room.height()));
        }
        move(frame.topLeft());
    }
}

LogViewer::~LogViewer() = default;

void LogViewer::ShowRun(int index) {
    // A fresh chart per run: nothing of the other run's view or data stays behind.
    auto* chart = new StripChart(this);
    chart->setObjectName(QStringLiteral("chtLog"));
    // The whole run, however long, fitted to the view however short.
    chart->HoldFinishedRun();
    SetUpSensorChart(*chart, scaleBottom_, scaleTop_, title_);
    if (prepare_) prepare_(*chart);
    std::int64_t endMs = 0;
    if (index >= 0 && index < static_cast<int>(content_.runs.size())) {
        const bool classic = content_.kind == logformat::LogKind::Classic;
        const std::int64_t origin = classic ? ClassicOriginMs() : 0;
        for (const logformat::LogRow& row : content_.runs[static_cast<std::size_t>(index)].rows) {
            chart->AddValueAt(0, origin + row.timeMs, row.temperature);
            chart->AddValueAt(1, origin + row.timeMs, row.thyst);
            chart->AddValueAt(2, origin + row.timeMs, row.tos);
            endMs = std::max(endMs, origin + row.timeMs);
        }
    }
    // The log's "present" is its last reading.
    chart->SetTimeSource([endMs] { return static_cast<double>(endMs + 1) / 1000.0; });
    chart->Zoom(1e12);
    if (chart_) {
        // The layout hands back the old chart's item, which is ours to delete.
        delete layout_->replaceWidget(chart_, chart);
        delete chart_;
    } else {
        layout_->addWidget(chart, 1);
    }
    chart_ = chart;
}

void LogViewer::Adopt(const StripChart& chart) {
    scaleBottom_ = chart.ScaleBottom();
    scaleTop_ = chart.ScaleTop();
    title_ = chart.Caption(0);
    // The run on show takes them as it is, rather than being read in again; later runs are
    // made with them.
    chart_->SetScale(scaleBottom_, scaleTop_);
    chart_->SetCaptionIndex(0);
    chart_->SetCaption(title_);
}

LogViewer* OpenLogViewer(const QString& path, QWidget* parent, QString& error,
                         LogViewer::PrepareChart prepare) {
    logformat::LogReadResult result = logformat::ReadLogFile(QFile::encodeName(path).toStdString());
    if (!result.ok) {
        error = QStringLiteral("\"%1\" could not be opened as a log.\n\n%2")
                    .arg(QDir::toNativeSeparators(path), QString::fromStdString(result.error));
        return nullptr;
    }
    return new LogViewer(path, std::move(result.content), parent, std::move(prepare));
}

void AskAndOpenLog(StripChart& from, const LogViewer::PrepareChart& prepare) {
    QWidget* parent = from.window();
    CommonDialog dialog(parent);
    dialog.SetInitDir(QDir::homePath());
    dialog.SetFilter(QStringLiteral("Log Files (*.csv)|*.csv|All files (*)|*"));
    dialog.SetCancelError(true);
    if (!dialog.ShowOpen() || dialog.FileName().isEmpty()) return;
    QString error;
    LogViewer* viewer = OpenLogViewer(dialog.FileName(), parent, error, prepare);
    if (!viewer) {
        QMessageBox::warning(parent, QStringLiteral("RQ561"), error);
        return;
    }
    viewer->Adopt(from);
    viewer->show();
}
