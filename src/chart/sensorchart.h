#pragma once

#include <QString>

class StripChart;

// A chart of the sensor's readings: the given value scale and title, the captions of its three
// channels (temperature, THYST and TOS setpoints) and the tooltip on zooming. The live window's
// chart and every chart of the log viewer are set up by this alone.
void SetUpSensorChart(StripChart& chart, double scaleBottom, double scaleTop, const QString& title);
