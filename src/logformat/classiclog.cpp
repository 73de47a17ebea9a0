/*
 * Builds the classic log's byte lines: the header block from its fixed texts, and data lines from
 * the sample count, interval and three temperatures.
 */
#include "logformat/classiclog.h"

#include "common/numbertext.h"

namespace {

QByteArray Bytes(std::string_view text) { return QByteArray(text.data(), qsizetype(text.size())); }

}  // namespace

QByteArray ClassicHeaderBlock() {
    return "\r\n" + Bytes(ClassicTitle) + "\r\n\r\n" + Bytes(ClassicColumns) + "\r\n";
}

QByteArray ClassicDataLine(const QString& sampleCount, int16_t intervalMs, float temperature,
                           float thyst, float tos) {
    // For example, sampleCount "12" at 500 ms gives 6 s. A count that is not a number reads as 0.
    const double seconds = static_cast<double>(sampleCount.toLongLong()) * intervalMs / 1000.0;
    QString text = ShortNumberText(seconds, false);
    text += u',';
    for (const float value : {temperature, thyst, tos}) {
        text += ShortNumberText(RoundTo3Decimals(value), true);
        text += u',';
    }
    text += QStringLiteral("\r\n");
    // Every character of a data line is ASCII.
    return text.toLatin1();
}
