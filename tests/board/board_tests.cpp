// The board link against the simulated board: request layouts, word rounding, the fatal-error
// path, Delay's comparison, and the bring-up scenarios with their exact transfers.
#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdio>
#include <memory>
#include <optional>
#include <utility>

#include "board/osfollow.h"
#include "board/sample.h"
#include "board/usbstuff.h"
#include "common/appstate.h"
#include "common/clock.h"
#include "sensor/sensor.h"
#include "simsession.h"
#include "usbfunctions/usbfunctions.h"

namespace {

// Thrown by a test clock when a wait goes on far longer than it should.
struct WaitRanAway {};

// Sends standard error to a file for its lifetime.
struct StderrToFile {
    // Copy of the original standard error descriptor, kept for the destructor to restore; -1 when
    // dup failed and there is nothing to put back.
    int saved = -1;
    // True only when dup, open and dup2 all succeeded, so standard error really goes to the file;
    // tests check it before relying on the file's content.
    bool active = false;
    explicit StderrToFile(const QString& path) {
        // Flushing first sends anything already buffered to the old destination instead of into
        // the file.
        std::fflush(stderr);
        saved = ::dup(STDERR_FILENO);
        const int fd =
            ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // The file is opened with mode 0600 and truncated, so each redirection starts from an
        // empty file.
        active = saved >= 0 && fd >= 0 && ::dup2(fd, STDERR_FILENO) >= 0;
        // After dup2 standard error holds its own reference to the file, so the descriptor from
        // open is no longer needed and closing it leaves the redirection in place.
        if (fd >= 0) ::close(fd);
    }
    ~StderrToFile() {
        // Flushed before restoring, so everything written during the object's lifetime lands in
        // the file and not on the restored stream.
        std::fflush(stderr);
        // Only a descriptor that was actually saved is restored and closed; if dup failed the
        // stream is left as it is.
        if (saved >= 0) {
            ::dup2(saved, STDERR_FILENO);
            ::close(saved);
        }
    }
};

}  // namespace

// Each private slot is one Qt Test case; cleanup runs after each, so every case works on a session
// it built itself.
class BoardTests : public QObject {
    Q_OBJECT

private:
    // The running test's session, which owns the simulated board that the free board functions
    // talk to.
    std::unique_ptr<SimSession> sim;

    // A fresh session with the given simulated-board settings.
    SimSession& StartBoard(const QByteArray& simSettings) {
        // The old session goes first, so two sessions never exist at once while the new one is
        // built.
        sim.reset();
        sim = std::make_unique<SimSession>(simSettings);
        return *sim;
    }

    // Firmware and bus, without the probes.
    void BoardUp() {
        // DownloadFirmware returns 0 when the image loaded.
        QCOMPARE(DownloadFirmware(), int16_t(0));
        uint8_t b = 0;
        // Request 221 with 48 and 51 is the bus enable, the same request bringUp counts as one
        // enable try.
        QCOMPARE(VendorIORequest(221, 48, 51, 0, 0, &b), int16_t(0));
    }

    // Requests that crossed the bus in this session; the first is BoardUp's bus enable, which the
    // tests skip with mid(1) or at(1).
    QStringList TransferLines() { return sim->Trace().Requests(); }

private slots:
    // Qt Test calls this after every test function; dropping the session keeps one case's board
    // state out of the next.
    void cleanup() { sim.reset(); }

