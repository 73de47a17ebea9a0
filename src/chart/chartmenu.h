#pragma once

class StripChart;

// The chart's context menu: fit, full scale, follow live, save picture (at its size or another),
// copy picture, save visible data, open log, and the alert band. Added to the chart, which shows
// it on a right click. A log opened from it is shown on charts that get this menu too.
void AddChartMenu(StripChart& chart);
