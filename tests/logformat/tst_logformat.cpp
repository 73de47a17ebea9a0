// The log file's data line (elapsed time and the three readings as the file carries them) and
// the logging period read from the interval text.
#include <QTest>

#include "logformat/classiclog.h"
#include "logformat/loginterval.h"

// Data-driven Qt test: each `_data` slot fills a table of rows and its partner slot runs once per
// row, fetching the columns by name.
class LogFormatTest : public QObject {
    Q_OBJECT

private slots:
    void dataLine_data();
    void dataLine();
    void interval_data();
    void interval();
};

void LogFormatTest::dataLine_data() {
    QTest::addColumn<QString>("sampleCount");
    QTest::addColumn<int>("intervalMs");
    QTest::addColumn<float>("temperature");
    QTest::addColumn<float>("thyst");
    QTest::addColumn<float>("tos");
    QTest::addColumn<QByteArray>("line");

    // The elapsed time is the sample count times the interval in seconds, with its leading zero
    // dropped: 1 × 100 ms gives ".1", while 0 stays "0".
    QTest::newRow("100 ms, first")
        << "0" << 100 << 25.0f << 75.0f << 80.0f << QByteArray("0, 25, 75, 80,\r\n");
    QTest::newRow("100 ms, second")
        << "1" << 100 << 25.0f << 75.0f << 80.0f << QByteArray(".1, 25, 75, 80,\r\n");
    QTest::newRow("100 ms, third")
        << "2" << 100 << 25.0f << 75.0f << 80.0f << QByteArray(".2, 25, 75, 80,\r\n");
    // Readings have at most three decimals and no leading zero, and a minus sign takes the place
    // of the leading blank: -0.0625 becomes "-.062".
    QTest::newRow("small negative")
        << "0" << 250 << -0.0625f << 75.0f << 80.0f << QByteArray("0,-.062, 75, 80,\r\n");
    QTest::newRow("zero") << "0" << 250 << 0.0f << 0.0f << 0.0f << QByteArray("0, 0, 0, 0,\r\n");
    // Halfway cases round to even: 25.1875 has 7 before the tie, so it goes up to 25.188.
    QTest::newRow("tie up to even")
        << "0" << 250 << 25.1875f << 75.0f << 80.0f << QByteArray("0, 25.188, 75, 80,\r\n");
    QTest::newRow("below one") << "0" << 250 << 0.5f << 0.0625f << 0.75f
                               << QByteArray("0, .5, .062, .75,\r\n");
    QTest::newRow("cold setpoints")
        << "0" << 250 << -55.0625f << -55.0f << -54.5f << QByteArray("0,-55.062,-55,-54.5,\r\n");
    // 123456 × 32767 = 4045282752 ms, which is past the int32 range, so the elapsed-time product
    // must be computed wider.
    QTest::newRow("long run") << "123456" << 32767 << 127.9375f << 127.0f << -128.0f
                              << QByteArray("4045282.752, 127.938, 127,-128,\r\n");
    QTest::newRow("1 ms") << "7" << 1 << 1.0f << 2.0f << 3.0f << QByteArray(".007, 1, 2, 3,\r\n");
}

void LogFormatTest::dataLine() {
    QFETCH(QString, sampleCount);
    QFETCH(int, intervalMs);
    QFETCH(float, temperature);
    QFETCH(float, thyst);
    QFETCH(float, tos);
    QFETCH(QByteArray, line);
    // The cast is lossless because every row's interval fits in int16_t, up to 32767.
    QCOMPARE(
        ClassicDataLine(sampleCount, static_cast<int16_t>(intervalMs), temperature, thyst, tos),
        line);
}

void LogFormatTest::interval_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expectedMs");  // 0: rejected

    QTest::newRow("plain") << "250" << 250;
    // Rounding is half to even: 12.5 goes down to 12 and 11.5 goes up to 12.
    QTest::newRow("tie down to even") << "12.5" << 12;
    QTest::newRow("tie up to even") << "11.5" << 12;
    QTest::newRow("trailing unit") << "250ms" << 250;
    QTest::newRow("blanks between digits") << " 2 5 0" << 250;
    QTest::newRow("smallest") << "10" << 10;
    QTest::newRow("below the timer's tick") << "9" << 0;
    QTest::newRow("thousand with a decimal comma") << "1.000" << 0;
    // 9.4 rounds to 9, which is below the 10 ms floor set by the "smallest" row.
    QTest::newRow("rounds below the tick") << "9.4" << 0;
    QTest::newRow("largest") << "32767" << 32767;
    QTest::newRow("hexadecimal") << "&H10" << 16;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("no number") << "fast" << 0;
    QTest::newRow("zero") << "0" << 0;
    QTest::newRow("rounds to zero") << "0.4" << 0;
    QTest::newRow("negative") << "-5" << 0;
    QTest::newRow("too large") << "40000" << 0;
    // 32767.5 ties to even 32768, which is one past the int16_t maximum, so it is rejected.
    QTest::newRow("rounds past the top") << "32767.5" << 0;
    QTest::newRow("overflow") << "1e999" << 0;
}

void LogFormatTest::interval() {
    QFETCH(QString, text);
    QFETCH(int, expectedMs);
    const std::optional<int16_t> ms = LogIntervalFromText(text);
    if (expectedMs == 0) {
        // On a wrongly accepted text, the failure message shows the value that was returned.
        QVERIFY2(!ms, qPrintable(QString::number(ms.value_or(0))));
    } else {
        QCOMPARE(ms, std::optional<int16_t>(int16_t(expectedMs)));
    }
}

// No application object is created, since nothing here needs one.
QTEST_APPLESS_MAIN(LogFormatTest)
#include "tst_logformat.moc"
