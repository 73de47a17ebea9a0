/*
 * Keeps a metrics file in Prometheus text format for a log run and guards it from other programs.
 * Claim locks an existing file only if it already begins as this program's output. Publish renders
 * each sample's gauges, and Replace writes them to a temporary file, locks it and renames it over
 * the path, so the held descriptor and lock move to each new file. PublishDown repeats the last
 * samples with the up gauge at 0. MetricsPathProblem keeps the log and the metrics from naming one
 * file.
 */
#include "cli/metrics.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>

#include "cli/logoutput.h"
#include "logformat/exactdecimal.h"

namespace {

// One gauge: its name, its help text, and how its value is taken from a sample.
struct Gauge {
    const char* name;
    const char* help;
    double (*value)(const SensorSample&);
};

// Each gauge gets a HELP and TYPE header and one line per sample, in this order.
const Gauge kGauges[] = {
    {"rq561_temperature_celsius", "Temperature the sensor measured, at its full resolution.",
     [](const SensorSample& s) { return s.temperature; }},
    {"rq561_thyst_celsius", "The sensor's THYST setpoint.",
     [](const SensorSample& s) { return s.thyst; }},
    {"rq561_tos_celsius", "The sensor's TOS setpoint.",
     [](const SensorSample& s) { return s.tos; }},
    {"rq561_os_output", "Predicted alert (OS) output: 1 active, 0 inactive.",
     [](const SensorSample& s) { return s.osActive ? 1.0 : 0.0; }},
};

// Every file this program writes starts so; nothing else is replaced.
constexpr char kFirstBytes[] = "# HELP rq561_";

QByteArray Escaped(const QString& value) {
    QByteArray out;
    // Works on the UTF-8 bytes, so characters outside ASCII pass unchanged. Only backslash, double
    // quote and line feed are escaped, as label values require.
    for (const char c : value.toUtf8()) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '"') {
            out += "\\\"";
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
    return out;
}

// `{a="1",b="2"}`, or nothing without pairs.
QByteArray LabelSet(const std::vector<std::pair<QByteArray, QByteArray>>& pairs) {
    if (pairs.empty()) return {};
    QByteArrayList parts;
    // Values are used exactly as given; callers escape them first.
    for (const auto& [name, value] : pairs) parts << name + "=\"" + value + '"';
    return '{' + parts.join(',') + '}';
}

QByteArray Header(const char* name, const char* help) {
    return QByteArray("# HELP ") + name + ' ' + help + "\n# TYPE " + name + " gauge\n";
}

// Where a path lands: its folder with symbolic links resolved, and its name.
QString Destination(const QString& path) {
    const QFileInfo info(path);
    // canonicalFilePath is empty when the folder does not exist. Then the cleaned absolute path is
    // compared instead, without resolving links.
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    if (folder.isEmpty()) return QDir::cleanPath(info.absoluteFilePath());
    return folder + u'/' + info.fileName();
}

}  // namespace

QByteArray PrometheusText(const std::vector<SensorSample>& samples,
                          const std::vector<MetricsLabel>& labels, bool up,
                          std::optional<int64_t> lastSampleUnixMs) {
    std::vector<std::pair<QByteArray, QByteArray>> own;
    for (const MetricsLabel& l : labels) own.emplace_back(l.name.toUtf8(), Escaped(l.value));
    QByteArray out = Header("rq561_up", "1 while the logger reads the board, 0 after it failed.");
    out += "rq561_up" + LabelSet(own) + (up ? " 1\n" : " 0\n");
    if (lastSampleUnixMs) {
        out += Header("rq561_last_sample_timestamp_seconds",
                      "When the last sample was taken, in seconds since 1970 (UTC).");
        out += "rq561_last_sample_timestamp_seconds" + LabelSet(own) + ' ' +
               ExactDecimal(double(*lastSampleUnixMs) / 1000.0) + '\n';
    }
    for (const Gauge& g : kGauges) {
        out += Header(g.name, g.help);
        for (const SensorSample& s : samples) {
            std::vector<std::pair<QByteArray, QByteArray>> pairs = {
                {"address", AddressText(s.sensor.address).toLatin1()},
                {"device", SensorKindName(s.sensor.kind).toLatin1()}};
            pairs.insert(pairs.end(), own.begin(), own.end());
            out += QByteArray(g.name) + LabelSet(pairs) + ' ' + ExactDecimal(g.value(s)) + '\n';
        }
    }
    return out;
}

QString MetricsPathProblem(const QString& output, const QString& metrics) {
    // Standard output or no log file cannot clash with a metrics file.
    if (output.isEmpty() || output == QLatin1String("-")) return {};
    // Equal destinations catch one path written two ways, such as d/../m and m. The device and
    // inode test below also catches two names of one existing file, such as a hard link.
    bool same = Destination(output) == Destination(metrics);
    struct stat a {};
    struct stat b {};
    if (::stat(QFile::encodeName(output).constData(), &a) == 0 &&
        ::stat(QFile::encodeName(metrics).constData(), &b) == 0) {
        same = same || (a.st_dev == b.st_dev && a.st_ino == b.st_ino);
    }
    if (!same) return {};
    return QStringLiteral("--metrics and --output name the same file %1: give each its own")
        .arg(metrics);
}

