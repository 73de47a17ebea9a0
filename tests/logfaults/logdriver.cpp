// Faults that only the world outside the program can cause, applied to logchild:
//
//   logdriver enospc LOGCHILD   the disk full at a chosen write (strace fault injection); exits
//                               77 (skipped) when strace is missing or cannot trace
//   logdriver sigkill LOGCHILD  the program killed with SIGKILL at random moments while it logs
//   logdriver sync LOGCHILD     when the log reaches the disk (strace): with the header, its
//                               folder for a new file, then at most every 10 s, and at the stop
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

#include "childprocess.h"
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
    const ProgramRun r = RunProgram(program, args, ChildEnvironment(), 120'000);
    *exitCode = r.exitCode;
    if (!r.finished) return {};
    if (r.exitCode != 0 && !r.err.isEmpty()) std::fprintf(stderr, "%s", r.err.constData());
    return QString::fromLocal8Bit(r.out);
}

// strace, or "" after saying why it cannot be used here.
QString UsableStrace() {
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    if (strace.isEmpty()) {
        std::printf("strace is not installed: skipped\n");
        return {};
    }
    int code = 0;
    Run(strace, {"-f", "-qq", "-o", "/dev/null", "true"}, &code);
    if (code != 0) {
        std::printf("strace cannot trace here: skipped\n");
        return {};
    }
    return strace;
}

int DiskFull(const QString& child) {
    const QString strace = UsableStrace();
    if (strace.isEmpty()) return SkipCode;
    int code = 0;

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

// 100 lines at 250 ms take 26 s of the program's clock (a line every 26 ticks of 10 ms). The
// header is synced with the new file's folder; then a line is synced when 10 s have passed
// since the last sync, 38 to 40 lines later; the lines after the last of those are synced when
// logging stops.
int Synced(const QString& child) {
    const QString strace = UsableStrace();
    if (strace.isEmpty()) return SkipCode;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("synced.csv"));
    const QString calls = dir.filePath(QStringLiteral("calls.txt"));
    int code = 0;
    Run(strace,
        {"-f", "-qq", "-y", "-o", calls, "-e", "trace=write,fdatasync,fsync", child, path, "250",
         "100"},
        &code);
    Check(code == 0, QStringLiteral("the program ended with %1").arg(code));

    // W: a write to the log, S: the log synced, D: its folder synced.
    QString events;
    const QString file = QLatin1Char('<') + path + QLatin1Char('>');
    const QString folder = QLatin1Char('<') + dir.path() + QLatin1Char('>');
    for (const QByteArray& raw : ReadFileBytes(calls).split('\n')) {
        const QString line = QString::fromLocal8Bit(raw);
        if (line.contains(QLatin1String(" write(")) && line.contains(file)) events += u'W';
        if (line.contains(QLatin1String(" fdatasync(")) && line.contains(file)) events += u'S';
        if (line.contains(QLatin1String(" fsync(")) && line.contains(folder)) events += u'D';
    }
    std::printf("%s\n", qPrintable(events));
    Check(events.startsWith(QLatin1String("WSD")),
          QStringLiteral("the header is not synced with its folder: %1").arg(events.left(10)));
    Check(events.count(u'W') == 101, QStringLiteral("%1 writes").arg(events.count(u'W')));
    Check(events.endsWith(u'S'), QStringLiteral("the stop does not sync the last lines"));
    const QStringList runs = events.mid(3).split(u'S', Qt::SkipEmptyParts);
    for (qsizetype i = 0; i + 1 < runs.size(); ++i) {
        Check(runs[i] == QString(runs[i].size(), u'W') && runs[i].size() >= 38 &&
                  runs[i].size() <= 40,
              QStringLiteral("%1 lines between two syncs").arg(runs[i].size()));
    }
    Check(runs.size() == 3 && runs.last().size() < 38,
          QStringLiteral("%1 syncs while logging").arg(runs.size()));
    return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() == 3 && args[1] == QLatin1String("enospc")) return DiskFull(args[2]);
    if (args.size() == 3 && args[1] == QLatin1String("sigkill")) return Killed(args[2]);
    if (args.size() == 3 && args[1] == QLatin1String("sync")) return Synced(args[2]);
    std::fprintf(stderr, "usage: logdriver enospc|sigkill|sync LOGCHILD\n");
    return 2;
}
