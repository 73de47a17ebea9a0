// The real program copied into a folder of its own with a bad firmware file beside it, or with
// garbage in its environment, on an X server of the test's own: the firmware box (recognised
// by its pixels), Return, a non-zero exit and one line on standard error. And the real
// program in a read-only folder: it starts, and its log dialog opens in the home folder
// rather than in the program's folder.
#include <unistd.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <cstdio>

#include "childprocess.h"
#include "logcheck.h"
#include "readonlyfolder.h"
#include "xsession.h"

namespace {

// Anchored title pattern of the main window: firmwareBox uses it to check that the main window
// never appeared behind the box, and logDialogFolder waits on it.
const QString kMainWindow = QStringLiteral("^RQ561 Evaluatiton Software$");
const QString kFirmwareMessage =
    QStringLiteral("Firmware failed to download - Check USB connections");
// The texts ReadMessageBox may find in a box; a firmware case passes only when it returns the
// first of them.
const QStringList kMessages{kFirmwareMessage,
                            QStringLiteral("Initial Connection Failed - Check USB connections"),
                            QStringLiteral("Communications Interrupted - Check USB connections")};

// The build's reference firmware; every damaged file below is derived from it, and the "good" rows
// write it unchanged.
QByteArray GoodFirmware() {
    return ReadFileBytes(QStringLiteral(RQ561_FIRMWARE_FOLDER "/RQ561FW.hex"));
}

// The program's folder: a copy of the program and, unless told otherwise, its firmware.
bool MakeProgramFolder(const QString& folder) {
    // mkpath first so the copy has a destination; QFile::copy refuses to overwrite, so the folder
    // must be fresh, as each QTemporaryDir makes it.
    return QDir().mkpath(folder) &&
           QFile::copy(QStringLiteral(RQ561_PROGRAM), folder + QStringLiteral("/RQ561"));
}

// Splits standard error into non-empty lines and drops the warnings Qt's QStandardPaths prints
// about the machine, leaving only the program's own diagnostics.
QStringList DiagnosticLines(const QByteArray& stderrText) {
    QStringList lines;
    for (const QString& line :
         QString::fromLocal8Bit(stderrText).split(u'\n', Qt::SkipEmptyParts)) {
        if (!line.startsWith(QLatin1String("QStandardPaths: "))) lines << line;
    }
    return lines;
}

}  // namespace

class BadEnvironmentXvfb : public QObject {
    Q_OBJECT

    QProcess program_;

private slots:
    // Runs after every data row, so a row that fails midway leaves no program running into the
    // next one.
    void cleanup() { EndProcess(program_); }

    void firmwareBox_data() {
        // "empty", "directory", "checksum" and "sparse" pick a damaged file in firmwareBox; any
        // other value writes the good firmware.
        QTest::addColumn<QString>("firmware");  // what RQ561FW.hex is
        QTest::addColumn<QByteArray>("sim");
        QTest::addColumn<QByteArray>("board");
        QTest::addColumn<QString>("diagnostic");
        const QString prefix = QStringLiteral("^RQ561 board: firmware '.*/RQ561FW\\.hex': ");
        QTest::newRow("empty") << "empty" << QByteArray() << QByteArray("sim")
                               << prefix + "not an Intel HEX file";
        QTest::newRow("a directory")
            << "directory" << QByteArray() << QByteArray("sim") << prefix + "is a directory$";
        QTest::newRow("bad record checksum")
            << "checksum" << QByteArray() << QByteArray("sim")
            << prefix + "not an Intel HEX file: line 2: bad checksum";
        QTest::newRow("1 GB sparse")
            << "sparse" << QByteArray() << QByteArray("sim") << prefix + "file too large";
        QTest::newRow("RQ561_SIM garbage")
            << "good" << QByteArray("lm75=maybe,,x") << QByteArray("sim")
            << "^RQ561_SIM: bad value 'maybe' for lm75";
        QTest::newRow("RQ561_BOARD garbage") << "good" << QByteArray() << QByteArray("usb2:1")
                                             << "^RQ561_BOARD: unknown transport 'usb2:1'";
        QTest::newRow("RQ561_BOARD: bad USB ids")
            << "good" << QByteArray() << QByteArray("usb:1")
            << "^RQ561_BOARD: usb:1: the firmware's ids go as usb:VID:PID";
    }

