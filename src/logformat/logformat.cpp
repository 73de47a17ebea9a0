/*
 * Makes the classic log's bytes (a header block at each start of logging and one line per sample)
 * and reads the logging period from text.
 */
#include "logformat/logformat.h"

#include "common/numbertext.h"

QByteArray LogHeaderBlock() {
    // Windows-1252: the degree sign is the single byte 0xB0.
    return QByteArrayLiteral(
        "\r\n"
        "RQ561 Log File,\r\n"
        "\r\n"
        "Time,Temp \xB0"
        "C,THYST \xB0"
        "C,TOS \xB0"
        "C\r\n");
}

QByteArray LogDataLine(const QString& sampleCount, int16_t intervalMs, float temperature,
                       float thyst, float tos) {
    // The time comes from the sample count: 25 samples at 200 ms give 5 s, and a count that is not
    // a number reads as 0.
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

std::optional<int16_t> LogIntervalFromText(const QString& text) {
    const std::optional<double> number = ReadNumberLenient(text);
    if (!number) return std::nullopt;
    const std::optional<int16_t> ms = ToInt16(*number);
    // A period shorter than the 10 ms timer tick is refused.
    if (!ms || *ms < ShortestLogIntervalMs) return std::nullopt;
    return ms;
}