    void writeLayouts() {
        StartBoard("");
        BoardUp();
        WriteRegisterByte(72, 1, 300);  // data above 255 goes out as 255
        WriteRegisterByte(72, 4, 0);
        WriteRegisterWord(73, 3, -2560);
        WriteRegisterWord(72, 2, 127 * 256);
        const QStringList lines = TransferLines();
        // A byte write is request 222 with the address and data * 256 + register, e.g. 255 * 256 +
        // 1 = 65281 for 300 clamped to 255 at register 1; a word write is request 223 with address
        // + register * 256 (73 + 3 * 256 = 841) and the word itself, negative values unchanged.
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
        // The code is the word divided by 16 with halves going to the even code: 6400 / 16 = 400,
        // 24 / 16 = 1.5 gives 2, 8 / 16 = 0.5 gives 0, 65528 / 16 = 4095.5 gives 4096; highByte is
        // the word's upper byte, which a byte read of the same register returns.
        QTest::newRow("0x1900") << QByteArray("6400") << 400 << 0x19;
        QTest::newRow("raw 8 rounds to even 0") << QByteArray("8") << 0 << 0;
        QTest::newRow("raw 24 rounds to even 2") << QByteArray("24") << 2 << 0;
        QTest::newRow("raw 25 rounds down") << QByteArray("25") << 2 << 0;
        QTest::newRow("raw 65528 rounds to even 4096") << QByteArray("65528") << 4096 << 0xFF;
        QTest::newRow("raw 65534 gives 4096") << QByteArray("65534") << 4096 << 0xFF;
        QTest::newRow("0x1910") << QByteArray("0x1910") << 401 << 0x19;
    }

    void readRounding() {
        QFETCH(QByteArray, word);
        QFETCH(int, code);
        QFETCH(int, highByte);
        // The simulated board answers register 0 with this word.
        StartBoard("temp_word=" + word);
        BoardUp();
        QCOMPARE(ReadRegisterWord(72, 0), code);
        QCOMPARE(int(ReadRegisterByte(72, 0)), highByte);
        // The word read is request 223 with address, register, then 1 and 2; the arrow and the
        // result after the sixth field are cut off.
        QCOMPARE(TransferLines().at(1).section(u' ', 0, 5),
                 QStringLiteral("VendorIORequest 223 72 0 1 2"));
    }

    // A sample is the three word reads in pointer order, each word as it crossed the bus.
    void sampleReadsThreeWords() {
        // Setpoints given in whole degrees appear as degrees * 256 in their words, as the thyst
        // and tos checks below show.
        StartBoard("temp_word=0x1918,thyst=20,tos=25");
        BoardUp();
        QList<int> order;
        // The 5 becomes the reading's timeUs; the callback sees each register as it is read, so
        // order records the read order.
        const Reading r = ReadSample(72, 5, [&order](int32_t reg, uint16_t) { order << reg; });
        QCOMPARE(order, (QList<int>{RegTemperature, RegTHYST, RegTOS}));
        QCOMPARE(r.temperature, uint16_t(0x1918));
        QCOMPARE(r.thyst, uint16_t(20 * 256));
        QCOMPARE(r.tos, uint16_t(25 * 256));
        QCOMPARE(r.timeUs, int64_t(5));
        QStringList calls;
        // Registers 0, 2 and 3 are the temperature, THYST and TOS reads, in the order the callback
        // reported.
        for (const QString& line : TransferLines().mid(1)) calls << line.section(u' ', 0, 5);
        QCOMPARE(calls, (QStringList{"VendorIORequest 223 72 0 1 2", "VendorIORequest 223 72 2 1 2",
                                     "VendorIORequest 223 72 3 1 2"}));
    }

