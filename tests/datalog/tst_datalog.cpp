/*
 * Qt Test cases for the data logger. Each case drives the window's Log Data button and LogSample()
 * on a fresh session made in init() and dropped in cleanup(). The cases check the classic log byte
 * for byte, reruns, stopping, interval parsing, and refusals of missing, unwritable, non-regular
 * or flock-held files. They also check failures that stop logging with exactly one box, and the
 * CSV format including extra charted sensors. Every logger box is recorded through the session's
 * hook. The hook also snapshots Logging and the button caption, and can run duringMessage_ to act
 * like a timer tick while the box is open.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <ctime>
#include <memory>
#include <optional>

#include "board/osfollow.h"
#include "board/usbstuff.h"
#include "chart/logviewer.h"
#include "chart/stripchart.h"
#include "chartcore/chartstore.h"
#include "common/appstate.h"
#include "datalog/datalog.h"
#include "datalog/logmessages.h"
#include "fifounblock.h"
#include "form/frmmain.h"
#include "logcheck.h"
#include "logformat/classiclog.h"
#include "logformat/logreader.h"
#include "modalbox.h"
#include "sensor/reading.h"
#include "sensor/sensorkind.h"
#include "simsession.h"
#include "widgets/combolist.h"

namespace {

// The literal is broken after each hex escape so the following C is not read as part of the
// escape. The block starts and ends with CRLF, and every start writes it again.
const QByteArray kHeader = QByteArrayLiteral(
    "\r\nRQ561 Log File,\r\n\r\nTime,Temp \xB0"
    "C,THYST \xB0"
    "C,TOS \xB0"
    "C\r\n");

// What the window looked like when a logger's box opened.
struct Shown {
    // App().Logging and the button caption at the moment the box opened, captured by the hook set
    // in init().
    bool logging;
    QString caption;
};

}  // namespace

// Each slot runs between init() and cleanup(), so every case starts with logging off, a 250 ms
// interval and the dialog answering logPath_.
class DataLogTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void workedExampleByteForByte();
    void twoRunsAppendTwoHeaderBlocks();
    void stopWritesNothingAndStepsDoNothing();
    void deletedFileIsRecreatedWithoutHeader();
    void interval_data();
    void interval();
    void dialogWithoutAFileChangesNothing_data();
    void dialogWithoutAFileChangesNothing();
    void headerThatCannotBeWritten_data();
    void headerThatCannotBeWritten();
    void logStepThatCannotWriteStopsOnce_data();
    void logStepThatCannotWriteStopsOnce();
    void diskFullMidLineLeavesNoPartialLine();
    void messageBoxShowsFileNameAsText();
    void notARegularFileIsRefusedAtOnce_data();
    void notARegularFileIsRefusedAtOnce();
    void logFileReplacedByFifoStopsWithoutBlocking();
    void secondProgramCannotLogToTheSameFile();
    void csvFormatByteForByte();
    void csvNamesTheChosenDevice();
    void chartSensorRows_data();
    void chartSensorRows();

private:
    void Start(const QString& fileName);
    void SetReadings(float temperature, float thyst, float tos);
    QString Caption() const { return session_->Form().cmdLogData->text(); }
    const QStringList& Messages() const { return session_->LogMessages(); }
    qsizetype DialogShown() const { return session_->LogDialogCalls().size(); }

    // No board: the logger's handlers and the window's controls, with the session answering
    // the log dialog and recording the logger's boxes.
    std::unique_ptr<SimSession> session_;
    QString dir_;
    QString logPath_;
    QList<Shown> shown_;
    // Run inside the message box, as a timer tick would be.
    std::function<void()> duringMessage_;
};

// Both the stored interval and the text box are set to 250, so samples without another setting
// step by .25 s.
void DataLogTest::init() {
    SimSession::Options options;
    options.trace = false;
    session_ = std::make_unique<SimSession>(options);
    App().LogIntervalMs = 250;
    dir_ = session_->Folder();
    logPath_ = dir_ + QStringLiteral("/log.csv");
    session_->Form().txtLogInterval->setText(QStringLiteral("250"));
    // The default answer is used by cases that click the button without Start(), such as
    // interval().
    session_->AnswerLogDialog(logPath_);

    shown_.clear();
    duringMessage_ = nullptr;
    session_->OnLogMessage([this](const QString&) {
        shown_.append({App().Logging, Caption()});
        if (duringMessage_) duringMessage_();
    });
}

void DataLogTest::cleanup() { session_.reset(); }

// A failing check here returns only from Start(); the case is already marked failed, so its later
// checks do not count.
void DataLogTest::Start(const QString& fileName) {
    QVERIFY(!App().Logging);
    session_->AnswerLogDialog(fileName);
    cmdLogData_Click();
    QVERIFY(Messages().isEmpty());
    QVERIFY(App().Logging);
    QCOMPARE(Caption(), QStringLiteral("Stop Logging..."));
}

void DataLogTest::SetReadings(float temperature, float thyst, float tos) {
    App().Temperature = temperature;
    App().THYSTValue = thyst;
    App().TOSValue = tos;
}

void DataLogTest::workedExampleByteForByte() {
    Start(logPath_);
    QCOMPARE(DialogShown(), 1);
    QCOMPARE(session_->LogDialogCalls()[0].filter, QStringLiteral("Log Files (*.csv)|*.csv"));
    QCOMPARE(session_->LogDialogCalls()[0].initialFolder, QCoreApplication::applicationDirPath());
    QCOMPARE(App().LogFileName, logPath_);
    QCOMPARE(App().SampleCount, QStringLiteral("0"));
    QCOMPARE(App().LogIntervalMs, int16_t(250));
    QCOMPARE(ReadFileBytes(logPath_), kHeader);

    for (const float t : {24.9375f, 25.0f, 25.0625f, -0.5f}) {
        SetReadings(t, 75.0f, 80.0f);
        LogSample();
    }
    QCOMPARE(App().SampleCount, QStringLiteral("4"));

    const QByteArray expected = kHeader +
                                "0, 24.938, 75, 80,\r\n"
                                ".25, 25, 75, 80,\r\n"
                                ".5, 25.062, 75, 80,\r\n"
                                ".75,-.5, 75, 80,\r\n";
    const QByteArray file = ReadFileBytes(logPath_);
    QCOMPARE(file, expected);
    // The first data line is compared again as raw bytes, so any change in encoding or line ending
    // shows up here.
    QCOMPARE(file.mid(kHeader.size(), 20),
             QByteArray::fromHex("302C2032342E3933382C2037352C2038302C0D0A"));
}

// The second start appends a second header block, and elapsed time restarts at 0. With the
// interval now 1000 ms, the second line of that run reads "1".
void DataLogTest::twoRunsAppendTwoHeaderBlocks() {
    SetReadings(25.0f, 75.0f, 80.0f);
    Start(logPath_);
    LogSample();
    LogSample();
    cmdLogData_Click();
    QCOMPARE(Caption(), QStringLiteral("Log Data"));
    QVERIFY(!App().Logging);

    session_->Form().txtLogInterval->setText(QStringLiteral("1000"));
    Start(logPath_);
    LogSample();
    LogSample();

    const QByteArray expected = kHeader + "0, 25, 75, 80,\r\n.25, 25, 75, 80,\r\n" + kHeader +
                                "0, 25, 75, 80,\r\n1, 25, 75, 80,\r\n";
    QCOMPARE(ReadFileBytes(logPath_), expected);
}

void DataLogTest::stopWritesNothingAndStepsDoNothing() {
    // A step while not logging must not create the file.
    LogSample();
    QVERIFY(!QFile::exists(logPath_));

    SetReadings(25.0f, 75.0f, 80.0f);
    Start(logPath_);
    LogSample();
    const QByteArray before = ReadFileBytes(logPath_);
    cmdLogData_Click();
    QVERIFY(!App().Logging);
    QCOMPARE(Caption(), QStringLiteral("Log Data"));
    LogSample();
    LogSample();
    QCOMPARE(ReadFileBytes(logPath_), before);
    QCOMPARE(App().SampleCount, QStringLiteral("1"));
    QCOMPARE(DialogShown(), 1);
    QVERIFY(Messages().isEmpty());
}

// A step after the file is deleted writes to a new file without a header, and the time column
// carries on from .25 rather than restarting.
void DataLogTest::deletedFileIsRecreatedWithoutHeader() {
    SetReadings(25.0f, 75.0f, 80.0f);
    Start(logPath_);
    LogSample();
    QVERIFY(QFile::remove(logPath_));
    LogSample();
    LogSample();
    QCOMPARE(ReadFileBytes(logPath_), QByteArray(".25, 25, 75, 80,\r\n.5, 25, 75, 80,\r\n"));
    QVERIFY(App().Logging);
    QVERIFY(Messages().isEmpty());
}

// "12.5" rounds to 12, with ties going to even. "9" is below the 10 ms floor and "40000" is above
// 32767, so both are rejected, as is text with no number.
void DataLogTest::interval_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expectedMs");  // 0: rejected

    // How the text is read is the log format's table; here, what the button does with each
    // outcome.
    QTest::newRow("plain") << "250" << 250;
    QTest::newRow("tie down to even") << "12.5" << 12;
    QTest::newRow("below the timer's tick") << "9" << 0;
    QTest::newRow("no number") << "fast" << 0;
    QTest::newRow("too large") << "40000" << 0;
}

void DataLogTest::interval() {
    QFETCH(QString, text);
    QFETCH(int, expectedMs);
    session_->Form().txtLogInterval->setText(text);
    cmdLogData_Click();

    if (expectedMs != 0) {
        QVERIFY(Messages().isEmpty());
        QVERIFY(App().Logging);
        QCOMPARE(App().LogIntervalMs, int16_t(expectedMs));
        QCOMPARE(Caption(), QStringLiteral("Stop Logging..."));
        QCOMPARE(ReadFileBytes(logPath_), kHeader);
        return;
    }
    // A rejected interval shows one box giving the range, opens no dialog and leaves every stored
    // value as it was.
    QCOMPARE(Messages().size(), 1);
    QCOMPARE(session_->LogTitles()[0], QStringLiteral("RQ561"));
    QVERIFY2(Messages()[0].contains(QStringLiteral("from 10 to 32767")), qPrintable(Messages()[0]));
    QCOMPARE(DialogShown(), 0);
    QVERIFY(!QFile::exists(logPath_));
    QVERIFY(!App().Logging);
    QCOMPARE(Caption(), QStringLiteral("Log Data"));
    QCOMPARE(App().LogIntervalMs, int16_t(250));
    QVERIFY(App().LogFileName.isEmpty());
    QVERIFY(App().SampleCount.isEmpty());
}

// Cancelling and returning an empty name are handled alike. The earlier name and count survive,
// the 100 typed in the box is not stored, and no file appears in the folder.
void DataLogTest::dialogWithoutAFileChangesNothing_data() {
    QTest::addColumn<bool>("accepts");
    QTest::addColumn<QString>("answer");
    QTest::newRow("cancelled") << false << QString();
    QTest::newRow("empty name") << true << QString();
}

void DataLogTest::dialogWithoutAFileChangesNothing() {
    QFETCH(bool, accepts);
    QFETCH(QString, answer);
    App().LogFileName = QStringLiteral("earlier.csv");
    App().SampleCount = QStringLiteral("17");
    session_->AnswerLogDialog(accepts ? std::optional<QString>(answer) : std::nullopt);
    session_->Form().txtLogInterval->setText(QStringLiteral("100"));

    cmdLogData_Click();
    QCOMPARE(DialogShown(), 1);
    QVERIFY(!App().Logging);
    QCOMPARE(Caption(), QStringLiteral("Log Data"));
    QCOMPARE(App().LogFileName, QStringLiteral("earlier.csv"));
    QCOMPARE(App().SampleCount, QStringLiteral("17"));
    QCOMPARE(App().LogIntervalMs, int16_t(250));
    QVERIFY(Messages().isEmpty());
    QVERIFY(QDir(dir_).isEmpty());
}

void DataLogTest::headerThatCannotBeWritten_data() {
    QTest::addColumn<QString>("fileName");  // relative to the temporary folder, or absolute
    QTest::newRow("missing folder") << "gone/log.csv";
    QTest::newRow("a directory") << "adir";
    QTest::newRow("a device") << "/dev/full";
}

void DataLogTest::headerThatCannotBeWritten() {
    QFETCH(QString, fileName);
    // The directory is made for every row, but only the "adir" row uses it. QDir::filePath returns
    // the absolute /dev/full unchanged.
    QVERIFY(QDir(dir_).mkdir(QStringLiteral("adir")));
    const QString path = QDir(dir_).filePath(fileName);

    session_->AnswerLogDialog(path);
    cmdLogData_Click();
    QCOMPARE(Messages().size(), 1);
    QCOMPARE(session_->LogTitles()[0], QStringLiteral("RQ561"));
    QVERIFY2(Messages()[0].contains(path), qPrintable(Messages()[0]));
    QVERIFY(!App().Logging);
    QCOMPARE(Caption(), QStringLiteral("Log Data"));
    // A step after a failed start must not show a second box.
    LogSample();
    QCOMPARE(Messages().size(), 1);

    // The next dialog does not open where writing failed; it offers the name in the initial
    // folder instead.
    session_->AnswerLogDialog(std::nullopt);
    cmdLogData_Click();
    QCOMPARE(DialogShown(), 2);
    QCOMPARE(session_->LogDialogCalls()[1].initialFolder, LogInitialFolder());
    QCOMPARE(session_->LogDialogCalls()[1].offeredName, QFileInfo(path).fileName());
}

void DataLogTest::logStepThatCannotWriteStopsOnce_data() {
    QTest::addColumn<bool>("removeFolder");  // else the file is replaced by a directory
    QTest::newRow("folder removed") << true;
    QTest::newRow("file replaced by a directory") << false;
}

void DataLogTest::logStepThatCannotWriteStopsOnce() {
    QFETCH(bool, removeFolder);
    // The file is written inside a subfolder so that either the folder or the file can be made
    // unwritable after two good steps.
    QDir root(dir_);
    QVERIFY(root.mkdir(QStringLiteral("sub")));
    const QString path = root.filePath(QStringLiteral("sub/log.csv"));
    const QString kept = root.filePath(QStringLiteral("kept.csv"));

    SetReadings(25.0f, 75.0f, 80.0f);
    Start(path);
    LogSample();
    LogSample();
    if (removeFolder) {
        QVERIFY(QDir(root.filePath(QStringLiteral("sub"))).removeRecursively());
    } else {
        QVERIFY(QFile::rename(path, kept));
        QVERIFY(root.mkdir(QStringLiteral("sub/log.csv")));
    }

    // Ticks that arrive while the box is open must find logging off.
    duringMessage_ = [] { LogSample(); };
    LogSample();
    session_->ExpectLogStepRefused(path);
    // Without this return, a missing box would make shown_[0] read out of range.
    if (QTest::currentTestFailed()) return;
    // The logger is off before its box opens.
    QVERIFY(!shown_[0].logging);
    QCOMPARE(shown_[0].caption, QStringLiteral("Log Data"));

    LogSample();
    LogSample();
    QCOMPARE(Messages().size(), 1);
    if (!removeFolder) {
        // The renamed file holds the header and both lines written before the swap.
        QCOMPARE(ReadFileBytes(kept), kHeader + "0, 25, 75, 80,\r\n.25, 25, 75, 80,\r\n");
        QVERIFY(QFileInfo(path).isDir());
    }
}

// A file size limit makes the kernel accept only part of the line and then refuse the rest,
// as a full disk does.
void DataLogTest::diskFullMidLineLeavesNoPartialLine() {
    SetReadings(25.0f, 75.0f, 80.0f);
    Start(logPath_);
    LogSample();
    const QByteArray before = ReadFileBytes(logPath_);

    // The limit lets only five more bytes into the file. SIGXFSZ is ignored so the over-limit
    // write fails with an error instead of ending the process. Both are restored before any check,
    // so a failing check cannot leave them in force.
    rlimit saved{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit tight = saved;
    tight.rlim_cur = static_cast<rlim_t>(before.size() + 5);
    auto* oldHandler = signal(SIGXFSZ, SIG_IGN);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &tight), 0);
    LogSample();
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, oldHandler);

    session_->ExpectLogStepRefused(logPath_, before);
    // The refused step does not count as a sample.
    QCOMPARE(App().SampleCount, QStringLiteral("1"));
}

// A file name with markup in it is shown as typed: no headline, no image loaded.
void DataLogTest::messageBoxShowsFileNameAsText() {
    // With no responder set, a real modal box opens, so ReadModalBoxDuring can read its label
    // texts and formats.
    SetLogMessageResponderForTest(nullptr);
    // The folder does not exist, so the start fails and the box shows this path.
    const QString path = dir_ + QStringLiteral("/gone/<h1>big</h1><img src=\"x.png\">.csv");
    session_->AnswerLogDialog(path);
    const ShownBox shown = ReadModalBoxDuring([] { cmdLogData_Click(); });

    const QString shownText = shown.texts.join(QString());
    QVERIFY2(shownText.contains(QDir::toNativeSeparators(path)), qPrintable(shownText));
    QVERIFY(!shown.formats.isEmpty());
    // Every text in the box must use the plain-text format, so no markup in the path is rendered.
    for (const Qt::TextFormat format : shown.formats) QCOMPARE(format, Qt::PlainText);
    QVERIFY(!App().Logging);
}

// A FIFO, a device or a link to a FIFO: the start neither waits for a reader nor writes to it.
void DataLogTest::notARegularFileIsRefusedAtOnce_data() {
    QTest::addColumn<QString>("fileName");  // relative to the temporary folder, or absolute
    QTest::newRow("fifo") << "log.fifo";
    QTest::newRow("link to a fifo") << "link.csv";
    QTest::newRow("device") << "/dev/null";
}

void DataLogTest::notARegularFileIsRefusedAtOnce() {
    QFETCH(QString, fileName);
    const QString fifo = dir_ + QStringLiteral("/log.fifo");
    // Every row gets a FIFO and a symbolic link to it; the third row uses the device /dev/null
    // instead.
    QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QVERIFY(QFile::link(fifo, dir_ + QStringLiteral("/link.csv")));
    const QString path = QDir(dir_).filePath(fileName);

    session_->AnswerLogDialog(path);
    FifoUnblocker guard(fifo.toStdString());
    cmdLogData_Click();
    // As the failure text says, a true result from Finish() means the start had blocked waiting
    // for a reader of the FIFO.
    QVERIFY2(!guard.Finish(), "the start waited for a reader of the FIFO");
    QCOMPARE(Messages().size(), 1);
    QVERIFY2(Messages()[0].contains(QDir::toNativeSeparators(path)) &&
                 Messages()[0].contains(QStringLiteral("not a regular file")),
             qPrintable(Messages()[0]));
    QVERIFY(!App().Logging);
    QCOMPARE(Caption(), QStringLiteral("Log Data"));
}

void DataLogTest::logFileReplacedByFifoStopsWithoutBlocking() {
    SetReadings(25.0f, 75.0f, 80.0f);
    Start(logPath_);
    LogSample();
    QVERIFY(QFile::remove(logPath_));
    // The FIFO replaces the log file under the same name while logging is on.
    QCOMPARE(mkfifo(QFile::encodeName(logPath_).constData(), 0600), 0);

    FifoUnblocker guard(logPath_.toStdString());
    LogSample();
    QVERIFY2(!guard.Finish(), "the log step waited for a reader of the FIFO");
    QCOMPARE(Messages().size(), 1);
    QVERIFY2(Messages()[0].contains(QStringLiteral("not a regular file")),
             qPrintable(Messages()[0]));
    QVERIFY(!App().Logging);
}

// flock() locks of two open files conflict even within one process, so the test's own open
// stands in for a second program.
void DataLogTest::secondProgramCannotLogToTheSameFile() {
    // The file already holds a line, so the case can show that a refused start leaves its content
    // untouched.
    const QByteArray name = QFile::encodeName(logPath_);
    {
        QFile earlier(logPath_);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier\r\n");
    }
    const int other = open(name.constData(), O_RDWR | O_CLOEXEC);
    QVERIFY(other >= 0);
    QCOMPARE(flock(other, LOCK_EX | LOCK_NB), 0);

    // This click uses the dialog answer set in init(), which is logPath_.
    cmdLogData_Click();
    QCOMPARE(Messages().size(), 1);
    QVERIFY2(Messages()[0].contains(QDir::toNativeSeparators(logPath_)) &&
                 Messages()[0].contains(QStringLiteral("in use")),
             qPrintable(Messages()[0]));
    QVERIFY(!App().Logging);
    QCOMPARE(Caption(), QStringLiteral("Log Data"));
    QCOMPARE(ReadFileBytes(logPath_), QByteArray("earlier\r\n"));

    // Once the other program lets go, logging starts and holds the lock until it stops.
    QCOMPARE(flock(other, LOCK_UN), 0);
    cmdLogData_Click();
    // The message count stays at 1, so the second start showed no box.
    QCOMPARE(Messages().size(), 1);
    QVERIFY(App().Logging);
    // While logging is on, a non-blocking exclusive lock from the other descriptor fails with
    // EWOULDBLOCK; after the stop it succeeds again.
    QCOMPARE(flock(other, LOCK_EX | LOCK_NB), -1);
    QCOMPARE(errno, EWOULDBLOCK);
    cmdLogData_Click();
    QVERIFY(!App().Logging);
    QCOMPARE(flock(other, LOCK_EX | LOCK_NB), 0);
    close(other);
}

// "Log Format" set to CSV: one header row at the top of the file, even over two runs; rows with
// the measured elapsed time, the unmasked temperature and the alert output the refresh's reading
// predicted.
void DataLogTest::csvFormatByteForByte() {
    // A fixed zone with no daylight rule makes every timestamp carry +01:00 whatever the host's
    // zone. UTC0 is set again before the comparison.
    qputenv("TZ", "CET-1");
    tzset();
    QVERIFY(session_->BoardUp());
    int64_t monotonicUs = 5'000'000;
    // The wall clock is a fixed base plus the monotonic time in milliseconds, so both clocks
    // advance together. Adding 250'123 µs shows as 0.250 in the elapsed column and as .250 later
    // in the timestamp.
    SetCsvLogClocksForTest([&monotonicUs] { return 1765602000000 + monotonicUs / 1000; },
                           [&monotonicUs] { return monotonicUs; });
    session_->Form().cmbLogFormat->SetText(QStringLiteral("CSV"));

    // The header row is written only once over the two runs. The second run restarts elapsed at
    // 0.000, while its timestamps continue at .500 and .750.
    for (int run = 0; run < 2; ++run) {
        Start(logPath_);
        for (const float t : {25.0625f, 81.5f}) {
            SetReadings(t, 75.0f, 80.0f);
            App().TemperatureFull = t;
            App().Temperature = 25.0f;  // the display resolution does not reach the csv log
            // The refresh's reading of the same values, handed to the one prediction.
            const Reading reading{DegreesToWord(t), DegreesToWord(75), DegreesToWord(80),
                                  monotonicUs};
            // The prediction gives 0 for 25.0625 and 1 for 81.5 with TOS at 80, and the CSV row
            // records that value as os_output.
            PredictOsAtSample(App().DeviceAddress, SensorKind::RQ561, reading);
            LogSample();
            monotonicUs += 250'123;
        }
        cmdLogData_Click();
    }
    qputenv("TZ", "UTC0");
    tzset();
    QCOMPARE(ReadFileBytes(logPath_),
             QByteArray("time,elapsed_s,address,device,temperature_c,thyst_c,tos_c,os_output\n"
                        "2025-12-13T06:00:05.000+01:00,0.000,0x48,rq561,25.0625,75,80,0\n"
                        "2025-12-13T06:00:05.250+01:00,0.250,0x48,rq561,81.5,75,80,1\n"
                        "2025-12-13T06:00:05.500+01:00,0.000,0x48,rq561,25.0625,75,80,0\n"
                        "2025-12-13T06:00:05.750+01:00,0.250,0x48,rq561,81.5,75,80,1\n"));
}

// The device comes from the type chosen as well as the address: an RQ561 picked at 0x4d from
// the bus scan is no LM75, and an LM75 chosen at 0x48 is no RQ561.
void DataLogTest::csvNamesTheChosenDevice() {
    // With no kind chosen, the device name follows from the address: 0x48 gives rq561 and 0x49
    // gives lm75. A chosen kind overrides the address, as in the last two rows.
    struct Case {
        int32_t address;
        std::optional<SensorKind> kind;
        const char* row;
    };
    const Case cases[] = {{0x48, std::nullopt, ",0x48,rq561,"},
                          {0x49, std::nullopt, ",0x49,lm75,"},
                          {0x4d, SensorKind::RQ561, ",0x4d,rq561,"},
                          {0x48, SensorKind::LM75, ",0x48,lm75,"}};
    for (const Case& c : cases) {
        SimSession::Options options;
        options.trace = false;
        // The simulated bus gets an extra sensor at 0x4d so it can be chosen with its own kind.
        options.sim = "extra=0x4d:rq561";
        session_.reset();  // its end resets every seam: first, not after the new one is made
        session_ = std::make_unique<SimSession>(options);
        QVERIFY(session_->BoardUp());
        App().LogIntervalMs = 250;
        App().DeviceAddress = c.address;
        App().DeviceKind = c.kind;
        session_->Form().txtLogInterval->setText(QStringLiteral("250"));
        session_->Form().cmbLogFormat->SetText(QStringLiteral("CSV"));
        const QString path = session_->Folder() + QStringLiteral("/device.csv");
        Start(path);
        SetReadings(25.0f, 75.0f, 80.0f);
        App().TemperatureFull = 25.0f;
        LogSample();
        cmdLogData_Click();
        const QList<QByteArray> lines = ReadFileBytes(path).split('\n');
        QVERIFY(lines.size() > 1);
        QVERIFY2(lines[1].contains(c.row), lines[1].constData());
    }
}

// Sensors charted beside the selected one: in the csv format one row each per sample, after the
// selected sensor's, by address, their setpoints and output empty (only their temperature is
// read), none for one that did not answer and none for a hidden one; the classic format stays
// the selected sensor's alone, the same bytes as with no sensor charted.
void DataLogTest::chartSensorRows_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("charted");
    QTest::addColumn<QByteArray>("expected");
    // The classic format itself is pinned by the tests above; here it must not change.
    const QByteArray classic = ClassicHeaderBlock() +
                               ClassicDataLine(QStringLiteral("0"), 250, 25.0625f, 75.0f, 80.0f) +
                               ClassicDataLine(QStringLiteral("1"), 250, 25.0625f, 75.0f, 80.0f);
    QTest::newRow("classic, none charted") << "Classic" << false << classic;
    QTest::newRow("classic, three charted") << "Classic" << true << classic;
    const QByteArray header =
        "time,elapsed_s,address,device,temperature_c,thyst_c,tos_c,os_output\n";
    const QByteArray first = "2025-12-13T06:00:05.000+01:00,0.000,0x48,rq561,25.0625,75,80,0\n";
    const QByteArray second = "2025-12-13T06:00:05.250+01:00,0.250,0x48,rq561,25.0625,75,80,0\n";
    QTest::newRow("csv, none charted") << "CSV" << false << header + first + second;
    // For each sample, rows for 0x49 and 0x4d follow the selected sensor's row, ordered by
    // address, with empty setpoint and output fields. The selected 0x48, the unanswered 0x4c and
    // the hidden 0x4e get no row of their own.
    QTest::newRow("csv, three charted")
        << "CSV" << true
        << header + first + "2025-12-13T06:00:05.000+01:00,0.000,0x49,lm75,24.5,,,\n" +
               "2025-12-13T06:00:05.000+01:00,0.000,0x4d,rq561,-0.0625,,,\n" + second +
               "2025-12-13T06:00:05.250+01:00,0.250,0x49,lm75,24.5,,,\n" +
               "2025-12-13T06:00:05.250+01:00,0.250,0x4d,rq561,-0.0625,,,\n";
}

void DataLogTest::chartSensorRows() {
    QFETCH(QString, format);
    QFETCH(bool, charted);
    QFETCH(QByteArray, expected);
    qputenv("TZ", "CET-1");
    tzset();
    QVERIFY(session_->BoardUp());
    int64_t monotonicUs = 5'000'000;
    SetCsvLogClocksForTest([&monotonicUs] { return 1765602000000 + monotonicUs / 1000; },
                           [&monotonicUs] { return monotonicUs; });
    session_->Form().cmbLogFormat->SetText(format);
    if (charted) {
        struct Charted {
            int32_t address;
            SensorKind kind;
            bool shown;
            std::optional<uint16_t> word;
        };
        // 0x4c did not answer; 0x4e is known but hidden; 0x48 is the selected one.
        for (const Charted& c : {Charted{0x48, SensorKind::RQ561, true, 0x1000},
                                 Charted{0x49, SensorKind::LM75, true, 0x1880},
                                 Charted{0x4c, SensorKind::LM75, true, std::nullopt},
                                 Charted{0x4d, SensorKind::RQ561, true, 0xFFF0},
                                 Charted{0x4e, SensorKind::LM75, false, 0x1000}}) {
            // AddChartSensor registers the sensor, and the loop then finds it by address to set
            // its visibility and cached word. A missing word stands for a sensor that did not
            // answer.
            AddChartSensor(c.address, c.kind);
            for (ChartSensor& sensor : App().ChartSensors) {
                if (sensor.address != c.address) continue;
                sensor.shown = c.shown;
                sensor.temperature = c.word;
            }
        }
    }
    Start(logPath_);
    for (int sample = 0; sample < 2; ++sample) {
        SetReadings(25.0625f, 75.0f, 80.0f);
        App().TemperatureFull = 25.0625f;
        const Reading reading{DegreesToWord(25.0625), DegreesToWord(75), DegreesToWord(80),
                              monotonicUs};
        PredictOsAtSample(App().DeviceAddress, SensorKind::RQ561, reading);
        LogSample();
        // Steps of exactly 250'000 µs give elapsed values of 0.000 and 0.250.
        monotonicUs += 250'000;
    }
    cmdLogData_Click();
    qputenv("TZ", "UTC0");
    tzset();
    QCOMPARE(ReadFileBytes(logPath_), expected);
    // Only the CSV format is read back into the chart; the classic format stops after the byte
    // comparison.
    if (format != QStringLiteral("CSV")) return;

    // Opened again: one run, the sensors beside as traces of their own.
    const logformat::LogReadResult read =
        logformat::ParseLog(ReadFileBytes(logPath_).toStdString());
    QVERIFY2(read.ok, read.error.c_str());
    QCOMPARE(read.content.runs.size(), std::size_t(1));
    LogViewer viewer(logPath_, read.content);
    const StripChart& chart = *viewer.Chart();
    QCOMPARE(chart.PointCount(0), 2);
    // Only the two sensors with rows become extra traces; the legend shows each one's last value
    // to three decimals.
    QCOMPARE(chart.ExtraSensorCount(), charted ? 2 : 0);
    if (!charted) return;
    QCOMPARE(chart.ExtraLegend(0), QStringLiteral("0x49 LM75 = 24.500°C"));
    QCOMPARE(chart.ExtraLegend(1), QStringLiteral("0x4d RQ561 = -0.062°C"));
    QCOMPARE(chart.ExtraStore(1).Count(), std::size_t(2));
}

// QTEST_MAIN supplies main(), and the moc include is needed because the Q_OBJECT class is defined
// in this .cpp file.
QTEST_MAIN(DataLogTest)
#include "tst_datalog.moc"
