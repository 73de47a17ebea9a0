/*
 * Saves the strip chart as a PNG or SVG picture, and its readings as a data CSV, over the visible
 * span or between cursors A and B. Pictures are painted under AsPicture, which resizes the chart
 * and turns on picture mode while it lives, and undoes both in its destructor. Data rows take
 * channel 0's samples as their times and, through Follower, the latest value of channels 1 and 2
 * at each of those times. Extra sensors add columns from PairedReference. Each file goes through
 * QSaveFile, after Writable has refused a path holding anything but a regular file, so a failed
 * save leaves the old file in place.
 */
#include "chart/chartexport.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSvgGenerator>
#include <array>
#include <charconv>

#include "chart/stripchart.h"
#include "chartcore/chartstore.h"
#include "chartcore/cursors.h"
#include "chartcore/difference.h"

namespace {

// A file is written beside its place and renamed into it, which would put a regular file in
// place of a device or a FIFO: anything there but a regular file is refused.
bool Writable(const QString& path, QString& error) {
    const QFileInfo info(path);
    if (info.exists() && !info.isFile()) {
        error = QStringLiteral("it is not a regular file");
        return false;
    }
    return true;
}

// One value per channel at a time: the latest at or before it.
class Follower {
public:
    Follower(const chart::ChannelStore& store, std::int64_t startMs, std::int64_t endMs) {
        store.ForEach(startMs, endMs, [this](const chart::Sample& s) { samples_.push_back(s); });
        // The last sample before the span goes first, so a channel that last changed before
        // startMs still has a value for the first rows.
        if (const auto before = store.LastBefore(startMs)) {
            samples_.insert(samples_.begin(), *before);
        }
    }
    // Times must be asked in non-decreasing order, since next_ only moves forward. Example: with
    // samples at 0, 1000 and 2000, At(1500) gives the value at 1000. A channel with no samples
    // gives 0.
    float At(std::int64_t timeMs) {
        if (samples_.empty()) return 0;
        while (next_ + 1 < samples_.size() && samples_[next_ + 1].timeMs <= timeMs) ++next_;
        return samples_[next_].value;
    }

private:
    std::vector<chart::Sample> samples_;
    std::size_t next_ = 0;
};

// The chart laid out at another size, and painted as a picture to keep, for as long as a
// picture is taken, then put back. Nothing is shown in between: the event loop does not run.
class AsPicture {
public:
    AsPicture(StripChart& chart, QSize size) : chart_(chart), old_(chart.size()) {
        // An invalid size keeps the chart's own size. old_ is restored in the destructor only if
        // the size changed.
        if (size.isValid() && size != old_) chart_.resize(size);
        chart_.SetPictureMode(true);
    }
    ~AsPicture() {
        chart_.SetPictureMode(false);
        if (chart_.size() != old_) chart_.resize(old_);
    }
    AsPicture(const AsPicture&) = delete;
    AsPicture& operator=(const AsPicture&) = delete;

private:
    StripChart& chart_;
    QSize old_;
};

}  // namespace

bool PictureSizeAllowed(QSize size) {
    // Each side must be at least MinPictureSize's and at most MaxPictureSide, and the area at most
    // MaxPicturePixels. The product is taken in 64 bits so two large sides cannot overflow int.
    return size.width() >= MinPictureSize.width() && size.height() >= MinPictureSize.height() &&
           size.width() <= MaxPictureSide && size.height() <= MaxPictureSide &&
           std::int64_t{size.width()} * size.height() <= MaxPicturePixels;
}

