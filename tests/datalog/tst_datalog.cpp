#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "common/appstate.h"
#include "datalog/datalog.h"
#include "datalog/logmessages.h"
#include "form/frmmain.h"
#include "widgets/commondialog.h"

#ifdef Q_OS_UNIX
#include <signal.h>
#include <sys/resource.h>
#endif

namespace {

const QByteArray kHeader = QByteArrayLiteral(
    "\r\nRQ561 Log File,\r\n\r\nTime,Temp \xB0"
    "C,THYST \xB0"
    "C,TOS \xB0"
    "C\r\n");

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

struct Message {
    QString title;
    QString text;
    bool loggingWhenShown;
    QString captionWhenShown;
};

}  // namespace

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
#ifdef Q_OS_UNIX
    void diskFullMidLineLeavesNoPartialLine();
#endif

private:
    void Start(const QString& fileName);
    void SetReadings(float temperature, float thyst, float tos);
    QString Caption() const { return form_->cmdLogData->text(); }

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<frmMain> form_;
    QString logPath_;
    // What the file dialog answers: false = cancelled.
    bool dialogAccepts_ = true;
    QString dialogAnswer_;
    int dialogShown_ = 0;
    QString dialogInitDir_;
    QString dialogFilter_;
    QString dialogOffered_;
    QList<Message> messages_;
    // Run inside the message box, as a timer tick would be.
    std::function<void()> duringMessage_;
};

void DataLogTest::init() {
    ResetAppState();
    App().LogIntervalMs = 250;
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    logPath_ = dir_->filePath(QStringLiteral("log.csv"));
    form_ = std::make_unique<frmMain>();
    form_->txtLogInterval->setText(QStringLiteral("250"));

    dialogAccepts_ = true;
    dialogAnswer_ = logPath_;
    dialogShown_ = 0;
    dialogInitDir_.clear();
    dialogFilter_.clear();
    CommonDialog::SetResponderForTest(
        [this](const QString& initDir, const QString& filter, QString& fileName) {
            ++dialogShown_;
            dialogInitDir_ = initDir;
            dialogFilter_ = filter;
            dialogOffered_ = fileName;
            if (dialogAccepts_) fileName = dialogAnswer_;
            return dialogAccepts_;
        });

    messages_.clear();
    duringMessage_ = nullptr;
    SetLogMessageResponderForTest([this](const QString& title, const QString& text) {
        messages_.append({title, text, App().Logging, Caption()});
        if (duringMessage_) duringMessage_();
    });
}

void DataLogTest::cleanup() {
    CommonDialog::SetResponderForTest(nullptr);
    SetLogMessageResponderForTest(nullptr);
    form_.reset();
    dir_.reset();
}

void DataLogTest::Start(const QString& fileName) {
    QVERIFY(!App().Logging);
    dialogAnswer_ = fileName;
    cmdLogData_Click();
    QVERIFY(messages_.isEmpty());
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
    QCOMPARE(dialogShown_, 1);
    QCOMPARE(dialogFilter_, QStringLiteral("Log Files (*.csv)|*.csv"));
    QCOMPARE(dialogInitDir_, QCoreApplication::applicationDirPath());
    QCOMPARE(App().LogFileName, logPath_);
    QCOMPARE(App().SampleCount, QStringLiteral("0"));
    QCOMPARE(App().LogIntervalMs, int16_t(250));
    QCOMPARE(ReadAll(logPath_), kHeader);

    for (const float t : {24.9375f, 25.0f, 25.0625f, -0.5f}) {
        SetReadings(t, 75.0f, 80.0f);
        LogSample();
    }
    QCOMPARE(App().SampleCount, QStringLiteral("4"));

    const QByteArray expected = QByteArrayLiteral(
        "\r\n"
        "RQ561 Log File,\r\n"
        "\r\n"
        "Time,Temp \xB0"
        "C,THYST \xB0"
        "C,TOS \xB0"
        "C\r\n"
        "0, 24.938, 75, 80,\r\n"
        ".25, 25, 75, 80,\r\n"
        ".5, 25.062, 75, 80,\r\n"
        ".75,-.5, 75, 80,\r\n");
    const QByteArray file = ReadAll(logPath_);
    QCOMPARE(file, expected);
    QCOMPARE(file.mid(kHeader.size(), 20),
             QByteArray::fromHex("302C2032342E3933382C2037352C2038302C0D0A"));
}

