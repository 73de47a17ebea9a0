// Faults that only the world outside the program can cause, applied to logchild:
//
//   logdriver enospc LOGCHILD   the disk full at a chosen write (strace fault injection); exits
//                               77 (skipped) when strace is missing or cannot trace
//   logdriver sigkill LOGCHILD  the program killed with SIGKILL at random moments while it logs
//
// Each time the file must parse, hold every line written before the fault intact and end with
// a whole line; where the program lives on, it must have told the user exactly once.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>

#include "logcheck.h"

namespace {

constexpr int SkipCode = 77;
int failures = 0;

void Check(bool ok, const QString& what) {
    if (ok) return;
    ++failures;
    std::fprintf(stderr, "FAIL: %s\n", qPrintable(what));
}

QProcessEnvironment ChildEnvironment() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("RQ561_BOARD"), QStringLiteral("sim"));
    // LeakSanitizer stops the process with ptrace at exit, which a traced process cannot allow.
    const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
    env.insert(QStringLiteral("ASAN_OPTIONS"),
               asan + (asan.isEmpty() ? "" : ":") + QStringLiteral("detect_leaks=0"));
    return env;
}

QString Run(const QString& program, const QStringList& args, int* exitCode) {
    QProcess p;
    p.setProcessEnvironment(ChildEnvironment());
    p.start(program, args);
    if (!p.waitForFinished(120'000)) {
        p.kill();
        p.waitForFinished();
        *exitCode = -1;
        return {};
    }
    *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    const QString err = QString::fromLocal8Bit(p.readAllStandardError());
    if (*exitCode != 0 && !err.isEmpty()) std::fprintf(stderr, "%s", qPrintable(err));
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

int DiskFull(const QString& child) {
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    if (strace.isEmpty()) {
        std::printf("strace is not installed: skipped\n");
        return SkipCode;
    }
    int code = 0;
    Run(strace, {"-f", "-qq", "-o", "/dev/null", "true"}, &code);
    if (code != 0) {
        std::printf("strace cannot trace here: skipped\n");
        return SkipCode;
    }

    struct Case {
        const char* name;
        const char* when;  // which writes to the log file fail, counted from the header's
        int linesKept;     // data lines that must survive
        bool started;
    };
    const Case cases[] = {
        {"the header write", "1", 0, false},
        {"the first data line", "2", 0, true},
        {"the 11th data line, and the disk stays full", "12+", 10, true},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        const QString path = dir.filePath(QStringLiteral("full-%1.csv").arg(c.when));
        const QString out =
            Run(strace,
                {"-f", "-qq", "-o", "/dev/null", "-P", path, "-e", "trace=write", "-e",
                 QStringLiteral("inject=write:error=ENOSPC:when=%1").arg(c.when), child, path,
                 "250", "20"},
                &code);
        const QString where = QStringLiteral("disk full at %1: ").arg(c.name);
        Check(code == 0, where + QStringLiteral("the program ended with %1").arg(code));

        QStringList messages;
        for (const QString& line : out.split(u'\n')) {
            if (line.startsWith(QLatin1String("MESSAGE "))) messages.append(line.mid(8));
        }
        Check(messages.size() == 1,
              where +
                  QStringLiteral("%1 messages: %2").arg(messages.size()).arg(messages.join(u'|')));
        if (!messages.isEmpty()) {
            Check(messages[0].contains(QDir::toNativeSeparators(path)) &&
                      messages[0].contains(QLatin1String("No space left on device")),
                  where + QStringLiteral("the message does not name the file and the cause: ") +
                      messages[0]);
        }

        const QByteArray bytes = ReadFileBytes(path);
        const LogFile log = ParseLogFile(bytes);
        Check(log.error.isEmpty(), where + log.error);
        Check(
            log.DataLines() == c.linesKept,
            where +
                QStringLiteral("%1 data lines, expected %2").arg(log.DataLines()).arg(c.linesKept));
        Check(log.sections.size() == (c.started ? 1 : 0),
              where + QStringLiteral("%1 header blocks").arg(log.sections.size()));
        if (!log.sections.isEmpty()) {
            const QString times = CheckTimeColumn(log.sections[0], 0, 0.25);
            Check(times.isEmpty(), where + times);
        }
        std::printf("disk full at %s: %lld bytes kept, %lld data lines, told: %s\n", c.name,
                    static_cast<long long>(bytes.size()), static_cast<long long>(log.DataLines()),
                    qPrintable(messages.value(0)));
    }
    return failures == 0 ? 0 : 1;
}

int Killed(const QString& child) {
    constexpr int rounds = 12;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("killed.csv"));
    QRandomGenerator random(561);
    qint64 size = 0;
    for (int round = 1; round <= rounds; ++round) {
        const QString where = QStringLiteral("kill %1: ").arg(round);
        QProcess p;
        p.setProcessEnvironment(ChildEnvironment());
        // Interval "10": a line on every tick, as fast as the program can go.
        p.start(child, {path, QStringLiteral("10"), QStringLiteral("0")});
        if (!p.waitForStarted()) {
            Check(false, where + QStringLiteral("logchild did not start"));
            return 1;
        }
        // Wait for the header and a few lines of this round, then kill at a random moment.
        for (int i = 0; i < 2000 && QFileInfo(path).size() < size + 200; ++i) QThread::msleep(10);
        QThread::usleep(random.bounded(20'000));
        p.kill();
        p.waitForFinished();
        Check(p.exitStatus() == QProcess::CrashExit,
              where + QStringLiteral("the program ended by itself"));

        const QByteArray bytes = ReadFileBytes(path);
        const LogFile log = ParseLogFile(bytes);
        Check(log.error.isEmpty(), where + log.error);
        Check(log.sections.size() == round,
              where + QStringLiteral("%1 header blocks").arg(log.sections.size()));
        for (const LogSection& s : log.sections) {
            const QString times = CheckTimeColumn(s, 0, 0.01);
            Check(s.hasHeader && times.isEmpty(), where + times);
        }
        Check(bytes.size() > size, where + QStringLiteral("nothing written"));
        std::printf(
            "kill %2d: %lld data lines in this run, %lld bytes in the file\n", round,
            static_cast<long long>(log.sections.isEmpty() ? 0 : log.sections.last().times.size()),
            static_cast<long long>(bytes.size()));
        if (failures > 0) break;
        size = bytes.size();
    }
    return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() == 3 && args[1] == QLatin1String("enospc")) return DiskFull(args[2]);
    if (args.size() == 3 && args[1] == QLatin1String("sigkill")) return Killed(args[2]);
    std::fprintf(stderr, "usage: logdriver enospc|sigkill LOGCHILD\n");
    return 2;
}
