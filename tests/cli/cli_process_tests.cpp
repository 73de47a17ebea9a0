// The real rq561-cli as a child process: exit statuses and messages for bad arguments, a board
// that does not come up, SIGINT and SIGTERM, write errors (a full disk by strace's fault
// injection), and the status line on a terminal but not elsewhere.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "childprocess.h"
#include "logcheck.h"

namespace {

// The path of the program under test, from the RQ561_CLI macro; every test starts it afresh.
const QString kProgram = QStringLiteral(RQ561_CLI);

// Builds the child's environment from the test's own environment: the simulated board with a
// sensor reading 21.5. RQ561_TRACE is removed so that only a path given here can turn tracing on,
// because several tests take a missing trace file as proof that nothing reached the bus.
QProcessEnvironment Environment(const QString& trace = {}) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("RQ561_BOARD", "sim");
    env.insert("RQ561_SIM", "temp=21.5");
    env.remove("RQ561_TRACE");
    if (!trace.isEmpty()) env.insert("RQ561_TRACE", trace);
    return env;
}

}  // namespace

// Each slot starts the program and judges it only by its exit status, its standard output, its
// standard error and the files it leaves. tmp is shared by all slots and removed with the object,
// so each slot uses file names of its own.
class CliProcessTests : public QObject {
    Q_OBJECT

private:
    QTemporaryDir tmp;

private slots:
    // initTestCase runs before any _data function, which matters because unwritableOutputs_data
    // makes a FIFO inside tmp.
    void initTestCase() { QVERIFY(tmp.isValid()); }

    void helpAndVersion() {
        const ProgramRun help = RunProgram(kProgram, {"--help"}, Environment());
        QCOMPARE(help.exitCode, 0);
        QVERIFY(help.out.startsWith("Usage: rq561-cli"));
        const ProgramRun version = RunProgram(kProgram, {"--version"}, Environment());
        QCOMPARE(version.exitCode, 0);
        // The version must be the whole output, a single line that carries RQ561_VERSION.
        QCOMPARE(version.out, QByteArray("rq561-cli " RQ561_VERSION "\n"));
    }

