#pragma once

#include <QAction>
#include <QImage>
#include <QStringList>
#include <cmath>

#include "chart/stripchart.h"

// The chart tests' common ground: a chart of the window's size on a clock the test drives.
namespace chartfixture {

constexpr double Start = 1'700'000'000.0;  // seconds since the epoch

struct ChartFixture {
    StripChart chart;
    double now = Start;

    ChartFixture() {
        chart.resize(441, 385);
        chart.SetTimeSource([this] { return now; });
        chart.SetScale(-55, 127);
    }
    ChartFixture(const ChartFixture&) = delete;
    ChartFixture& operator=(const ChartFixture&) = delete;

    // Title and legend (0..3), as the window sets them.
    void SetCaptions(const QStringList& captions) {
        for (int i = 0; i < captions.size() && i < StripChart::CaptionCount; ++i) {
            chart.SetCaptionIndex(i);
            chart.SetCaption(captions[i]);
        }
    }
    // One refresh: a value per channel at the present time, then the clock 0.1 s on.
    void Refresh(double temperature, double thyst = 75, double tos = 80) {
        chart.AddValue(0, temperature);
        chart.AddValue(1, thyst);
        chart.AddValue(2, tos);
        now += 0.1;
    }
    static int RefreshesIn(double seconds) { return static_cast<int>(std::lround(seconds * 10)); }
    QImage Render() {
        QImage image(chart.size(), QImage::Format_RGB32);
        image.fill(Qt::white);
        chart.render(&image);
        return image;
    }
    // As saved: without the cursor and the zoom handles.
    QImage Picture() {
        chart.SetPictureMode(true);
        QImage image = Render();
        chart.SetPictureMode(false);
        return image;
    }
    QAction* Action(const char* name) { return chart.findChild<QAction*>(QLatin1String(name)); }
};

}  // namespace chartfixture
