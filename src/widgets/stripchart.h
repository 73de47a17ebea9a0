#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

// A time-scrolling strip chart with three channels and four captions (0: title, 1..3: legend
// of channels 0..2). It keeps every point of a day-long run and lets the user zoom out to the
// whole run with arrow handles at its edges.
class StripChart : public QWidget {
    Q_OBJECT
public:
    explicit StripChart(QWidget* parent = nullptr);
    ~StripChart() override;

    static constexpr int ChannelCount = 3;
    static constexpr int CaptionCount = 4;

    // Adds a value to a channel (0..2) at the present time; other channel numbers are ignored.
    void AddValue(int channel, double value);

    // Chooses the caption (0..3) that the next SetCaption addresses.
    void SetCaptionIndex(int index);
    int CaptionIndex() const;
    void SetCaption(const QString& text);
    QString Caption(int index) const;

    // Test and benchmark seam: the source of "the present time", in seconds since the epoch.
    // Empty restores the system clock.
    void SetTimeSource(std::function<double()> now);

    // Number of points stored on a channel.
    qsizetype PointCount(int channel) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