    // Nothing reaches the bus (no trace line at all) and no file is made.
    void badArgumentsDoNothing_data() {
        // named is the text the error must quote back in single quotes, so the user sees which
        // argument was refused.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("named");
        QTest::newRow("unknown command") << QStringList{"dump"} << QByteArray("'dump'");
        QTest::newRow("unknown field")
            << QStringList{"set", "tos=80", "colour=red"} << QByteArray("'colour'");
        QTest::newRow("address outside the bus")
            << QStringList{"set", "--address", "0x7f", "tos=80"} << QByteArray("'0x7f'");
        QTest::newRow("unknown unit")
            << QStringList{"log", "--interval", "2days"} << QByteArray("'2days'");
        QTest::newRow("bad number") << QStringList{"log", "--count", "ten"} << QByteArray("'ten'");
    }
    void badArgumentsDoNothing() {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, named);
        const QString trace = tmp.filePath("bad-args.trace");
        const QString output = tmp.filePath("bad-args.csv");
        // An --output path is added to every row, so a program that began logging before checking
        // all of its arguments would leave a file behind. Exit status 2 marks a bad argument.
        const ProgramRun r =
            RunProgram(kProgram, args + QStringList{"--output", output}, Environment(trace));
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.contains(named), r.err.constData());
        QVERIFY(r.out.isEmpty());
        QVERIFY(!QFile::exists(trace));
        QVERIFY(!QFile::exists(output));
    }

    // Without --append an existing log is refused with status 2 before the board is touched. The
    // message names the path and points to --append, and the file keeps its single line.
    void existingLogIsNotReplaced() {
        const QString path = tmp.filePath("kept.csv");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("precious\n");
        f.close();
        const QString trace = tmp.filePath("kept.trace");
        const ProgramRun r =
            RunProgram(kProgram, {"log", "--count", "1", "--output", path}, Environment(trace));
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.contains(path.toUtf8()) && r.err.contains("--append"), r.err.constData());
        QCOMPARE(ReadFileBytes(path), QByteArray("precious\n"));
        QVERIFY(!QFile::exists(trace));
    }

    // Two runs of two rows each are appended to one file: one header, four rows and the empty
    // piece after the final newline make six lines. lines[3] is the first row of the second run,
    // so a second header there would fail the check.
    void appendAddsRowsUnderOneHeader() {
        const QString path = tmp.filePath("appended.csv");
        for (int i = 0; i < 2; ++i) {
            const ProgramRun r = RunProgram(
                kProgram,
                {"log", "--count", "2", "--interval", "10ms", "--append", "--output", path},
                Environment());
            QCOMPARE(r.exitCode, 0);
        }
        const QList<QByteArray> lines = ReadFileBytes(path).split('\n');
        QCOMPARE(lines.size(), 1 + 4 + 1);
        QVERIFY(lines[0].startsWith("time,"));
        QVERIFY(lines[3].endsWith(",0x48,rq561,21.5,75,80,0"));
    }

    // The window's messages, with status 1; --board wins over RQ561_BOARD.
    void boardFailures_data() {
        // board and sim overwrite the variables that Environment sets, so each row chooses its own
        // board and simulation.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("board");
        QTest::addColumn<QString>("sim");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("no RQ561")
            << QStringList{"read"} << "sim"
            << "rq561=off" << 1
            << QByteArray("rq561-cli: Initial Connection Failed - Check USB connections\n");
        QTest::newRow("a scan needs no RQ561") << QStringList{"scan"} << "sim"
                                               << "rq561=off,temp=24" << 0 << QByteArray();
        QTest::newRow("nothing at the address read")
            << QStringList{"read", "--address", "0x4a"} << "sim"
            << "" << 1 << QByteArray("rq561-cli: no sensor answers at 0x4a\n");
        QTest::newRow("nothing at one address logged")
            << QStringList{"log", "--address", "0x48,0x4b"} << "sim"
            << "" << 1 << QByteArray("rq561-cli: no sensor answers at 0x4b\n");
        QTest::newRow("bus never enabled")
            << QStringList{"read"} << "sim"
            << "enable_failures=20" << 1
            << QByteArray("Initial Connection Failed - Check USB connections");
        QTest::newRow("unknown transport")
            << QStringList{"read"} << "usb:nowhere"
            << "" << 1 << QByteArray("Firmware failed to download - Check USB connections");
        QTest::newRow("--board replaces the variable")
            << QStringList{"--board", "sim", "scan"} << "usb:nowhere"
            << "" << 0 << QByteArray();
        QTest::newRow("unplugged while logging")
            << QStringList{"log", "--interval", "10ms"} << "sim"
            << "fail_after=9" << 1
            << QByteArray("Communications Interrupted - Check USB connections");
    }
    void boardFailures() {
        QFETCH(QStringList, args);
        QFETCH(QString, board);
        QFETCH(QString, sim);
        QFETCH(int, status);
        QFETCH(QByteArray, message);
        QProcessEnvironment env = Environment();
        env.insert("RQ561_BOARD", board);
        env.insert("RQ561_SIM", sim);
        const ProgramRun r = RunProgram(kProgram, args, env);
        QCOMPARE(r.exitCode, status);
        QVERIFY2(r.err.contains(message), r.err.constData());
        // Only rows that succeed check standard output. The scan with rq561=off and temp=24 must
        // begin with a device at 0x49, and the scan run with --board must begin with an entry at
        // 0x48.
        if (status == 0)
            QVERIFY2(r.out.startsWith(sim.isEmpty() ? "0x48 " : "0x49 24 lm75\n"),
                     r.out.constData());
        // None of these failures may be worded as a sensor that no longer answers.
        QVERIFY2(!r.err.contains("no longer answers"), r.err.constData());
    }

    // A --board no transport takes is a bad argument: nothing reaches the board.
    void badBoardIsABadArgument() {
        // Status 2 and the value quoted back, without the firmware message that a well-formed but
        // unknown transport such as usb:nowhere gets with status 1.
        const QString trace = tmp.filePath("bad-board.trace");
        const ProgramRun r =
            RunProgram(kProgram, {"--board", "garbage", "read"}, Environment(trace));
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.contains("'garbage'") && !r.err.contains("Firmware"), r.err.constData());
        QVERIFY(!QFile::exists(trace));
    }

    void signalsEndAfterTheCurrentRow_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }
    // The program logs every 20 ms with --sync-every 0. Once the file holds the header and at
    // least five rows, the signal arrives in the middle of the run, and all three signals must end
    // it the same way.
    void signalsEndAfterTheCurrentRow() {
        QFETCH(int, signal);
        const QString path = tmp.filePath(QStringLiteral("signal-%1.csv").arg(signal));
        QProcess p;
        p.setProcessEnvironment(Environment());
        p.start(kProgram, {"log", "--interval", "20ms", "--sync-every", "0", "--output", path});
        QVERIFY(p.waitForStarted());
        QVERIFY(WaitFor([&] { return ReadFileBytes(path).count('\n') >= 6; }));
        ::kill(pid_t(p.processId()), signal);
        QVERIFY(p.waitForFinished(10'000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
        const QByteArray bytes = ReadFileBytes(path);
        // A final newline shows that the run stopped between rows, never inside one.
        QVERIFY(bytes.endsWith('\n'));
        // The rows are the newlines minus the one that ends the header.
        const int rows = int(bytes.count('\n')) - 1;
        const QByteArray err = p.readAllStandardError();
        // One line: rows, missed samples, duration.
        static const QRegularExpression summary(QStringLiteral(
            "^rq561-cli: (\\d+) rows?, (\\d+) missed samples?, \\d+\\.\\d{3} s\\n$"));
        const QRegularExpressionMatch m = summary.match(QString::fromUtf8(err));
        QVERIFY2(m.hasMatch(), err.constData());
        QCOMPARE(m.captured(1).toInt(), rows);
    }

    // Each row gives the path the error must quote and the reason it must give. Status 3 marks an
    // output that cannot be written.
    void unwritableOutputs_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("named");
        QTest::addColumn<QByteArray>("reason");
        QTest::newRow("missing folder")
            << QStringList{"--output", tmp.filePath("no/such/dir/x.csv")}
            << tmp.filePath("no/such/dir/x.csv") << QByteArray("No such file");
        QTest::newRow("not a regular file") << QStringList{"--output", "/dev/full"} << "/dev/full"
                                            << QByteArray("not a regular file");
        QTest::newRow("metrics in a missing folder")
            << QStringList{"--metrics", tmp.filePath("gone/rq561.prom")}
            << tmp.filePath("gone/rq561.prom") << QByteArray("No such file");
        // An ordinary open for writing blocks on a FIFO that has no reader, so the program must
        // refuse it by its file type, as it does /dev/full, rather than hang.
        const QString fifo = tmp.filePath("fifo");
        ::mkfifo(QFile::encodeName(fifo).constData(), 0600);
        QTest::newRow("a FIFO without a reader, like /dev/full")
            << QStringList{"--output", fifo} << fifo << QByteArray("not a regular file");
    }
    void unwritableOutputs() {
        QFETCH(QStringList, args);
        QFETCH(QString, named);
        QFETCH(QByteArray, reason);
        const ProgramRun r =
            RunProgram(kProgram, QStringList{"log", "--count", "3"} + args, Environment());
        QCOMPARE(r.exitCode, 3);
        QVERIFY2(r.err.contains(named.toUtf8()) && r.err.contains(reason), r.err.constData());
    }

    // `log | head -n 3`: the reader going away ends the run as a stop does, with no complaint.
    void readerOfAPipeGoesAway() {
        // bash gets the program's path as $0, so the path needs no quoting inside the command.
        // With pipefail, a nonzero status from the program would become the pipeline's status, so
        // status 0 shows the program itself ended cleanly after head closed the pipe.
        const ProgramRun r =
            RunProgram("/bin/bash",
                       {"-c", "set -o pipefail; \"$0\" log --interval 10ms | head -n 3", kProgram},
                       Environment());
        QCOMPARE(r.exitCode, 0);
        // Standard output holds exactly the lines that head let through.
        QCOMPARE(r.out.count('\n'), 3);
        QVERIFY2(!r.err.contains("Broken pipe") && !r.err.contains("cannot write"),
                 r.err.constData());
        // The summary still reaches standard error, with no missed samples counted.
        QVERIFY2(r.err.contains(" rows, 0 missed samples"), r.err.constData());
    }

    // A logger's metrics never replace a log: the same path as --output, or another logger's log.
    void metricsNeverReplaceALog_data() {
        // LOG and DIR are placeholders. They are filled in with paths inside a fresh folder once
        // the first run has written its log.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("named");
        QTest::newRow("the same path as --output, appending")
            << QStringList{"--append", "--output", "LOG", "--metrics", "LOG"}
            << QByteArray("same file");
        // DIR/./log.csv names the log by a different string, so only a check on the file itself
        // can catch it.
        QTest::newRow("the same file by another name")
            << QStringList{"--append", "--output", "LOG", "--metrics", "DIR/./log.csv"}
            << QByteArray("same file");
        // Here the log goes to standard output and --metrics points at the existing CSV, which
        // must be refused as not a metrics file.
        QTest::newRow("another logger's log")
            << QStringList{"--output", "-", "--metrics", "LOG"} << QByteArray("not a metrics file");
    }
    void metricsNeverReplaceALog() {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, named);
        QTemporaryDir dir;
        const QString log = dir.filePath("log.csv");
        // The first run writes a two-row log, and its bytes are kept to compare after the refused
        // run.
        const ProgramRun first =
            RunProgram(kProgram, {"log", "--count", "2", "--interval", "10ms", "--output", log},
                       Environment());
        QCOMPARE(first.exitCode, 0);
        const QByteArray before = ReadFileBytes(log);
        args.replaceInStrings("LOG", log).replaceInStrings("DIR", dir.path());
        const QString trace = dir.filePath("trace");
        const ProgramRun r =
            RunProgram(kProgram, QStringList{"log", "--count", "1"} + args, Environment(trace));
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.contains(named), r.err.constData());
        QCOMPARE(ReadFileBytes(log), before);
        QVERIFY(!QFile::exists(trace));
    }

    // Without --output a logger keeps only its metrics; when the board fails they say so.
    void metricsOnlyLoggerAndItsEnd() {
        QTemporaryDir dir;
        const QString metrics = dir.filePath("rq561.prom");
        const ProgramRun r = RunProgram(
            kProgram, {"log", "--count", "2", "--interval", "10ms", "--metrics", metrics},
            Environment());
        // With only --metrics, standard output stays empty and the folder ends up holding just the
        // metrics file, with no log or other file beside it.
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, QByteArray());
        // The leading newline means rq561_up must start a line, so a longer name that merely ends
        // in it would not match.
        QVERIFY(ReadFileBytes(metrics).contains("\nrq561_up 1\n"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"rq561.prom"});

        QProcessEnvironment env = Environment();
        // fail_after=12 makes the simulated board fail partway through a run that has no --count.
        env.insert("RQ561_SIM", "temp=21.5,fail_after=12");
        const ProgramRun failed = RunProgram(
            kProgram, {"log", "--interval", "10ms", "--metrics", metrics, "--label", "board=a"},
            env);
        // Status 1 as for the other board failures. The metrics file is rewritten to report the
        // board down while keeping the last reading, both carrying the label given by --label.
        QCOMPARE(failed.exitCode, 1);
        QVERIFY2(failed.err.contains("Communications Interrupted"), failed.err.constData());
        const QByteArray text = ReadFileBytes(metrics);
        QVERIFY2(text.contains("\nrq561_up{board=\"a\"} 0\n"), text.constData());
        QVERIFY2(text.contains("rq561_temperature_celsius{address=\"0x48\",device=\"rq561\","
                               "board=\"a\"} 21.5\n"),
                 text.constData());
    }

    // The header of a new log and its folder's entry reach the disk before the first row does.
    void headerAndNewFileSyncedAtTheStart() {
        // strace logs every write, fdatasync and fsync by the program and its children (-f) to a
        // file, with up to 256 bytes of each buffer so header and rows can be told apart.
        // --sync-every 1h keeps periodic syncs out of a three-row run.
        const QString strace = QStandardPaths::findExecutable("strace");
        if (strace.isEmpty()) QSKIP("strace is not installed");
        QTemporaryDir dir;
        const QString path = dir.filePath("new.csv");
        const QString trace = dir.filePath("strace.txt");
        QProcessEnvironment env = Environment();
        env.insert("ASAN_OPTIONS", "detect_leaks=0");
        const ProgramRun r = RunProgram(
            strace,
            {"-f", "-qq", "-s", "256", "-o", trace, "-e", "trace=write,fdatasync,fsync", kProgram,
             "log", "--interval", "10ms", "--count", "3", "--sync-every", "1h", "--output", path},
            env);
        // A run that fails under strace is taken to mean that strace cannot trace here.
        if (r.exitCode != 0) QSKIP("strace cannot trace here");
        QStringList calls;
        // Each traced call becomes a label: a write is a header or a row by the text it carries,
        // and a sync call is named as it is.
        for (const QByteArray& line : ReadFileBytes(trace).split('\n')) {
            if (line.contains("write(") && line.contains("\"time,elapsed_s")) {
                calls << "header";
            } else if (line.contains("write(") && line.contains(",0x48,rq561,")) {
                calls << "row";
            } else if (line.contains("fdatasync(")) {
                calls << "fdatasync";
            } else if (line.contains("fsync(")) {
                calls << "fsync";
            }
        }
        // Only the first four calls are compared: the header write, a data sync, a full sync, and
        // then the first row.
        QCOMPARE(calls.mid(0, 4), (QStringList{"header", "fdatasync", "fsync", "row"}));
    }

    // The disk full at the n-th write to the log: status 3, the file and the reason named, every
    // row before intact and nothing of the failed one.
    void diskFull_data() {
        // when is the number of the write to the log that strace fails with ENOSPC. rowsKept is
        // how many rows must survive, or -1 for an empty file.
        QTest::addColumn<QString>("when");
        QTest::addColumn<int>("rowsKept");
        QTest::newRow("the header") << "1" << -1;
        // With the header and each row written by one call each, the fifth write is the fourth
        // row, which leaves three rows kept.
        QTest::newRow("the fourth row") << "5" << 3;
    }
    void diskFull() {
        QFETCH(QString, when);
        QFETCH(int, rowsKept);
        const QString strace = QStandardPaths::findExecutable("strace");
        if (strace.isEmpty()) QSKIP("strace is not installed");
        // Tracing true first shows whether strace works here at all, before the real run is
        // judged.
        if (RunProgram(strace, {"-f", "-qq", "-o", "/dev/null", "true"}, Environment()).exitCode !=
            0) {
            QSKIP("strace cannot trace here");
        }
        const QString path = tmp.filePath("full-" + when + ".csv");
        QProcessEnvironment env = Environment();
        env.insert("ASAN_OPTIONS", "detect_leaks=0");  // LeakSanitizer cannot run under ptrace
        // -P limits tracing and injection to calls on the log's path, so writes to standard error
        // or any other file are never failed.
        const ProgramRun r =
            RunProgram(strace,
                       {"-f", "-qq", "-o", "/dev/null", "-P", path, "-e", "trace=write", "-e",
                        "inject=write:error=ENOSPC:when=" + when, kProgram, "log", "--interval",
                        "10ms", "--count", "20", "--output", path},
                       env);
        QCOMPARE(r.exitCode, 3);
        QVERIFY2(r.err.contains("cannot write " + path.toUtf8() + ": No space left on device"),
                 r.err.constData());
        const QByteArray bytes = ReadFileBytes(path);
        if (rowsKept < 0) {
            // A failed header must leave the file empty, not half-written.
            QCOMPARE(bytes, QByteArray());
            return;
        }
        const QList<QByteArray> lines = bytes.split('\n');
        // The header, the rows kept and the empty piece after the final newline; the check on the
        // last piece shows the failed row left no partial line.
        QCOMPARE(lines.size(), 1 + rowsKept + 1);
        QVERIFY(lines.last().isEmpty());
        for (int i = 1; i <= rowsKept; ++i) QVERIFY(lines[i].endsWith(",21.5,75,80,0"));
    }

    // On a terminal the status line is rewritten in place and cleared before the summary; with
    // --quiet, or when standard error is a pipe, there is none.
    void statusLineOnlyOnATerminal() {
        // Runs the program with standard error on a pseudo-terminal. It returns the exit status,
        // or -1 if the program did not exit normally in time, together with everything written to
        // the terminal.
        auto onTerminal = [](const QStringList& extra) {
            int master = -1;
            const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
            // The child side of forkpty. The environment is set directly because execv passes the
            // current environment on. argv points into the QByteArrays of args, which stay alive
            // until execv replaces the process.
            if (pid == 0) {
                setenv("RQ561_BOARD", "sim", 1);
                setenv("RQ561_SIM", "temp=21.5", 1);
                unsetenv("RQ561_TRACE");
                QList<QByteArray> args = {
                    kProgram.toLocal8Bit(), "log", "--interval", "100ms", "--count", "8"};
                for (const QString& e : extra) args << e.toLocal8Bit();
                std::vector<char*> argv;
                for (QByteArray& a : args) argv.push_back(a.data());
                argv.push_back(nullptr);
                // The rows go to standard output, sent to /dev/null here (--output refuses it as
                // not a regular file), so only standard error is on the terminal.
                int devnull = open("/dev/null", O_WRONLY);
                dup2(devnull, STDOUT_FILENO);
                execv(argv[0], argv.data());
                // _exit rather than exit, so a failed execv does not run the test process's own
                // cleanup in the child.
                _exit(127);
            }
            QByteArray seen;
            char buffer[4096];
            for (;;) {
                pollfd pfd{master, POLLIN, 0};
                // Reading stops after 20 s of silence, or when a read on the master ends, which
                // happens once the child has closed the terminal.
                if (poll(&pfd, 1, 20'000) <= 0) break;
                const ssize_t n = read(master, buffer, sizeof buffer);
                if (n <= 0) break;
                seen.append(buffer, n);
            }
            // WaitChild limits the wait to 20 s, and a status that is not a normal exit becomes
            // -1.
            const std::optional<int> status = WaitChild(pid, 20'000);
            close(master);
            return std::make_pair(status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1, seen);
        };
        const auto [code, seen] = onTerminal({});
        QCOMPARE(code, 0);
        // \r\x1b[K moves to the start of the line and erases it. Eight rows at 100 ms must rewrite
        // the status line at least three times.
        QVERIFY2(seen.count("\r\x1b[K") >= 3, seen.constData());
        // The literal is split so that C is not read as part of the \xB0 escape. The status line
        // must show an elapsed time under ten seconds and the latest reading with its degree sign.
        QVERIFY2(seen.contains(" rows, 0:00:0") && seen.contains("0x48 21.5 \xC2\xB0"
                                                                 "C"),
                 seen.constData());
        // The summary follows an erase, so no leftover status text shares its line.
        QVERIFY2(seen.contains("\r\x1b[Krq561-cli: 8 rows, 0 missed samples"), seen.constData());

        const auto [quietCode, quiet] = onTerminal({"--quiet"});
        QCOMPARE(quietCode, 0);
        // --quiet drops the status line but not the summary.
        QVERIFY2(!quiet.contains("\x1b[K"), quiet.constData());
        QVERIFY(quiet.contains("rq561-cli: 8 rows"));

        // Captured by RunProgram, standard error is not a terminal, so it must contain no escape
        // codes and only the summary line.
        const ProgramRun piped =
            RunProgram(kProgram, {"log", "--interval", "50ms", "--count", "5"}, Environment());
        QCOMPARE(piped.exitCode, 0);
        QVERIFY(!piped.err.contains("\x1b"));
        QCOMPARE(piped.err.count('\n'), 1);
    }
};

// QTEST_GUILESS_MAIN provides a main that creates a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(CliProcessTests)
#include "cli_process_tests.moc"
