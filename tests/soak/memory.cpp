/*
 * Reads this process's resident memory in KiB: the peak from getrusage, and the current value from
 * the VmRSS line of /proc/self/status, or −1 if that cannot be read.
 */
#include "memory.h"

#include <sys/resource.h>

#include <QByteArray>
#include <QFile>

long PeakRssKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

long CurrentRssKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}
