// A hostile environment at start: firmware files that are empty, cut short, damaged, no file
// at all, or huge; garbage in RQ561_SIM and RQ561_BOARD; a program folder the user may not
// write to. Each start runs in a child process and must end in the right message with one
// line on standard error saying why, never in a crash or a hang.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "childprogram.h"
#include "common/appstate.h"
#include "datalog/datalog.h"
#include "logcheck.h"
#include "readonlyfolder.h"
#include "simsession.h"

namespace {

const QString kFirmwareMessage =
    QStringLiteral("Firmware failed to download - Check USB connections");
const QString kFirmwareFile = QStringLiteral("RQ561FW.hex");

QByteArray GoodFirmware() {
    return ReadFileBytes(QStringLiteral(RQ561_FIRMWARE_FOLDER "/RQ561FW.hex"));
}

QByteArray RandomBytes(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(561);
    generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return bytes;
}

// Intel HEX record `line` with data byte `index` replaced and its checksum made right again.
QByteArray ChangeDataByte(const QByteArray& line, int index, quint8 value) {
    QByteArray bytes = QByteArray::fromHex(line.mid(1).trimmed());
    bytes[4 + index] = char(value);
    quint8 sum = 0;
    for (qsizetype i = 0; i + 1 < bytes.size(); ++i) sum += quint8(bytes[i]);
    bytes[bytes.size() - 1] = char(quint8(-sum));
    return ':' + bytes.toHex().toUpper() + "\r\n";
}

// One bad start: what the program folder holds and what the environment says.
struct BadStart {
    QString name;
    std::function<bool(const QString& folder)> makeFolder;  // false: could not be set up
    QByteArray sim;
    QByteArray board = "sim";
    QString diagnostic;       // pattern of the one line on standard error; empty: none expected
    bool longFolder = false;  // the program folder's path is longer than 512 bytes
};

QList<BadStart> MakeCases() {
    const auto file = [](std::function<QByteArray()> bytes) {
        return [bytes](const QString& folder) {
            return WriteFileBytes(folder + u'/' + kFirmwareFile, bytes());
        };
    };
    const auto good = file(GoodFirmware);
    const QString prefix = QStringLiteral("^RQ561 board: firmware '.*RQ561FW\\.hex': ");
    QList<BadStart> cases;
    cases.append({QStringLiteral("no firmware file"),
                  [](const QString&) { return true; },
                  {},
                  "sim",
                  prefix + QStringLiteral("No such file or directory$")});
    cases.append({QStringLiteral("empty"),
                  file([] { return QByteArray(); }),
                  {},
                  "sim",
                  prefix + QStringLiteral("not an Intel HEX file")});
    cases.append({QStringLiteral("cut in the middle of a record"),
                  file([] { return GoodFirmware().left(GoodFirmware().size() / 2); }),
                  {},
                  "sim",
                  prefix + QStringLiteral("not an Intel HEX file")});
    cases.append({QStringLiteral("cut after a record, no end record"),
                  file([] {
                      const QList<QByteArray> lines = GoodFirmware().split('\n');
                      return lines.mid(0, lines.size() / 2).join('\n') + '\n';
                  }),
                  {},
                  "sim",
                  prefix});
    cases.append({QStringLiteral("bad record checksum"),
                  file([] {
                      QList<QByteArray> lines = GoodFirmware().split('\n');
                      QByteArray& line = lines[1];
                      const qsizetype end = line.endsWith('\r') ? line.size() - 1 : line.size();
                      line[end - 1] = line[end - 1] == '0' ? '1' : '0';
                      return lines.join('\n');
                  }),
                  {},
                  "sim",
                  prefix + QStringLiteral("not an Intel HEX file")});
    cases.append({QStringLiteral("image damaged, records intact"),
                  file([] {
                      QList<QByteArray> lines = GoodFirmware().split('\n');
                      const QByteArray old = QByteArray::fromHex(lines[5].mid(1).trimmed());
                      lines[5] = ChangeDataByte(lines[5], 3, quint8(old[7]) ^ 0x5A).trimmed();
                      return lines.join('\n');
                  }),
                  {},
                  "sim",
                  prefix + QStringLiteral("firmware image damaged \\(CRC mismatch\\)$")});
    cases.append({QStringLiteral("a directory"),
                  [](const QString& folder) { return QDir(folder).mkdir(kFirmwareFile); },
                  {},
                  "sim",
                  prefix + QStringLiteral("is a directory$")});
    cases.append({QStringLiteral("a FIFO nobody writes to"),
                  [](const QString& folder) {
                      return ::mkfifo(QFile::encodeName(folder + u'/' + kFirmwareFile), 0600) == 0;
                  },
                  {},
                  "sim",
                  prefix + QStringLiteral("not a regular file$")});
    cases.append({QStringLiteral("a link to /dev/zero"),
                  [](const QString& folder) {
                      return QFile::link(QStringLiteral("/dev/zero"),
                                         folder + u'/' + kFirmwareFile);
                  },
                  {},
                  "sim",
                  prefix + QStringLiteral("not a regular file$")});
    // A gigabyte of zeros costs nothing as a sparse file; the noise is kept to 64 MB so that
    // the test stays quick. Both are refused by their size before a byte is read.
    cases.append({QStringLiteral("1 GB sparse"),
                  [](const QString& folder) {
                      QFile f(folder + u'/' + kFirmwareFile);
                      return f.open(QIODevice::WriteOnly) && f.resize(qint64(1) << 30);
                  },
                  {},
                  "sim",
                  prefix + QStringLiteral("file too large")});
    cases.append({QStringLiteral("64 MB of noise"),
                  file([] { return RandomBytes(64 << 20); }),
                  {},
                  "sim",
                  prefix + QStringLiteral("file too large")});
    // Exactly as large as a firmware file may be: read in full and parsed.
    cases.append({QStringLiteral("1 MiB of noise"),
                  file([] { return RandomBytes(1 << 20); }),
                  {},
                  "sim",
                  prefix + QStringLiteral("not an Intel HEX file")});
    cases.append({QStringLiteral("1 MiB of records of noise"),
                  file([] {
                      QByteArray text;
                      const QByteArray noise = RandomBytes(1 << 20);
                      for (qsizetype at = 0; text.size() < (1 << 20) - 64; at += 16) {
                          text += ':' + noise.mid(at, 16).toHex().toUpper() + "\r\n";
                      }
                      return text;
                  }),
                  {},
                  "sim",
                  prefix + QStringLiteral("not an Intel HEX file")});
    // The path does not fit the 513-byte buffer: refused before the library is asked.
    cases.append({QStringLiteral("program folder path too long"),
                  good,
                  {},
                  "sim",
                  QStringLiteral("^RQ561: the firmware path '.*/RQ561FW\\.hex' is 6\\d\\d bytes "
                                 "long; at most 512 fit the firmware loader$"),
                  true});

    const QString sim = QStringLiteral("^RQ561_SIM: ");
    cases.append({QStringLiteral("RQ561_SIM: a word"), good, "garbage", "sim",
                  sim + QStringLiteral("'garbage' is not key=value$")});
    cases.append({QStringLiteral("RQ561_SIM: unknown key"), good, "speed=fast", "sim",
                  sim + QStringLiteral("unknown key 'speed'$")});
    cases.append({QStringLiteral("RQ561_SIM: fail_after negative"), good, "fail_after=-1", "sim",
                  sim + QStringLiteral("bad value '-1' for fail_after")});
    cases.append({QStringLiteral("RQ561_SIM: temperature out of range"), good, "temp=1e9", "sim",
                  sim + QStringLiteral("bad value '1e9' for temp")});
    cases.append({QStringLiteral("RQ561_SIM: count beyond 64 bits"), good,
                  "enable_failures=99999999999999999999999", "sim",
                  sim + QStringLiteral("bad value .* for enable_failures")});
    cases.append({QStringLiteral("RQ561_SIM: 100 kB of commas and equals"), good,
                  QByteArray(50000, ',') + QByteArray(50000, '='), "sim", sim});
    cases.append({QStringLiteral("RQ561_SIM: control bytes"), good, QByteArray("\x01\x02\x7f\xff"),
                  "sim", sim + QStringLiteral("'\\\\x01\\\\x02\\\\x7f.*' is not key=value$")});
    cases.append({QStringLiteral("RQ561_SIM: a line break in a value"), good,
                  "temp=25\nfail_after=x", "sim",
                  sim + QStringLiteral("bad value '25\\\\nfail_after=x' for temp")});

    const QString board = QStringLiteral("^RQ561_BOARD: ");
    cases.append({QStringLiteral("RQ561_BOARD: unknown transport"),
                  good,
                  {},
                  "usb2",
                  board + QStringLiteral("unknown transport 'usb2'")});
    cases.append({QStringLiteral("RQ561_BOARD: no evaluation board on the USB"),
                  good,
                  {},
                  "usb",
                  QStringLiteral("^RQ561 board: no evaluation board found on the USB")});
    cases.append({QStringLiteral("RQ561_BOARD: no such adapter"),
                  good,
                  {},
                  "i2c:/nonexistent/i2c-9",
                  QStringLiteral("^RQ561 board: cannot open /nonexistent/i2c-9: ")});
    cases.append({QStringLiteral("RQ561_BOARD: not an adapter"),
                  good,
                  {},
                  "i2c:/dev/null",
                  QStringLiteral("^RQ561 board: cannot query the functions of /dev/null")});
    cases.append({QStringLiteral("RQ561_BOARD: empty adapter"), good, {}, "i2c:", board});
    cases.append({QStringLiteral("RQ561_BOARD: garbage options"),
                  good,
                  {},
                  "i2c:/dev/null,rq561=0x99,lm75=banana,,,=",
                  board});
    cases.append({QStringLiteral("RQ561_BOARD: control bytes"),
                  good,
                  {},
                  "\x01\x02\x7f\xff",
                  board + QStringLiteral("unknown transport")});
    return cases;
}

const QList<BadStart>& Cases() {
    static const QList<BadStart> cases = MakeCases();
    return cases;
}

// The lines the library wrote; Qt's own notes about the test machine are not the program's.
QStringList DiagnosticLines(const QByteArray& stderrText) {
    QStringList lines;
    for (const QString& line :
         QString::fromLocal8Bit(stderrText).split(u'\n', Qt::SkipEmptyParts)) {
        if (!line.startsWith(QLatin1String("QStandardPaths: "))) lines << line;
    }
    return lines;
}

// --probe: what a copy of this program, started from its own folder, finds there.
int Probe(int argc, char* argv[]) {
    QApplication app(argc, argv);
    std::printf("writable=%d\n", QFileInfo(QCoreApplication::applicationDirPath()).isWritable());
    std::printf("logFolder=%s\n", qPrintable(LogInitialFolder()));
    SimSession::Options options;
    options.sim = "temp=25";
    // A trace only where the test asks for one.
    options.tracePath = qEnvironmentVariable("RQ561_PROBE_TRACE");
    options.trace = !options.tracePath.isEmpty();
    options.programFolder.clear();  // the firmware from the program's own folder
    options.fatalThrows = false;
    SimSession h(options);
    h.ShowWindow();
    h.Load();
    std::printf("started=%d\n", App().DeviceAddress == 72);
    return 0;
}

}  // namespace

