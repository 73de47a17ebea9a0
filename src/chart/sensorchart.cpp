/*
 * Gives a strip chart its tooltip, value scale and four captions, writing each caption by pointing
 * the caption index at it in turn, then restoring the index.
 */
#include "chart/sensorchart.h"

#include <QObject>
#include <QStringList>

#include "chart/stripchart.h"

void SetUpSensorChart(StripChart& chart, double scaleBottom, double scaleTop,
                      const QString& title) {
    chart.setToolTip(
        QStringLiteral("Drag the arrows at the edges of this graph to zoom in and out"));
    chart.SetScale(scaleBottom, scaleTop);
    // The caption addressed by the next SetCaption stays the one it was.
    const int captionIndex = chart.CaptionIndex();
    // Index 0 is the title; 1 to 3 caption the three channels in channel order.
    const QStringList captions{title, QObject::tr("Temperature"), QObject::tr("THYST Setpoint"),
                               QObject::tr("TOS Setpoint")};
    for (int i = 0; i < captions.size(); ++i) {
        chart.SetCaptionIndex(i);
        chart.SetCaption(captions[i]);
    }
    chart.SetCaptionIndex(captionIndex);
}