    // The prediction of each address follows that address's own transfers: a configuration byte
    // read or written is the one in effect; another kind starts afresh with it.
    void predictionFollowsTransfers() {
        StartBoard("temp=30,tos=25,thyst=20,config=0x18");
        BoardUp();
        // Nothing has been read from or written to the configuration register yet, so the
        // prediction is 0 although the board holds 0x18.
        QCOMPARE(PredictedOsConfig(72), uint8_t(0));
        QCOMPARE(ReadRegisterByte(72, RegConfig), int16_t(0x18));
        // Reading the register adopts its value for address 72 only; address 73 still predicts 0.
        QCOMPARE(PredictedOsConfig(72), uint8_t(0x18));
        QCOMPARE(PredictedOsConfig(73), uint8_t(0));
        WriteRegisterByte(72, RegConfig, 0x02);  // interrupt mode, a queue of 1
        QCOMPARE(PredictedOsConfig(72), uint8_t(0x02));
        // No sample has been predicted yet, so there is no OS state to report.
        QVERIFY(!PredictedOsAtReading(72));

        // Settled above TOS: the trip raised the interrupt; the sample's reads release it.
        QVERIFY(PredictOsAtSample(72, SensorKind::RQ561, ReadSample(72, 1'000'000)));
        // The prediction is kept per address and is what PredictedOsAtReading reports afterwards.
        QCOMPARE(PredictedOsAtReading(72), std::optional<bool>(true));
        QVERIFY(!PredictOsAtSample(72, SensorKind::RQ561, ReadSample(72, 1'200'000)));
        // Taken for an LM75 now: nothing known of its state, so it trips afresh.
        QVERIFY(PredictOsAtSample(72, SensorKind::LM75, ReadSample(72, 1'400'000)));
        // Changing the sensor kind keeps the configuration byte already in effect.
        QCOMPARE(PredictedOsConfig(72), uint8_t(0x02));
        QVERIFY(!PredictedOsAtReading(73));

        // Clears every address's configuration byte and OS state, as in a fresh session.
        ForgetOsPredictions();
        QVERIFY(!PredictedOsAtReading(72));
        QCOMPARE(PredictedOsConfig(72), uint8_t(0));
    }

    // All ones from a temperature or setpoint register is a sensor that no longer answers;
    // the probes' byte reads keep their own rule.
    void allOnesWordEndsTheProgram() {
        StartBoard("temp_word=0xffff");
        BoardUp();
        // A byte read of all ones is accepted and returns 0xFF; only the word read below ends the
        // program.
        QCOMPARE(int(ReadRegisterByte(72, 0)), 0xFF);
        bool nextStatementRan = false;
        // RunUntilFatal runs the function until a fatal error ends it and returns that error's
        // code, or no value when the function returns normally; the flag shows control never came
        // back to the next statement.
        const auto code = RunUntilFatal([&] {
            ReadRegisterWord(72, 0);
            nextStatementRan = true;
        });
        QCOMPARE(code, std::optional<int16_t>(ErrCommunications));
        QVERIFY(!nextStatementRan);
        // The session records the text each fatal notice presented.
        QCOMPARE(sim->FatalMessages(),
                 QStringList{"Communications Interrupted - Check USB connections"});
    }

    void failedTransferEndsTheCaller_data() {
        QTest::addColumn<int>("operation");
        // One row per operation: byte read, word read, byte write, word write.
        for (int op = 0; op < 4; ++op) QTest::newRow(qPrintable(QString::number(op))) << op;
    }

    void failedTransferEndsTheCaller() {
        QFETCH(int, operation);
        StartBoard("fail_after=1");
        BoardUp();
        ReadRegisterByte(72, 0);  // the board's last good transfer
        bool nextStatementRan = false;
        // ExpectFatal runs the function and checks that it ends fatally, with the given number and
        // message.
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
        // A failed transfer of any of the four kinds ends the caller inside the board function.
        QVERIFY(!nextStatementRan);

        // An operation called once the program is ending ends the caller again.
        sim->ExpectQuietAfterFatal([] { ReadRegisterByte(72, 1); }, 3);
    }

    void delayComparison_data() {
        QTest::addColumn<QList<double>>("readings");
        QTest::addColumn<bool>("monotonic");  // else the readings are a test's time of day
        QTest::addColumn<int>("consumed");
        // start, then readings; the wait ends at the first reading past start + 0.2 s.
        const double s = 5.0;
        // Reads s + 0.1 and s + 0.2 do not end the wait, s + 0.2001 does: four reads counting the
        // start.
        QTest::newRow("equal keeps waiting")
            << QList<double>{s, s + 0.1, s + 0.2, s + 0.2001} << true << 4;
        QTest::newRow("first greater returns") << QList<double>{s, s + 0.2001, s + 1} << true << 2;
        // Tests that drive only the time of day still see their waits end, midnight included.
        QTest::newRow("test time of day across midnight")
            << QList<double>{86399.9, 86399.95, 0.01, 0.05, 0.11, 0.2} << false << 5;
    }

