// The log file's data line: elapsed time and the three readings as the file carries them.
#include <QTest>

#include "logformat/logformat.h"

class LogFormatTest : public QObject {
    Q_OBJECT

private slots:
    void dataLine_data();
    void dataLine();
};

void LogFormatTest::dataLine_data() {
    QTest::addColumn<QString>("sampleCount");
    QTest::addColumn<int>("intervalMs");
    QTest::addColumn<float>("temperature");
    QTest::addColumn<float>("thyst");
    QTest::addColumn<float>("tos");
    QTest::addColumn<QByteArray>("line");

    QTest::newRow("100 ms, first")
        << "0" << 100 << 25.0f << 75.0f << 80.0f << QByteArray("0, 25, 75, 80,\r\n");
    QTest::newRow("100 ms, second")
        << "1" << 100 << 25.0f << 75.0f << 80.0f << QByteArray(".1, 25, 75, 80,\r\n");
    QTest::newRow("100 ms, third")
        << "2" << 100 << 25.0f << 75.0f << 80.0f << QByteArray(".2, 25, 75, 80,\r\n");
    QTest::newRow("small negative")
        << "0" << 250 << -0.0625f << 75.0f << 80.0f << QByteArray("0,-.062, 75, 80,\r\n");
    QTest::newRow("zero") << "0" << 250 << 0.0f << 0.0f << 0.0f << QByteArray("0, 0, 0, 0,\r\n");
    QTest::newRow("tie up to even")
        << "0" << 250 << 25.1875f << 75.0f << 80.0f << QByteArray("0, 25.188, 75, 80,\r\n");
    QTest::newRow("below one") << "0" << 250 << 0.5f << 0.0625f << 0.75f
                               << QByteArray("0, .5, .062, .75,\r\n");
    QTest::newRow("cold setpoints")
        << "0" << 250 << -55.0625f << -55.0f << -54.5f << QByteArray("0,-55.062,-55,-54.5,\r\n");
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
    QCOMPARE(LogDataLine(sampleCount, static_cast<int16_t>(intervalMs), temperature, thyst, tos),
             line);
}

QTEST_APPLESS_MAIN(LogFormatTest)
#include "tst_logformat.moc"