class BadEnvironment : public QObject {
    Q_OBJECT

private slots:
    void badStart_data() {
        QTest::addColumn<int>("index");
        for (int i = 0; i < Cases().size(); ++i) QTest::newRow(qPrintable(Cases()[i].name)) << i;
    }

    void badStart() {
        QFETCH(int, index);
        const BadStart& c = Cases()[index];
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QString folder = dir.filePath(QStringLiteral("program"));
        if (c.longFolder) {
            // Long enough that the firmware path exceeds 512 bytes, short enough for the system.
            for (int i = 0; i < 3; ++i) folder += u'/' + QString(200, QChar(u'a' + i));
        }
        QVERIFY(QDir().mkpath(folder));
        QVERIFY2(c.makeFolder(folder), "could not set up the program folder");
        const QString trace = dir.filePath(QStringLiteral("trace.txt"));

        const ChildOutcome o = RunInChild(
            [&] {
                SimSession::Options options;
                options.sim = c.sim;
                options.board = c.board;
                options.programFolder = folder;
                options.tracePath = trace;
                options.fatalThrows = false;
                SimSession h(options);
                ReportToParent(h);
                h.ShowWindow();
                h.Load();
            },
            60000);
        ExpectFatalEnd(o, 0, kFirmwareMessage);
        if (QTest::currentTestFailed()) return;
        QCOMPARE(TraceFile(trace).Requests(), QStringList());

        const QStringList lines = DiagnosticLines(o.stderrText);
        if (c.diagnostic.isEmpty()) {
            QCOMPARE(lines, QStringList());
            return;
        }
        QCOMPARE(lines.size(), 1);
        QVERIFY2(QRegularExpression(c.diagnostic).match(lines[0]).hasMatch(), qPrintable(lines[0]));
        qInfo("%s", qPrintable(lines[0].left(200)));
    }