    void firmwareBox() {
        QFETCH(QString, firmware);
        QFETCH(QByteArray, sim);
        QFETCH(QByteArray, board);
        QFETCH(QString, diagnostic);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString folder = dir.filePath(QStringLiteral("program"));
        QVERIFY(MakeProgramFolder(folder));
        const QString hex = folder + QStringLiteral("/RQ561FW.hex");
        if (firmware == QLatin1String("empty")) {
            QVERIFY(WriteFileBytes(hex, QByteArray()));
        } else if (firmware == QLatin1String("directory")) {
            QVERIFY(QDir().mkdir(hex));
        } else if (firmware == QLatin1String("checksum")) {
            // split('\n') leaves the '\r' of each CRLF on the line, so end skips it and the last
            // checksum digit is flipped: '0' becomes '1', anything else '0', e.g. "...A5" becomes
            // "...A0". The length stays the same and only the checksum is wrong.
            QList<QByteArray> lines = GoodFirmware().split('\n');
            QByteArray& line = lines[1];
            const qsizetype end = line.endsWith('\r') ? line.size() - 1 : line.size();
            line[end - 1] = line[end - 1] == '0' ? '1' : '0';
            QVERIFY(WriteFileBytes(hex, lines.join('\n')));
        } else if (firmware == QLatin1String("sparse")) {
            QFile f(hex);
            // Growing the new, empty file to 1 << 30 = 1,073,741,824 bytes fills it with zeros
            // without writing them.
            QVERIFY(f.open(QIODevice::WriteOnly) && f.resize(qint64(1) << 30));
        } else {
            QVERIFY(WriteFileBytes(hex, GoodFirmware()));
        }

        // RQ561_TRACE is removed so no trace is written. The board value goes through Latin-1 so
        // each byte stays one character.
        QProcessEnvironment env = ProgramEnvironment(sim, QString());
        env.remove(QStringLiteral("RQ561_TRACE"));
        env.insert(QStringLiteral("RQ561_BOARD"), QString::fromLatin1(board));
        program_.setProcessEnvironment(env);
        program_.start(folder + QStringLiteral("/RQ561"), {});
        QVERIFY2(program_.waitForStarted(10000), qPrintable(program_.errorString()));

        // The firmware box is titled exactly "RQ561"; the 30 s allow for the program's start on
        // the test's X server.
        const QString box = WaitForWindow(QStringLiteral("^RQ561$"), 30000);
        QVERIFY2(!box.isEmpty(), "no message box");
        QVERIFY(FindWindows(kMainWindow).isEmpty());
        // The box shows the library's one diagnostic line below its text.
        QByteArray diagnosticSoFar;
        // The box text is checked against the diagnostic line, so standard error is polled in 100
        // ms steps for at most 3 s until one line other than Qt's warnings has arrived.
        QDeadlineTimer written(3000);
        while (DiagnosticLines(diagnosticSoFar).isEmpty() && !written.hasExpired()) {
            program_.waitForReadyRead(100);
            diagnosticSoFar += program_.readAllStandardError();
        }
        const QStringList shownReason = DiagnosticLines(diagnosticSoFar);
        QCOMPARE(shownReason.size(), 1);
        QString report;
        // ReadMessageBox gets the diagnostic so it can expect it below the message text; it
        // returns which of kMessages the box showed.
        QCOMPARE(ReadMessageBox(box, kMessages, &report, shownReason[0]), kFirmwareMessage);
        PressReturn(box);
        QVERIFY2(program_.waitForFinished(5000), "the program did not end after the box");
        QCOMPARE(program_.exitStatus(), QProcess::NormalExit);
        // A refused start must end normally but with a non-zero code, not by a signal.
        QVERIFY(program_.exitCode() != 0);

        // Output gathered before the box is joined with what came after, so the count covers the
        // whole run: exactly one line.
        const QStringList lines =
            DiagnosticLines(diagnosticSoFar + program_.readAllStandardError());
        QCOMPARE(lines.size(), 1);
        QVERIFY2(QRegularExpression(diagnostic).match(lines[0]).hasMatch(), qPrintable(lines[0]));
    }