    void delayComparison() {
        QFETCH(QList<double>, readings);
        QFETCH(bool, monotonic);
        QFETCH(int, consumed);
        int next = 0;
        auto reading = [&] {
            // Reads past the last entry keep returning it while next still counts every call, so
            // consumed is the number of clock reads the wait made.
            const double r = readings.at(std::min<int>(next, readings.size() - 1));
            ++next;
            return r;
        };
        int rests = 0;
        auto rest = [&] {
            // More than 1000 rests means the wait is not ending; throwing gets the test out of the
            // loop.
            if (++rests > 1000) throw WaitRanAway{};
        };
        if (monotonic) {
            // Time of day is held at 0 and the third function is the monotonic clock, so only the
            // readings can end the wait.
            SetClockForTest([] { return 0.0f; }, rest, reading);
        } else {
            // With no monotonic clock the time of day is the only source: from a start of 86399.9,
            // the read 0.01 is about 0.11 s later, 0.05 about 0.15 and 0.11 about 0.21, past 0.2,
            // so the fifth read ends the wait.
            SetClockForTest([&] { return float(reading()); }, rest);
        }
        try {
            Delay(200);
        } catch (const WaitRanAway&) {
            QFAIL("the wait did not end");
        }
        QCOMPARE(next, consumed);
    }

    // The time of day jumps right after the wait starts; the wait still lasts its 200 ms.
    void delayIgnoresTimeOfDaySteps_data() {
        QTest::addColumn<double>("step");
        QTest::newRow("none") << 0.0;
        QTest::newRow("daylight saving back") << -3600.0;
        QTest::newRow("clock set forward") << 3600.0;
        QTest::newRow("small correction back") << -0.5;
    }

    void delayIgnoresTimeOfDaySteps() {
        QFETCH(double, step);
        // Both clocks advance 1/64 s per rest; 200 ms are over after 13 rests (203 ms).
        int rests = 0;
        bool stepped = false;
        SetClockForTest(
            [&] {
                // The first call, the wait's start, sees the clock before the jump; every later
                // call carries the step, so a wait going by the time of day would end early or run
                // long.
                const double tod = 36000.0 + (stepped ? step : 0.0) + rests / 64.0;
                stepped = true;
                return float(tod);
            },
            [&] {
                if (++rests > 1000) throw WaitRanAway{};
            },
            [&] { return 100.0 + rests / 64.0; });
        try {
            Delay(200);
        } catch (const WaitRanAway&) {
            QFAIL("the wait did not end");
        }
        // Twelve rests are only 187.5 ms on the monotonic clock, so 13 for every step shows that
        // clock alone decided.
        QCOMPARE(rests, 13);
    }

    void stringToBytes() {
        StartBoard("");  // a fresh board link: an empty path buffer
        const QByteArray fits = "/x\xe9y/" + QByteArray(507, 'a');  // any bytes but 0
        // Five bytes of prefix and 507 of 'a' make 512, the longest path accepted.
        QVERIFY(StringToBytes(fits));
        // Bytes are copied as they are, so 0xe9 arrives unchanged rather than re-encoded.
        QCOMPARE(int(PathBufferForTest()[2]), 0xe9);
        QCOMPARE(int(PathBufferForTest()[511]), int('a'));
        // A zero follows the last byte, at index 512.
        QCOMPARE(int(PathBufferForTest()[512]), 0);
        // 513 bytes are refused.
        QVERIFY(!StringToBytes(fits + 'b'));
        // An embedded zero byte is refused even though the path is short.
        QVERIFY(!StringToBytes(QByteArray("/a\0b", 4)));
        QCOMPARE(int(PathBufferForTest()[512]), 0);  // untouched by the refused paths
        QCOMPARE(int(PathBufferForTest()[1]), int('x'));
    }