    // A program folder the user may not write to: the start-up reads its firmware from there
    // all the same, and the log dialog opens in the home folder instead. As root only a
    // read-only mount stops writes, so the copy runs in a mount namespace of its own where
    // its folder is bound read-only; elsewhere the folder's write permission is taken away.
    // Whatever bytes the program folder's name holds, the firmware beside the executable is
    // found, and the trace keeps one line per call. Started through the shell, which hands the
    // bytes on untouched where a QString would not.
    void oddProgramFolderName_data() {
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("not UTF-8") << QByteArray("x\xe9y");
        QTest::newRow("line break") << QByteArray("a\nb");
    }

    void oddProgramFolderName() {
        QFETCH(QByteArray, name);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QByteArray folder = QFile::encodeName(dir.path()) + '/' + name;
        QCOMPARE(::mkdir(folder.constData(), 0700), 0);
        // QTemporaryDir cannot spell every name; the folder goes by its bytes.
        struct Remove {
            std::string path;
            ~Remove() {
                std::error_code ignored;
                std::filesystem::remove_all(path, ignored);
            }
        } remove{folder.toStdString()};
        const QByteArray copy = folder + "/badenv_probe";
        std::error_code error;
        QVERIFY(std::filesystem::copy_file(
            QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString(),
            copy.toStdString(), error));
        std::filesystem::permissions(copy.toStdString(), std::filesystem::perms::owner_all);
        QVERIFY(WriteFileBytes(dir.filePath(QStringLiteral("RQ561FW.hex")), GoodFirmware()));
        QVERIFY(
            std::filesystem::copy_file(dir.filePath(QStringLiteral("RQ561FW.hex")).toStdString(),
                                       (folder + "/RQ561FW.hex").toStdString(), error));
        const QString trace = dir.filePath(QStringLiteral("trace.txt"));

        const QByteArray command =
            "RQ561_PROBE_TRACE='" + QFile::encodeName(trace) + "' '" + copy + "' --probe 2>&1";
        FILE* pipe = ::popen(command.constData(), "r");
        QVERIFY(pipe != nullptr);
        QByteArray out;
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
        const int status = ::pclose(pipe);
        QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) == 0, out.constData());
        QVERIFY2(out.contains("started=1\n"), out.constData());

        QFile file(trace);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray first = file.readLine();
        const QByteArray escaped = QByteArray(name).replace("\n", "\\n");
        QCOMPARE(first, "LoadFirmWare " + QFile::encodeName(dir.path()) + '/' + escaped +
                            "/RQ561FW.hex -> 0\n");
        QVERIFY(file.readLine().startsWith("VendorIORequest 221 "));
    }

    void readOnlyProgramFolder_data() {
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("writable folder") << false;
        QTest::newRow("read-only folder") << true;
    }

    void readOnlyProgramFolder() {
        QFETCH(bool, readOnly);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString folder = dir.filePath(QStringLiteral("program"));
        const QString home = dir.filePath(QStringLiteral("home"));
        QVERIFY(QDir().mkpath(folder) && QDir().mkpath(home));
        const QString copy = folder + QStringLiteral("/badenv_probe");
        QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), copy));
        QVERIFY(WriteFileBytes(folder + u'/' + kFirmwareFile, GoodFirmware()));

        QString program = copy;
        QStringList args{QStringLiteral("--probe")};
        QString why;
        if (readOnly &&
            !ReadOnlyLaunch(folder, QStringLiteral("badenv_probe"), args, program, args, why)) {
            QSKIP(qPrintable(why));
        }
        QProcess probe;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home);
        probe.setProcessEnvironment(env);
        probe.start(program, args);
        QVERIFY(probe.waitForFinished(60000));
        RestoreFolder(folder);
        const QByteArray err = probe.readAllStandardError();
        if (readOnly && ::geteuid() == 0 && err.contains("mount")) {
            QSKIP(qPrintable(QStringLiteral("no read-only mount here: ") +
                             QString::fromLocal8Bit(err.trimmed())));
        }
        QVERIFY2(probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0,
                 err.constData());
        const QString out = QString::fromLocal8Bit(probe.readAllStandardOutput());
        const QStringList expected{
            QStringLiteral("writable=%1").arg(readOnly ? 0 : 1),
            QStringLiteral("logFolder=%1").arg(readOnly ? home : folder),
            QStringLiteral("started=1"),
        };
        QCOMPARE(out.split(u'\n', Qt::SkipEmptyParts), expected);
    }
};

int main(int argc, char* argv[]) {
    if (argc > 1 && qstrcmp(argv[1], "--probe") == 0) return Probe(argc, argv);
    QApplication app(argc, argv);
    BadEnvironment tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "badenv_tests.moc"