    // As root only a read-only mount stops writes: the program then runs in a mount namespace
    // of its own where its folder is bound read-only. Elsewhere the folder's write permission
    // is taken away.
    void logDialogFolder_data() {
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("writable folder") << false;
        QTest::newRow("read-only folder") << true;
    }

    void logDialogFolder() {
        QFETCH(bool, readOnly);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString folder = dir.filePath(QStringLiteral("program"));
        const QString home = dir.filePath(QStringLiteral("home"));
        QVERIFY(MakeProgramFolder(folder) && QDir().mkpath(home));
        QVERIFY(WriteFileBytes(folder + QStringLiteral("/RQ561FW.hex"), GoodFirmware()));

        // The plain start; when the folder is to be read-only, ReadOnlyLaunch may swap in an
        // unshare wrapper and its arguments.
        QString command = folder + QStringLiteral("/RQ561");
        QStringList args;
        QString why;
        if (readOnly && !ReadOnlyLaunch(folder, QStringLiteral("RQ561"), {}, command, args, why)) {
            QSKIP(qPrintable(why));
        }
        QProcessEnvironment env = ProgramEnvironment("temp=25", QString());
        env.remove(QStringLiteral("RQ561_TRACE"));
        env.insert(QStringLiteral("HOME"), home);
        program_.setProcessEnvironment(env);
        program_.start(command, args);
        QVERIFY2(program_.waitForStarted(10000), qPrintable(program_.errorString()));

        const QString window = WaitForWindow(kMainWindow, 30000);
        // Without a main window the run failed. As root the wrapper's mount may be refused, and
        // its error mentions "mount", which makes this a skip rather than a failure. The folder is
        // restored first so the temporary directory can still be removed.
        if (window.isEmpty()) {
            program_.waitForFinished(5000);
            RestoreFolder(folder);
            const QByteArray err = program_.readAllStandardError();
            if (err.contains("mount")) {
                QSKIP(qPrintable(QStringLiteral("no read-only mount here: ") +
                                 QString::fromLocal8Bit(err.trimmed())));
            }
            QFAIL(err.constData());
        }
        // A bare file name: the dialog puts it in the folder it opened in.
        const QString problem = StartLoggingThroughDialog(window, QStringLiteral("probe.csv"));
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        // A read-only program folder sends the dialog to HOME; a writable one keeps it in the
        // program's folder. The other place must stay empty.
        const QString expected = (readOnly ? home : folder) + QStringLiteral("/probe.csv");
        const QString other = (readOnly ? folder : home) + QStringLiteral("/probe.csv");
        // The program writes the file on its own schedule, so this polls for up to 5 s.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(expected), 5000);
        QVERIFY(RequestClose(window));
        QVERIFY(program_.waitForFinished(30000));
        // Permissions are put back before the checks below, since a failing check returns early
        // and the temporary directory must still be removable.
        RestoreFolder(folder);
        QCOMPARE(program_.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program_.exitCode(), 0);
        QVERIFY(!QFile::exists(other));
        QFile log(expected);
        QVERIFY(log.open(QIODevice::ReadOnly));
        // The log starts with CRLF, then its header line, also ending in CRLF.
        QVERIFY(log.readAll().startsWith("\r\nRQ561 Log File,\r\n"));
    }
};

int main(int argc, char* argv[]) { return XvfbTestMain<BadEnvironmentXvfb>(argc, argv); }

#include "badenv_xvfb.moc"