void DataLogTest::twoRunsAppendTwoHeaderBlocks() {
    SetReadings(25.0f, 75.0f, 80.0f);
    Start(logPath_);
    LogSample();
    LogSample();
    cmdLogData_Click();
    QCOMPARE(Caption(), QStringLiteral("Log Data"));
    QVERIFY(!App().Logging);

    form_->txtLogInterval->setText(QStringLiteral("1000"));
    Start(logPath_);
    LogSample();
    LogSample();

    const QByteArray expected = kHeader + "0, 25, 75, 80,\r\n.25, 25, 75, 80,\r\n" + kHeader +
                                "0, 25, 75, 80,\r\n1, 25, 75, 80,\r\n";
    QCOMPARE(ReadAll(logPath_), expected);
}

void DataLogTest::stopWritesNothingAndStepsDoNothing() {
    LogSample();
    QVERIFY(!QFile::exists(logPath_));

    SetReadings(25.0f, 75.0f, 80.0f);
    Start(logPath_);
    LogSample();
    const QByteArray before = ReadAll(logPath_);
    cmdLogData_Click();
    QVERIFY(!App().Logging);
    QCOMPARE(Caption(), QStringLiteral("Log Data"));
    LogSample();
    LogSample();
    QCOMPARE(ReadAll(logPath_), before);
    QCOMPARE(App().SampleCount, QStringLiteral("1"));
    QCOMPARE(dialogShown_, 1);
    QVERIFY(messages_.isEmpty());
}

void DataLogTest::deletedFileIsRecreatedWithoutHeader() {
    SetReadings(25.0f, 75.0f, 80.0f);
    Start(logPath_);
    LogSample();
    QVERIFY(QFile::remove(logPath_));
    LogSample();
    LogSample();
    QCOMPARE(ReadAll(logPath_), QByteArray(".25, 25, 75, 80,\r\n.5, 25, 75, 80,\r\n"));
    QVERIFY(App().Logging);
    QVERIFY(messages_.isEmpty());
}

void DataLogTest::interval_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expectedMs");  // 0: rejected

    // How the text is read is the log format's table; here, what the button does with each
    // outcome.
    QTest::newRow("plain") << "250" << 250;
    QTest::newRow("tie down to even") << "2.5" << 2;
    QTest::newRow("no number") << "fast" << 0;
    QTest::newRow("too large") << "40000" << 0;
}

void DataLogTest::interval() {
    QFETCH(QString, text);
    QFETCH(int, expectedMs);
    form_->txtLogInterval->setText(text);
    cmdLogData_Click();

    if (expectedMs != 0) {
        QVERIFY(messages_.isEmpty());
        QVERIFY(App().Logging);
        QCOMPARE(App().LogIntervalMs, int16_t(expectedMs));
        QCOMPARE(Caption(), QStringLiteral("Stop Logging..."));
        QCOMPARE(ReadAll(logPath_), kHeader);
        return;
    }
    QCOMPARE(messages_.size(), 1);
    QCOMPARE(messages_[0].title, QStringLiteral("RQ561"));
    QVERIFY2(messages_[0].text.contains(QStringLiteral("from 1 to 32767")),
             qPrintable(messages_[0].text));
    QCOMPARE(dialogShown_, 0);
    QVERIFY(!QFile::exists(logPath_));
    QVERIFY(!App().Logging);
    QCOMPARE(Caption(), QStringLiteral("Log Data"));
    QCOMPARE(App().LogIntervalMs, int16_t(250));
    QVERIFY(App().LogFileName.isEmpty());
    QVERIFY(App().SampleCount.isEmpty());
}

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
    dialogAccepts_ = accepts;
    dialogAnswer_ = answer;
    form_->txtLogInterval->setText(QStringLiteral("100"));

    cmdLogData_Click();
    QCOMPARE(dialogShown_, 1);
    QVERIFY(!App().Logging);
    QCOMPARE(Caption(), QStringLiteral("Log Data"));
    QCOMPARE(App().LogFileName, QStringLiteral("earlier.csv"));
    QCOMPARE(App().SampleCount, QStringLiteral("17"));
    QCOMPARE(App().LogIntervalMs, int16_t(250));
    QVERIFY(messages_.isEmpty());
    QVERIFY(QDir(dir_->path()).isEmpty());
}