    void bringUp_data() {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QString>("firmware");  // "" = the real image
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("enableTries");
        QTest::addColumn<QStringList>("probes");  // transfers after the bus enable
        QTest::addColumn<bool>("lm75");
        QTest::addColumn<QString>("detail");  // what the reason below the message begins with

        // A null string: an empty message means bring-up succeeds, an empty detail means no reason
        // is shown.
        const QString ok;
        QTest::newRow("first try")
            << QByteArray("") << ok << ok << 1 << QStringList{"222 72 0", "222 73 0"} << true << ok;
        QTest::newRow("20th try") << QByteArray("enable_failures=19") << ok << ok << 20
                                  << QStringList{"222 72 0", "222 73 0"} << true << ok;
        QTest::newRow("all 20 fail")
            << QByteArray("enable_failures=20") << ok
            << "Initial Connection Failed - Check USB connections" << 20 << QStringList{} << false
            << QStringLiteral("The board did not enable its bus in 20 tries.");
        // Rows with their own firmware set a folder holding a file of this content, or none for
        // "missing"; none of them reaches an enable try.
        QTest::newRow("firmware missing")
            << QByteArray("") << "missing"
            << "Firmware failed to download - Check USB connections" << 0 << QStringList{} << false
            << QStringLiteral("RQ561 board: firmware '");
        QTest::newRow("firmware malformed")
            << QByteArray("") << ":10000000FFFF\n"
            << "Firmware failed to download - Check USB connections" << 0 << QStringList{} << false
            << QStringLiteral("RQ561 board: firmware '");
        // When an address is absent it gets a second probe with 1 after its first with 0.
        QTest::newRow("RQ561 absent")
            << QByteArray("rq561=off") << ok << "Initial Connection Failed - Check USB connections"
            << 1 << QStringList{"222 72 0", "222 72 1"} << false
            << QStringLiteral("No RQ561 answered at bus address 0x48 (72).");
        QTest::newRow("LM75 absent")
            << QByteArray("lm75=off") << ok << ok << 1
            << QStringList{"222 72 0", "222 73 0", "222 73 1"} << false << ok;
        // At -0.5 degrees the RQ561 also gets the second probe seen in the absent row, but is
        // still taken as present.
        QTest::newRow("RQ561 just below zero is present")
            << QByteArray("temp=-0.5,lm75=off") << ok << ok << 1
            << QStringList{"222 72 0", "222 72 1", "222 73 0", "222 73 1"} << false << ok;
        // The failed transfer ends bring-up after both first probes, with the communications
        // message rather than the connection one.
        QTest::newRow("transfer fails mid bring-up")
            << QByteArray("fail_after=1") << ok
            << "Communications Interrupted - Check USB connections" << 1
            << QStringList{"222 72 0", "222 73 0"} << false << ok;
    }

    void bringUp() {
        QFETCH(QByteArray, settings);
        QFETCH(QString, firmware);
        QFETCH(QString, message);
        QFETCH(int, enableTries);
        QFETCH(QStringList, probes);
        QFETCH(bool, lm75);
        QFETCH(QString, detail);

        StartBoard(settings);
        // A temporary program folder holds the firmware file, or none; it is deleted when the
        // block ends, after bring-up has run.
        if (!firmware.isEmpty()) {
            QTemporaryDir folder;
            SetProgramFolderForTest(folder.path());
            if (firmware != QStringLiteral("missing")) {
                QFile f(folder.filePath(QStringLiteral("RQ561FW.hex")));
                QVERIFY(f.open(QIODevice::WriteOnly));
                f.write(firmware.toLatin1());
            }
            const auto code = RunUntilFatal([] { BoardBringUp(); });
            // These rows expect a fatal end, reported here as 0.
            QCOMPARE(code, std::optional<int16_t>(0));
        } else {
            const auto code = RunUntilFatal([] { BoardBringUp(); });
            // With the real image a fatal end happens exactly when a message is expected.
            QCOMPARE(code.has_value(), !message.isEmpty());
        }
        QCOMPARE(sim->FatalMessages(), message.isEmpty() ? QStringList{} : QStringList{message});
        QCOMPARE(sim->FatalTitles(), message.isEmpty() ? QStringList{} : QStringList{"RQ561"});
        if (!message.isEmpty()) {
            const QString shown = sim->FatalDetails().value(0);
            // startsWith is true for an empty detail, so the second test makes an expected empty
            // detail mean no detail was shown at all.
            QVERIFY2(shown.startsWith(detail) && detail.isEmpty() == shown.isEmpty(),
                     qPrintable(shown));
        }

        const QStringList lines = sim->Trace().Lines();
        QVERIFY(!lines.isEmpty());
        // The first trace line is the firmware load, even in the rows where it fails.
        QVERIFY(lines.first().startsWith(QStringLiteral("LoadFirmWare ")));
        QStringList enables, others;
        for (const QString& l : lines.mid(1)) {
            // Bus enables are matched on their full fields; every other line is cut to its request
            // and next two fields for comparison with probes.
            if (l.startsWith(QStringLiteral("VendorIORequest 221 48 51 0 0 -> ")))
                enables << l;
            else
                others << l.section(u' ', 1, 3);
        }
        QCOMPARE(enables.size(), enableTries);
        QCOMPARE(others, probes);
        if (message.isEmpty()) {
            // On success the program uses the RQ561 at 72 and records whether an LM75 answered.
            QCOMPARE(App().DeviceAddress, 72);
            QCOMPARE(App().LM75Present, lm75);
            // Each try is followed by a wait of at least 200 ms on the clock.
            QVERIFY(sim->Clock().Seconds() - 36000.0 >= 0.2 * enableTries);
        }
    }

