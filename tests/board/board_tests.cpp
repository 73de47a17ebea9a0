// The board link against the simulated board: request layouts, word rounding, the fatal-error
// path, Delay's comparison, and the bring-up scenarios with their exact transfers.
#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdio>
#include <memory>
#include <optional>

#include "board/usbstuff.h"
#include "common/appstate.h"
#include "simsession.h"
#include "usbfunctions/usbfunctions.h"

namespace {

// Sends standard error to a file for its lifetime.
struct StderrToFile {
    int saved = -1;
    bool active = false;
    explicit StderrToFile(const QString& path) {
        std::fflush(stderr);
        saved = ::dup(STDERR_FILENO);
        const int fd =
            ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        active = saved >= 0 && fd >= 0 && ::dup2(fd, STDERR_FILENO) >= 0;
        if (fd >= 0) ::close(fd);
    }
    ~StderrToFile() {
        std::fflush(stderr);
        if (saved >= 0) {
            ::dup2(saved, STDERR_FILENO);
            ::close(saved);
        }
    }
};

}  // namespace

class BoardTests : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<SimSession> sim;

    // A fresh session with the given simulated-board settings.
    SimSession& StartBoard(const QByteArray& simSettings) {
        sim.reset();
        sim = std::make_unique<SimSession>(simSettings);
        return *sim;
    }

    // Firmware and bus, without the probes.
    void BoardUp() {
        QCOMPARE(DownloadFirmware(), int16_t(0));
        uint8_t b = 0;
        QCOMPARE(VendorIORequest(221, 48, 51, 0, 0, &b), int16_t(0));
    }

    QStringList TransferLines() { return sim->Trace().Requests(); }