QSize PictureSizeFromText(const QString& text) {
    // Two numbers of 2 to 5 digits, joined by x, X, ×, * or a comma, with spaces allowed: "1920 x
    // 1080" gives 1920 by 1080. Text that fails to match, or a size outside the limits, gives an
    // invalid QSize.
    static const QRegularExpression pattern(
        QStringLiteral("^\\s*(\\d{2,5})\\s*[xX\u00d7*,]\\s*(\\d{2,5})\\s*$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch()) return {};
    const QSize size(match.captured(1).toInt(), match.captured(2).toInt());
    return PictureSizeAllowed(size) ? size : QSize();
}

QImage ChartPicture(StripChart& chart, QSize size) {
    const AsPicture as(chart, size);
    // Sized from the chart after AsPicture has resized it. The Button-colour fill gives a
    // background wherever render paints nothing.
    QImage image(chart.size(), QImage::Format_RGB32);
    image.fill(chart.palette().color(QPalette::Button));
    chart.render(&image);
    return image;
}

bool SaveChartPicture(StripChart& chart, const QString& path, QString& error, QSize size) {
    // An invalid size means the chart's current size, and then no limit check is needed.
    if (size.isValid() && !PictureSizeAllowed(size)) {
        error = QStringLiteral("%1 x %2 pixels is larger than a picture can be made")
                    .arg(size.width())
                    .arg(size.height());
        return false;
    }
    if (!Writable(path, error)) return false;
    // The suffix alone picks the format: .svg in any case gives a vector picture, and any other
    // name gives PNG.
    if (QFileInfo(path).suffix().compare(QStringLiteral("svg"), Qt::CaseInsensitive) == 0) {
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            error = file.errorString();
            return false;
        }
        // The chart is resized only after the file has opened, so a failed open leaves it
        // untouched.
        const AsPicture as(chart, size);
        QSvgGenerator svg;
        svg.setOutputDevice(&file);
        // At 96 dots per inch the size in millimetres is the pixel size in a browser.
        svg.setResolution(96);
        svg.setSize(chart.size());
        svg.setViewBox(QRect(QPoint(0, 0), chart.size()));
        svg.setTitle(chart.accessibleName());
        svg.setDescription(chart.accessibleDescription());
        {
            // The painter ends when this block closes, before commit, so the SVG is complete when
            // the file takes its place.
            QPainter painter(&svg);
            chart.render(&painter);
        }
        if (!file.commit()) {
            error = file.errorString();
            return false;
        }
        return true;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        error = file.errorString();
        return false;
    }
    if (!ChartPicture(chart, size).save(&file, "PNG") || !file.commit()) {
        // A failed PNG encode sets no file error, so it gets a message of its own.
        error = file.error() != QFileDevice::NoError ? file.errorString()
                                                     : QStringLiteral("the picture was not saved");
        return false;
    }
    return true;
}

std::vector<logformat::LogRow> VisibleRows(const StripChart& chart, std::int64_t startMs,
                                           std::int64_t endMs) {
    std::vector<logformat::LogRow> rows;
    // Channel 0 gives one row per sample. thyst and tos follow Store(1) and Store(2) at those
    // times.
    Follower thyst(chart.Store(1), startMs, endMs);
    Follower tos(chart.Store(2), startMs, endMs);
    chart.Store(0).ForEach(startMs, endMs, [&](const chart::Sample& s) {
        rows.push_back({s.timeMs, s.value, thyst.At(s.timeMs), tos.At(s.timeMs)});
    });
    return rows;
}

std::string VisibleDataWithExtras(const StripChart& chart, std::int64_t startMs,
                                  std::int64_t endMs) {
    auto cut = [](std::string line) {
        // The line is cut so the extra columns can be appended before it is closed again.
        line.resize(line.size() - 2);  // the CR LF
        return line;
    };
    std::string text = cut(logformat::DataCsvHeader());
    for (int index = 0; index < chart.ExtraSensorCount(); ++index) {
        // A name holds no comma or quote ("0x49 LM75").
        text += ',';
        text += chart.ExtraSensorName(index).toStdString();
        text += " (\u00b0C)";
    }
    text += "\r\n";
    for (const logformat::LogRow& row : VisibleRows(chart, startMs, endMs)) {
        text += cut(logformat::DataCsvRow(row));
        for (int index = 0; index < chart.ExtraSensorCount(); ++index) {
            text += ',';
            const auto paired = chart::PairedReference(chart.ExtraStore(index), row.timeMs);
            // With no paired reading the cell stays empty. The comma already written keeps later
            // columns aligned.
            if (!paired) continue;
            std::array<char, 32> number{};
            // to_chars without a precision writes the shortest text that reads back as the same
            // value.
            const auto result =
                std::to_chars(number.data(), number.data() + number.size(), paired->value);
            text.append(number.data(), result.ptr);
        }
        text += "\r\n";
    }
    return text;
}

namespace {

// The readings in [startMs, endMs) as a data CSV, with the extra sensors' columns when there are
// any.
bool SaveRows(const StripChart& chart, const QString& path, QString& error, std::int64_t startMs,
              std::int64_t endMs) {
    if (!Writable(path, error)) return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        error = file.errorString();
        return false;
    }
    std::string text;
    // Without extra sensors, the header and rows are written whole, CR LF included.
    if (chart.ExtraSensorCount() == 0) {
        text = logformat::DataCsvHeader();
        for (const logformat::LogRow& row : VisibleRows(chart, startMs, endMs)) {
            text += logformat::DataCsvRow(row);
        }
    } else {
        text = VisibleDataWithExtras(chart, startMs, endMs);
    }
    // A short write counts as failure, like a failed commit. The uncommitted QSaveFile then leaves
    // the old file as it was.
    if (file.write(text.data(), static_cast<qint64>(text.size())) !=
            static_cast<qint64>(text.size()) ||
        !file.commit()) {
        error = file.errorString();
        return false;
    }
    return true;
}

}  // namespace

bool SaveVisibleData(const StripChart& chart, const QString& path, QString& error) {
    return SaveRows(chart, path, error, chart.ViewStartMs(), chart.ViewEndMs());
}

bool SaveDataBetweenCursors(const StripChart& chart, const QString& path, QString& error) {
    // A span needs both ends, so with either cursor unset nothing is written.
    if (!chart.CursorA() || !chart.CursorB()) {
        error = QStringLiteral("cursors A and B are not both set");
        return false;
    }
    const chart::TimeRange span = chart::Between(*chart.CursorA(), *chart.CursorB());
    return SaveRows(chart, path, error, span.startMs, span.endMs);
}