    void firmwarePathTooLongFailsTheDownload() {
        StartBoard("");
        // The path to the image is over 520 characters, beyond the 512 bytes the path buffer
        // holds.
        SetProgramFolderForTest(QStringLiteral("/") + QString(520, u'x'));
        QCOMPARE(RunUntilFatal([] { BoardBringUp(); }), std::optional<int16_t>(0));
        QCOMPARE(sim->FatalMessages(),
                 QStringList{"Firmware failed to download - Check USB connections"});
        QCOMPARE(sim->FatalTitles(), QStringList{"RQ561"});
        QVERIFY2(
            sim->FatalDetails().value(0).startsWith(QStringLiteral("RQ561: the firmware path")),
            qPrintable(sim->FatalDetails().value(0)));
        // The refused path never reaches the board: not even a firmware load is traced.
        QCOMPARE(sim->Trace().Lines(), QStringList());
    }

    // An installed program finds its image in the data folder beside its own; the one next to
    // the program still comes first, and the trace names the file actually loaded.
    void firmwareFolder_data() {
        QTest::addColumn<bool>("beside");
        QTest::addColumn<bool>("installed");
        QTest::addColumn<QString>("loaded");  // relative to the temporary root; "" = none

        QTest::newRow("beside only") << true << false << "usr/bin/RQ561FW.hex";
        QTest::newRow("installed only") << false << true << "usr/share/rq561/RQ561FW.hex";
        QTest::newRow("both: beside wins") << true << true << "usr/bin/RQ561FW.hex";
        QTest::newRow("neither") << false << false << "";
    }

    void firmwareFolder() {
        QFETCH(bool, beside);
        QFETCH(bool, installed);
        QFETCH(QString, loaded);

        QTemporaryDir root;
        const QDir dir(root.path());
        QVERIFY(dir.mkpath(QStringLiteral("usr/bin")) &&
                dir.mkpath(QStringLiteral("usr/share/rq561")));
        // The image from the build is the one copied into each folder wanted.
        QFile image(QDir(BuildFirmwareFolder()).filePath(QStringLiteral("RQ561FW.hex")));
        QVERIFY(image.open(QIODevice::ReadOnly));
        const QByteArray bytes = image.readAll();
        for (const auto& [wanted, where] :
             {std::pair{beside, "usr/bin"}, {installed, "usr/share/rq561"}}) {
            if (!wanted) continue;
            QFile f(dir.filePath(QString::fromLatin1(where) + QStringLiteral("/RQ561FW.hex")));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }

        StartBoard("");
        // The program folder is usr/bin, so usr/share/rq561 is the data folder beside it.
        SetProgramFolderForTest(dir.filePath(QStringLiteral("usr/bin")));
        // A failed download by itself does not end the program; DownloadFirmware returns either
        // way.
        const auto code = RunUntilFatal([] { DownloadFirmware(); });
        QVERIFY(!code.has_value());
        const QString first = sim->Trace().Lines().value(0);
        if (loaded.isEmpty()) {
            // With no image anywhere the trace shows the attempt at the path beside the program,
            // returning -1.
            QCOMPARE(first, QStringLiteral("LoadFirmWare %1 -> -1")
                                .arg(dir.filePath(QStringLiteral("usr/bin/RQ561FW.hex"))));
        } else {
            QCOMPARE(first, QStringLiteral("LoadFirmWare %1 -> 0").arg(dir.filePath(loaded)));
            // The path loaded is recorded in the application state.
            QCOMPARE(App().FirmwarePath, dir.filePath(loaded));
        }
    }