private slots:
    void cleanup() { sim.reset(); }

    void writeLayouts() {
        StartBoard("");
        BoardUp();
        WriteRegisterByte(72, 1, 300);  // data above 255 goes out as 255
        WriteRegisterByte(72, 4, 0);
        WriteRegisterWord(73, 3, -2560);
        WriteRegisterWord(72, 2, 127 * 256);
        const QStringList lines = TransferLines();
        QCOMPARE(lines.mid(1), (QStringList{
                                   QStringLiteral("VendorIORequest 222 72 65281 0 0 -> 0"),
                                   QStringLiteral("VendorIORequest 222 72 4 0 0 -> 0"),
                                   QStringLiteral("VendorIORequest 223 841 -2560 0 0 -> 0"),
                                   QStringLiteral("VendorIORequest 223 584 32512 0 0 -> 0"),
                               }));
    }

    void readRounding_data() {
        QTest::addColumn<QByteArray>("word");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("highByte");
        QTest::newRow("0x1900") << QByteArray("6400") << 400 << 0x19;
        QTest::newRow("raw 8 rounds to even 0") << QByteArray("8") << 0 << 0;
        QTest::newRow("raw 24 rounds to even 2") << QByteArray("24") << 2 << 0;
        QTest::newRow("raw 25 rounds down") << QByteArray("25") << 2 << 0;
        QTest::newRow("raw 65535 gives 4096") << QByteArray("65535") << 4096 << 0xFF;
        QTest::newRow("0x1910") << QByteArray("0x1910") << 401 << 0x19;
    }

    void readRounding() {
        QFETCH(QByteArray, word);
        QFETCH(int, code);
        QFETCH(int, highByte);
        StartBoard("temp_word=" + word);
        BoardUp();
        QCOMPARE(ReadRegisterWord(72, 0), code);
        QCOMPARE(int(ReadRegisterByte(72, 0)), highByte);
        QCOMPARE(TransferLines().at(1).section(u' ', 0, 5),
                 QStringLiteral("VendorIORequest 223 72 0 1 2"));
    }

    void failedTransferEndsTheCaller_data() {
        QTest::addColumn<int>("operation");
        for (int op = 0; op < 4; ++op) QTest::newRow(qPrintable(QString::number(op))) << op;
    }

    void failedTransferEndsTheCaller() {
        QFETCH(int, operation);
        StartBoard("fail_after=1");
        BoardUp();
        ReadRegisterByte(72, 0);  // the board's last good transfer
        bool nextStatementRan = false;
        sim->ExpectFatal(
            [&] {
                switch (operation) {
                    case 0:
                        ReadRegisterByte(72, 1);
                        break;
                    case 1:
                        ReadRegisterWord(72, 0);
                        break;
                    case 2:
                        WriteRegisterByte(72, 1, 0);
                        break;
                    default:
                        WriteRegisterWord(72, 2, 0);
                        break;
                }
                nextStatementRan = true;
            },
            3, QStringLiteral("Communications Interrupted - Check USB connections"));
        QVERIFY(!nextStatementRan);

        // An operation called once the program is ending ends the caller again.
        sim->ExpectQuietAfterFatal([] { ReadRegisterByte(72, 1); }, 3);
    }

    void delayComparison_data() {
        QTest::addColumn<QList<double>>("readings");
        QTest::addColumn<int>("consumed");
        // start, then readings; target is start + 0.2 in single precision.
        const double s = 1000.0;
        const double target = double(float(float(s) + 0.2f));
        QTest::newRow("equal keeps waiting")
            << QList<double>{s, s + 0.1, target, target + 0.001} << 4;
        QTest::newRow("first greater returns") << QList<double>{s, target + 0.001, target + 1} << 2;
        QTest::newRow("across midnight")
            << QList<double>{86399.9, 86399.95, 0.01, 0.05, 0.11, 0.2} << 5;
    }

    void delayComparison() {
        QFETCH(QList<double>, readings);
        QFETCH(int, consumed);
        StartBoard("").Clock().Script(readings);
        Delay(200);
        QCOMPARE(sim->Clock().Readings(), consumed);
    }

    void stringToBytes() {
        StartBoard("");  // a fresh board link: an empty path buffer
        const QString fits = QStringLiteral("/") + QString(511, u'a');
        QVERIFY(StringToBytes(fits));
        QCOMPARE(int(PathBufferForTest()[511]), int('a'));
        QCOMPARE(int(PathBufferForTest()[512]), 0);
        QVERIFY(!StringToBytes(fits + u'b'));
        QCOMPARE(int(PathBufferForTest()[512]), 0);  // untouched by the refused path
    }

    void bringUp_data() {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QString>("firmware");  // "" = the real image
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("enableTries");
        QTest::addColumn<QStringList>("probes");  // transfers after the bus enable
        QTest::addColumn<bool>("lm75");

        const QString ok;
        QTest::newRow("first try")
            << QByteArray("") << ok << ok << 1 << QStringList{"222 72 0", "222 73 0"} << true;
        QTest::newRow("20th try") << QByteArray("enable_failures=19") << ok << ok << 20
                                  << QStringList{"222 72 0", "222 73 0"} << true;
        QTest::newRow("all 20 fail")
            << QByteArray("enable_failures=20") << ok
            << "Initial Connection Failed - Check USB connections" << 20 << QStringList{} << false;
        QTest::newRow("firmware missing")
            << QByteArray("") << "missing"
            << "Firmware failed to download - Check USB connections" << 0 << QStringList{} << false;
        QTest::newRow("firmware malformed")
            << QByteArray("") << ":10000000FFFF\n"
            << "Firmware failed to download - Check USB connections" << 0 << QStringList{} << false;
        QTest::newRow("RQ561 absent")
            << QByteArray("rq561=off") << ok << "Initial Connection Failed - Check USB connections"
            << 1 << QStringList{"222 72 0", "222 72 1"} << false;
        QTest::newRow("LM75 absent") << QByteArray("lm75=off") << ok << ok << 1
                                     << QStringList{"222 72 0", "222 73 0", "222 73 1"} << false;
        QTest::newRow("RQ561 just below zero is present")
            << QByteArray("temp=-0.5,lm75=off") << ok << ok << 1
            << QStringList{"222 72 0", "222 72 1", "222 73 0", "222 73 1"} << false;
        QTest::newRow("transfer fails mid bring-up")
            << QByteArray("fail_after=1") << ok
            << "Communications Interrupted - Check USB connections" << 1
            << QStringList{"222 72 0", "222 73 0"} << false;
    }

    void bringUp() {
        QFETCH(QByteArray, settings);
        QFETCH(QString, firmware);
        QFETCH(QString, message);
        QFETCH(int, enableTries);
        QFETCH(QStringList, probes);
        QFETCH(bool, lm75);

        StartBoard(settings);
        if (!firmware.isEmpty()) {
            QTemporaryDir folder;
            SetProgramFolderForTest(folder.path());
            if (firmware != QStringLiteral("missing")) {
                QFile f(folder.filePath(QStringLiteral("RQ561FW.hex")));
                QVERIFY(f.open(QIODevice::WriteOnly));
                f.write(firmware.toLatin1());
            }
            const auto code = RunUntilFatal([] { BoardBringUp(); });
            QCOMPARE(code, std::optional<int16_t>(0));
        } else {
            const auto code = RunUntilFatal([] { BoardBringUp(); });
            QCOMPARE(code.has_value(), !message.isEmpty());
        }
        QCOMPARE(sim->FatalMessages(), message.isEmpty() ? QStringList{} : QStringList{message});
        QCOMPARE(sim->FatalTitles(), message.isEmpty() ? QStringList{} : QStringList{"RQ561"});

        const QStringList lines = sim->Trace().Lines();
        QVERIFY(!lines.isEmpty());
        QVERIFY(lines.first().startsWith(QStringLiteral("LoadFirmWare ")));
        QStringList enables, others;
        for (const QString& l : lines.mid(1)) {
            if (l.startsWith(QStringLiteral("VendorIORequest 221 48 51 0 0 -> ")))
                enables << l;
            else
                others << l.section(u' ', 1, 3);
        }
        QCOMPARE(enables.size(), enableTries);
        QCOMPARE(others, probes);
        if (message.isEmpty()) {
            QCOMPARE(App().DeviceAddress, 72);
            QCOMPARE(App().LM75Present, lm75);
            // Each try is followed by a wait of at least 200 ms on the clock.
            QVERIFY(sim->Clock().Seconds() - 36000.0 >= 0.2 * enableTries);
        }
    }

    void firmwarePathTooLongFailsTheDownload() {
        StartBoard("");
        SetProgramFolderForTest(QStringLiteral("/") + QString(520, u'x'));
        QCOMPARE(RunUntilFatal([] { BoardBringUp(); }), std::optional<int16_t>(0));
        QCOMPARE(sim->FatalMessages(),
                 QStringList{"Firmware failed to download - Check USB connections"});
        QCOMPARE(sim->FatalTitles(), QStringList{"RQ561"});
        QCOMPARE(sim->Trace().Lines(), QStringList());
    }

    // A front end without a window (a command line) installs no presenter: the notice must
    // still reach the user, on standard error.
    void withoutPresenterTheNoticeGoesToStandardError() {
        StartBoard("");
        const QString errPath = sim->Folder() + QStringLiteral("/stderr.txt");
        std::optional<int16_t> code;
        {
            StderrToFile redirect(errPath);
            QVERIFY(redirect.active);
            SetFatalPresenter({});
            code = RunUntilFatal([] { FatalError(ErrInitialConnection); });
        }

        QCOMPARE(code, std::optional<int16_t>(ErrInitialConnection));
        QVERIFY(sim->FatalMessages().isEmpty());
        QFile err(errPath);
        QVERIFY(err.open(QIODevice::ReadOnly));
        QCOMPARE(err.readAll(),
                 QByteArray("RQ561: Initial Connection Failed - Check USB connections\n"));
    }
};

QTEST_MAIN(BoardTests)
#include "board_tests.moc"
