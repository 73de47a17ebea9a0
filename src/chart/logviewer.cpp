#include "chart/logviewer.h"

#include <QComboBox>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <utility>

#include "chart/sensorchart.h"
#include "chart/stripchart.h"
#include "widgets/commondialog.h"

namespace {

// Where a classic run starts on the time axis: a local midnight in winter, so the time labels
// read as the time since the start (summer time never shifts them within a day).
std::int64_t ClassicOriginMs() {
    return QDateTime(QDate(2001, 1, 1), QTime(0, 0)).toMSecsSinceEpoch();
}

// "0x49 lm75" as the log names a sensor; "0x49 LM75" as the window's legend does.
QString SensorLegendName(const std::string& sensor) {
    const QString name = QString::fromStdString(sensor);
    const qsizetype space = name.indexOf(QLatin1Char(' '));
    if (space < 0) return name;
    return name.left(space + 1) + name.mid(space + 1).toUpper();
}

}  // namespace

LogViewer::LogViewer(const QString& path, logformat::LogContent content, QWidget* parent,
                     PrepareChart prepare, Filled filled)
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
            case logformat::LogKind::SensorCsv: {
                // The first sensor is the chart's own temperature, the others traces beside it.
                QString text = tr("Sensor %1: %2 readings from line %3")
                                   .arg(QString::fromStdString(run.sensor))
                                   .arg(run.rows.size())
                                   .arg(run.firstLine);
                QStringList others;
                for (const logformat::LogSeries& series : run.otherSensors) {
                    others += tr("%1 (%2 readings)")
                                  .arg(QString::fromStdString(series.sensor))
                                  .arg(series.rows.size());
                }
                if (!others.isEmpty()) text += tr("; also in the log: %1").arg(others.join(", "));
                cmbRun_->addItem(text);
                break;
            }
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

    // The latest run is the one most likely wanted.
    const int last = static_cast<int>(content_.runs.size()) - 1;
    if (last >= 0) cmbRun_->setCurrentIndex(last);
    connect(cmbRun_, &QComboBox::currentIndexChanged, this, &LogViewer::ShowRun);
    BeginRun(last);
    if (filled == Filled::Now) FillStep(SIZE_MAX);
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
    BeginRun(index);
    FillStep(SIZE_MAX);
}

void LogViewer::BeginRun(int index) {
    delete filling_;
    // A fresh chart per run: nothing of the other run's view or data stays behind.
    filling_ = new StripChart(this);
    filling_->hide();
    filling_->setObjectName(QStringLiteral("chtLog"));
    // The whole run, however long, fitted to the view however short.
    filling_->HoldFinishedRun();
    SetUpSensorChart(*filling_, scaleBottom_, scaleTop_, title_);
    if (prepare_) prepare_(*filling_);
    fillingRun_ = index >= 0 && index < static_cast<int>(content_.runs.size()) ? index : -1;
    if (fillingRun_ >= 0) {
        QStringList names;
        for (const logformat::LogSeries& series :
             content_.runs[static_cast<std::size_t>(fillingRun_)].otherSensors) {
            names.append(SensorLegendName(series.sensor));
        }
        filling_->SetOwnSensorName(
            SensorLegendName(content_.runs[static_cast<std::size_t>(fillingRun_)].sensor));
        filling_->SetExtraSensors(names);
    }
    filledRows_ = 0;
    fillingEndMs_ = 0;
}

bool LogViewer::FillStep(std::size_t rows) {
    if (!filling_) return true;
    if (fillingRun_ >= 0) {
        const std::vector<logformat::LogRow>& all =
            content_.runs[static_cast<std::size_t>(fillingRun_)].rows;
        const bool classic = content_.kind == logformat::LogKind::Classic;
        const std::int64_t origin = classic ? ClassicOriginMs() : 0;
        const std::size_t end = all.size() - filledRows_ > rows ? filledRows_ + rows : all.size();
        for (std::size_t i = filledRows_; i < end; ++i) {
            const logformat::LogRow& row = all[i];
            filling_->AddValueAt(0, origin + row.timeMs, row.temperature);
            filling_->AddValueAt(1, origin + row.timeMs, row.thyst);
            filling_->AddValueAt(2, origin + row.timeMs, row.tos);
            fillingEndMs_ = std::max(fillingEndMs_, origin + row.timeMs);
        }
        filledRows_ = end;
        if (filledRows_ < all.size()) return false;
        FillOtherSensors(content_.runs[static_cast<std::size_t>(fillingRun_)]);
    }
    EndRun();
    return true;
}

void LogViewer::FillOtherSensors(const logformat::LogRun& run) {
    for (std::size_t k = 0; k < run.otherSensors.size(); ++k) {
        for (const logformat::LogRow& row : run.otherSensors[k].rows) {
            filling_->AddExtraValueAt(static_cast<int>(k), row.timeMs, row.temperature);
            fillingEndMs_ = std::max(fillingEndMs_, row.timeMs);
        }
    }
}