    // The library's reason reaches the notice exactly as it went to standard error, which still
    // gets it.
    void failureNoticeCarriesTheLibrarysReason_data() {
        QTest::addColumn<QByteArray>("board");
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QString>("detail");
        QTest::newRow("adapter missing")
            << QByteArray("i2c:/dev/i2c-rq561-none") << QByteArray()
            << "RQ561 board: cannot open /dev/i2c-rq561-none: No such file or directory (is "
               "i2c-dev loaded? modprobe i2c-dev)";
        QTest::newRow("bad simulated-board setting")
            << QByteArray("sim") << QByteArray("temp=hot") << "RQ561_SIM: ";
        QTest::newRow("unknown transport")
            << QByteArray("usb2") << QByteArray()
            << "RQ561_BOARD: unknown transport 'usb2' (use sim, usb or i2c:/dev/i2c-N)";
    }

    void failureNoticeCarriesTheLibrarysReason() {
        QFETCH(QByteArray, board);
        QFETCH(QByteArray, settings);
        QFETCH(QString, detail);
        // Options choose the transport as well as the simulated settings, where StartBoard passes
        // settings only.
        SimSession::Options options;
        options.board = board;
        options.sim = settings;
        sim.reset();
        sim = std::make_unique<SimSession>(options);
        const QString errPath = sim->Folder() + QStringLiteral("/bringup-stderr.txt");
        std::optional<int16_t> code;
        {
            StderrToFile redirect(errPath);
            QVERIFY(redirect.active);
            code = RunUntilFatal([] { BoardBringUp(); });
        }
        QCOMPARE(code, std::optional<int16_t>(ErrFirmware));
        QCOMPARE(sim->FatalMessages(),
                 QStringList{"Firmware failed to download - Check USB connections"});
        const QString shown = sim->FatalDetails().value(0);
        QVERIFY2(shown.startsWith(detail), qPrintable(shown));
        QFile err(errPath);
        QVERIFY(err.open(QIODevice::ReadOnly));
        // Standard error got the detail text followed by one newline.
        QCOMPARE(QString::fromLocal8Bit(err.readAll()), shown + u'\n');

        // The next call that says nothing clears it, so no reason outlives its failure.
        uint8_t b = 0;
        // A request that leaves no diagnostic of its own.
        VendorIORequest(222, 72, 0, 1, 1, &b);
        QCOMPARE(QByteArray(LastDiagnostic()), QByteArray());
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
            // An empty presenter replaces the session's, so FatalError has nowhere to show its
            // notice but standard error.
            SetFatalPresenter({});
            code = RunUntilFatal([] { FatalError(ErrInitialConnection); });
        }

        QCOMPARE(code, std::optional<int16_t>(ErrInitialConnection));
        // The session records nothing, as its presenter was replaced.
        QVERIFY(sim->FatalMessages().isEmpty());
        QFile err(errPath);
        QVERIFY(err.open(QIODevice::ReadOnly));
        // The notice is the message after an "RQ561: " prefix, ended by a newline.
        QCOMPARE(err.readAll(),
                 QByteArray("RQ561: Initial Connection Failed - Check USB connections\n"));
    }
};

// Generates main, which builds the application object and runs every private slot of BoardTests.
QTEST_MAIN(BoardTests)
#include "board_tests.moc"