void DataLogTest::headerThatCannotBeWritten_data() {
    QTest::addColumn<QString>("fileName");  // relative to the temporary folder, or absolute
    QTest::newRow("missing folder") << "gone/log.csv";
    QTest::newRow("a directory") << "adir";
#ifdef Q_OS_LINUX
    QTest::newRow("disk full") << "/dev/full";
#endif
}

void DataLogTest::headerThatCannotBeWritten() {
    QFETCH(QString, fileName);
    QVERIFY(QDir(dir_->path()).mkdir(QStringLiteral("adir")));
    const QString path = QDir(dir_->path()).filePath(fileName);

    dialogAnswer_ = path;
    if (fileName.startsWith(QStringLiteral("/dev/"))) {
        // Appending to a device makes QFile complain that it cannot seek to the end.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("seek")));
    }
    cmdLogData_Click();
    QCOMPARE(messages_.size(), 1);
    QCOMPARE(messages_[0].title, QStringLiteral("RQ561"));
    QVERIFY2(messages_[0].text.contains(path), qPrintable(messages_[0].text));
    QVERIFY(!App().Logging);
    QCOMPARE(Caption(), QStringLiteral("Log Data"));
    LogSample();
    QCOMPARE(messages_.size(), 1);

    // The next dialog does not open where writing failed; it offers the name in the initial
    // folder instead.
    dialogAccepts_ = false;
    cmdLogData_Click();
    QCOMPARE(dialogShown_, 2);
    QCOMPARE(dialogInitDir_, LogInitialFolder());
    QCOMPARE(dialogOffered_, QFileInfo(path).fileName());
}

void DataLogTest::logStepThatCannotWriteStopsOnce_data() {
    QTest::addColumn<bool>("removeFolder");  // else the file is replaced by a directory
    QTest::newRow("folder removed") << true;
    QTest::newRow("file replaced by a directory") << false;
}

void DataLogTest::logStepThatCannotWriteStopsOnce() {
    QFETCH(bool, removeFolder);
    QDir root(dir_->path());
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
    QCOMPARE(messages_.size(), 1);
    QCOMPARE(messages_[0].title, QStringLiteral("RQ561"));
    QVERIFY2(messages_[0].text.contains(path), qPrintable(messages_[0].text));
    QVERIFY(!messages_[0].loggingWhenShown);
    QCOMPARE(messages_[0].captionWhenShown, QStringLiteral("Log Data"));
    QVERIFY(!App().Logging);
    QCOMPARE(Caption(), QStringLiteral("Log Data"));

    LogSample();
    LogSample();
    QCOMPARE(messages_.size(), 1);
    if (!removeFolder) {
        QCOMPARE(ReadAll(kept), kHeader + "0, 25, 75, 80,\r\n.25, 25, 75, 80,\r\n");
        QVERIFY(QFileInfo(path).isDir());
    }
}

#ifdef Q_OS_UNIX
// A file size limit makes the kernel accept only part of the line and then refuse the rest,
// as a full disk does.
void DataLogTest::diskFullMidLineLeavesNoPartialLine() {
    SetReadings(25.0f, 75.0f, 80.0f);
    Start(logPath_);
    LogSample();
    const QByteArray before = ReadAll(logPath_);

    rlimit saved{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit tight = saved;
    tight.rlim_cur = static_cast<rlim_t>(before.size() + 5);
    auto* oldHandler = signal(SIGXFSZ, SIG_IGN);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &tight), 0);
    LogSample();
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, oldHandler);

    QCOMPARE(messages_.size(), 1);
    QVERIFY2(messages_[0].text.contains(logPath_), qPrintable(messages_[0].text));
    QVERIFY(!App().Logging);
    QCOMPARE(ReadAll(logPath_), before);
    QCOMPARE(App().SampleCount, QStringLiteral("1"));
}
#endif

QTEST_MAIN(DataLogTest)
#include "tst_datalog.moc"
