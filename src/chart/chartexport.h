#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

#include "logformat/datacsv.h"

class StripChart;

// The chart's pictures and its visible data, as its context menu offers them.

// The chart as it is on screen, or laid out at another size (an invalid size: as on screen).
QImage ChartPicture(StripChart& chart, QSize size = {});

// Writes the chart as PNG, or as SVG when the name ends in .svg, at its size on screen or the
// given one (an allowed size). Anything there but a regular file is refused. On failure returns
// false and says why in error.
bool SaveChartPicture(StripChart& chart, const QString& path, QString& error, QSize size = {});

// The sizes a picture can be made at: from 200 x 150 to 8000 a side and 16 million pixels in
// all, which takes about a second and 64 MB (the window waits meanwhile).
inline constexpr QSize MinPictureSize{200, 150};
inline constexpr int MaxPictureSide = 8000;
inline constexpr std::int64_t MaxPicturePixels = 16'000'000;
bool PictureSizeAllowed(QSize size);

// The size typed for a picture ("1920 x 1080"); invalid when it is none or not allowed.
QSize PictureSizeFromText(const QString& text);

// One row per temperature reading in [startMs, endMs), with the setpoints in force then (the
// latest at or before its time, or the first one when none came earlier).
std::vector<logformat::LogRow> VisibleRows(const StripChart& chart, std::int64_t startMs,
                                           std::int64_t endMs);

// The data CSV of the readings in [startMs, endMs) with a column per extra sensor after the
// four, named as its legend entry with the unit ("0x49 LM75 (°C)"): in each row the sensor's
// reading of the same refresh, empty where it had none (it did not answer or was not shown yet).
std::string VisibleDataWithExtras(const StripChart& chart, std::int64_t startMs,
                                  std::int64_t endMs);

// Writes the visible readings as a data CSV, with the extra sensors' columns when there are any.
// Anything there but a regular file is refused. On failure returns false and says why in error.
bool SaveVisibleData(const StripChart& chart, const QString& path, QString& error);

// The same for the readings between cursors A and B, both ends included; refused, saying why,
// unless both are set.
bool SaveDataBetweenCursors(const StripChart& chart, const QString& path, QString& error);