MetricsFile::~MetricsFile() {
    // Closing the descriptor drops the lock it holds.
    if (fd_ >= 0) ::close(fd_);
}

bool MetricsFile::Claim(const QString& path, QString& reason) {
    path_ = path;
    const QByteArray name = QFile::encodeName(path);
    // The file may be renamed over between the open and the lock: then lock the new one.
    for (int attempt = 0; attempt < 10; ++attempt) {
        struct stat st {};
        // A missing file is claimed without a descriptor. fd_ stays negative, so Replace later
        // refuses any file that appears there in the meantime.
        if (::stat(name.constData(), &st) != 0) return true;  // missing: the first write says why
        if (!S_ISREG(st.st_mode)) {
            reason = QStringLiteral("%1 is not a regular file; not replacing it").arg(path);
            return false;
        }
        // Opened read-only only to lock and check it. O_NONBLOCK keeps the open from blocking
        // should the path have become a FIFO since the stat.
        const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) {
            reason = QStringLiteral("cannot read %1: %2").arg(path, SystemReason(errno));
            return false;
        }
        // An exclusive, non-blocking lock. A lock already held means another logger, so Claim
        // refuses rather than waits.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            reason = QStringLiteral("%1 is kept by another running logger").arg(path);
            return false;
        }
        struct stat locked {};
        struct stat now {};
        // The locked file must still be the one at the path. If it was renamed over, the lock
        // protects nothing and the loop tries the new file.
        if (::fstat(fd, &locked) != 0 || ::stat(name.constData(), &now) != 0 ||
            locked.st_dev != now.st_dev || locked.st_ino != now.st_ino) {
            ::close(fd);
            continue;
        }
        // The terminating zero is left out, so only the text's bytes are compared. A file shorter
        // than that also fails.
        char first[sizeof kFirstBytes - 1] = {};
        if (::pread(fd, first, sizeof first, 0) != ssize_t(sizeof first) ||
            QByteArray(first, sizeof first) != kFirstBytes) {
            ::close(fd);
            reason =
                QStringLiteral("%1 is not a metrics file of rq561-cli; not replacing it").arg(path);
            return false;
        }
        // The descriptor stays open to keep the lock. Its device and inode mark the file that
        // Replace may overwrite.
        fd_ = fd;
        device_ = locked.st_dev;
        inode_ = locked.st_ino;
        return true;
    }
    reason = QStringLiteral("%1 keeps being replaced by another program").arg(path);
    return false;
}

bool MetricsFile::Publish(const std::vector<SensorSample>& samples, int64_t unixMs,
                          QString& reason) {
    // Kept so PublishDown can repeat the last values with up set to 0.
    last_ = samples;
    lastUnixMs_ = unixMs;
    return Replace(PrometheusText(last_, labels_, true, lastUnixMs_), reason);
}

bool MetricsFile::PublishDown(QString& reason) {
    return Replace(PrometheusText(last_, labels_, false, lastUnixMs_), reason);
}

bool MetricsFile::Replace(const QByteArray& bytes, QString& reason) {
    const QByteArray target = QFile::encodeName(path_);
    // The process id keeps two processes' temporary names apart. O_NOFOLLOW refuses a symbolic
    // link at that name, and O_TRUNC clears a stale file left under the same name.
    const QByteArray temporary = target + '.' + QByteArray::number(getpid()) + ".tmp";
    const int fd =
        ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        reason = SystemReason(errno);
        return false;
    }
    // Any failure closes and removes the temporary file, leaving the file at the path untouched.
    auto fail = [&](const QString& why) {
        ::close(fd);
        ::unlink(temporary.constData());
        reason = why;
        return false;
    };
    // Locked before it is renamed into place, so the file at the path is never unlocked.
    int error = WriteFully(fd, bytes);
    // The file is locked only after a full write. A lock failure then reports its errno like a
    // write error.
    if (error == 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) error = errno;
    if (error != 0) return fail(SystemReason(error));
    struct stat now {};
    // Only the file that is held is replaced. A file at the path that is neither the one claimed
    // nor the one last written is refused, as is any file when nothing was claimed. No file at the
    // path is fine.
    if (::stat(target.constData(), &now) == 0 &&
        (fd_ < 0 || now.st_dev != device_ || now.st_ino != inode_)) {
        return fail(QStringLiteral("another program put a file there; not replacing it"));
    }
    // rename replaces the path in one step, so a reader sees either the old file or the new one,
    // whole.
    if (::rename(temporary.constData(), target.constData()) != 0) {
        return fail(SystemReason(errno));
    }
    struct stat mine {};
    ::fstat(fd, &mine);
    // The new file becomes the held one. Closing the old descriptor releases the lock on the file
    // that was replaced.
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
    device_ = mine.st_dev;
    inode_ = mine.st_ino;
    return true;
}
