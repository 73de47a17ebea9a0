#include "cli/metrics.h"

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>

#include "cli/logoutput.h"
#include "logformat/csvrows.h"

namespace {

struct Gauge {
    const char* name;
    const char* help;
    double (*value)(const SensorSample&);
};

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

}  // namespace

QByteArray PrometheusText(const std::vector<SensorSample>& samples) {
    QByteArray out;
    for (const Gauge& g : kGauges) {
        out += QByteArray("# HELP ") + g.name + ' ' + g.help + '\n';
        out += QByteArray("# TYPE ") + g.name + " gauge\n";
        for (const SensorSample& s : samples) {
            out += QByteArray(g.name) + "{address=\"" + AddressText(s.sensor.address).toLatin1() +
                   "\",device=\"" + SensorKindName(s.sensor.kind).toLatin1() + "\"} " +
                   ExactDecimal(g.value(s)) + '\n';
        }
    }
    return out;
}

bool ReplaceFileAtomically(const QString& path, const QByteArray& bytes, QString& reason) {
    const QByteArray target = QFile::encodeName(path);
    const QByteArray temporary = target + '.' + QByteArray::number(getpid()) + ".tmp";
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        reason = SystemReason(errno);
        return false;
    }
    int error = WriteFully(fd, bytes);
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && ::rename(temporary.constData(), target.constData()) != 0) error = errno;
    if (error != 0) {
        ::unlink(temporary.constData());
        reason = SystemReason(error);
        return false;
    }
    return true;
}