void LogViewer::EndRun() {
    StripChart* chart = std::exchange(filling_, nullptr);
    // The log's "present" is its last reading.
    chart->SetTimeSource(
        [endMs = fillingEndMs_] { return static_cast<double>(endMs + 1) / 1000.0; });
    chart->Zoom(1e12);
    if (chart_) {
        // The layout hands back the old chart's item, which is ours to delete.
        delete layout_->replaceWidget(chart_, chart);
        delete chart_;
    } else {
        layout_->addWidget(chart, 1);
    }
    chart->show();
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

namespace {

QString OpenError(const QString& path, const logformat::LogReadResult& result) {
    return QStringLiteral("\"%1\" could not be opened as a log.\n\n%2")
        .arg(QDir::toNativeSeparators(path), QString::fromStdString(result.error));
}

}  // namespace

LogViewer* OpenLogViewer(const QString& path, QWidget* parent, QString& error,
                         LogViewer::PrepareChart prepare) {
    logformat::LogReadResult result = logformat::ReadLogFile(QFile::encodeName(path).toStdString());
    if (!result.ok) {
        error = OpenError(path, result);
        return nullptr;
    }
    return new LogViewer(path, std::move(result.content), parent, std::move(prepare));
}

LogViewer* LoadLogViewer(const QString& path, QWidget* parent, QString& error,
                         LogViewer::PrepareChart prepare) {
    error.clear();
    constexpr int Steps = 1000;
    // Held by pointer: the dialog and the viewer are the parent's children, and would go with it
    // were it closed in the meantime; that counts as cancelling.
    QPointer<QProgressDialog> progress = new QProgressDialog(parent);
    const struct Remover {
        QPointer<QProgressDialog>& dialog;
        ~Remover() { delete dialog.data(); }
    } remover{progress};
    progress->setObjectName(QStringLiteral("dlgLogProgress"));
    progress->setWindowTitle(QStringLiteral("RQ561"));
    progress->setLabelText(QStringLiteral("Reading %1...").arg(QFileInfo(path).fileName()));
    progress->setRange(0, Steps);
    progress->setWindowModality(Qt::WindowModal);
    // A small log is open before the dialog would show.
    progress->setMinimumDuration(400);
    progress->setAutoReset(false);
    progress->setAutoClose(false);
    progress->setValue(0);
    auto setValue = [&](int value) {
        if (progress) progress->setValue(value);
    };

    // Read on a thread of its own; the event loop below only looks at how far it is.
    std::atomic<bool> cancel{false};
    std::atomic<std::uint64_t> done{0};
    std::atomic<std::uint64_t> size{0};
    logformat::LogReadResult result;
    QEventLoop loop;
    QObject::connect(progress, &QProgressDialog::canceled, &loop, [&] { cancel = true; });
    QObject::connect(progress, &QObject::destroyed, &loop, [&] { cancel = true; });
    // Cancel, the dialog closed or the dialog gone: all stop the opening.
    auto cancelled = [&] {
        if (!progress || progress->wasCanceled()) cancel = true;
        return cancel.load();
    };
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (cancelled()) return;
        const std::uint64_t total = size;
        if (total > 0) setValue(static_cast<int>(done * (Steps / 2) / total));
    });
    poll.start(50);
    std::thread reader([&, name = QFile::encodeName(path).toStdString()] {
        result = logformat::ReadLogFile(name, [&](std::uint64_t bytes, std::uint64_t total) {
            done = bytes;
            size = total;
            return !cancel;
        });
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    reader.join();
    poll.stop();
    if (cancelled()) return nullptr;
    if (!result.ok) {
        error = OpenError(path, result);
        return nullptr;
    }

    // The run on the chart a slice at a time, each short enough for the window to keep up.
    progress->setLabelText(QStringLiteral("Showing %1...").arg(QFileInfo(path).fileName()));
    const std::size_t rows =
        result.content.runs.empty() ? 0 : result.content.runs.back().rows.size();
    QPointer<LogViewer> viewer = new LogViewer(path, std::move(result.content), parent,
                                               std::move(prepare), LogViewer::Filled::InSteps);
    constexpr std::size_t Slice = 100'000;
    std::size_t filled = 0;
    QTimer step;
    QObject::connect(&step, &QTimer::timeout, &loop, [&] {
        if (cancelled() || !viewer || viewer->FillStep(Slice)) {
            loop.quit();
            return;
        }
        filled += Slice;
        setValue(Steps / 2 +
                 static_cast<int>(filled * (Steps / 2) / std::max<std::size_t>(rows, 1)));
    });
    step.start(0);
    loop.exec();
    step.stop();
    if (cancelled() || !viewer) {
        // Nothing of the run stays behind.
        delete viewer.data();
        return nullptr;
    }
    return viewer.data();
}

void AskAndOpenLog(StripChart& from, const LogViewer::PrepareChart& prepare) {
    QWidget* parent = from.window();
    CommonDialog dialog(parent);
    dialog.SetInitDir(QDir::homePath());
    dialog.SetFilter(QStringLiteral("Log Files (*.csv)|*.csv|All files (*)|*"));
    dialog.SetCancelError(true);
    if (!dialog.ShowOpen() || dialog.FileName().isEmpty()) return;
    QString error;
    QPointer<StripChart> source(&from);
    LogViewer* viewer = LoadLogViewer(dialog.FileName(), parent, error, prepare);
    if (!viewer) {
        if (!error.isEmpty()) QMessageBox::warning(parent, QStringLiteral("RQ561"), error);
        return;
    }
    // The chart it was opened from may have gone while the log was read.
    if (source) viewer->Adopt(*source);
    viewer->show();
}
