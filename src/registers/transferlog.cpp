/*
 * Keeps the last 500 board-library calls in a fixed ring and turns each one into monitor text.
 * AccessOf takes a byte or word transfer apart into address, pointer and value. MeaningText builds
 * on it with register names and degrees, RequestText echoes the raw call, and MonitorLine joins
 * the two after the time. Add, At and Clear share head_ and size_: At counts from the oldest kept
 * entry, which Add overwrites once the ring is full.
 */
#include "registers/transferlog.h"

#include <cmath>

#include "registers/registervalues.h"
#include "sensor/sensor.h"
#include "usbfunctions/transport.h"

// Reads and writes pack their fields differently, so each direction is unpacked on its own. A read
// names the address in value and the pointer in index, and returns its answer MSB first in bytes.
std::optional<RegisterAccess> AccessOf(const TransferEntry& e) {
    if (e.firmwareLoad) return std::nullopt;
    RegisterAccess a;
    a.word = e.request == usbfn::ReqWordTransfer;
    if (!a.word && e.request != usbfn::ReqByteTransfer) return std::nullopt;
    if (e.direction == 1) {
        a.read = true;
        a.address = e.value;
        a.pointer = e.index;
        // A word read answered with bytes 0x19, 0x10 gives value 0x1910. A byte read keeps only
        // bytes[0].
        a.value = a.word ? static_cast<uint16_t>(e.bytes[0] << 8 | e.bytes[1]) : e.bytes[0];
    } else if (e.direction != 0) {
        return std::nullopt;
    } else if (a.word) {
        // A word write carries the pointer in the value's high byte and the word in the index.
        a.address = e.value & 0xFF;
        // A word write with value 0x0348 gives address 0x48 and pointer 3 (TOS). The whole index
        // is the word written.
        a.pointer = (e.value >> 8) & 0xFF;
        a.value = static_cast<uint16_t>(e.index & 0xFFFF);
    } else {
        // A byte write carries the data in the index's high byte.
        a.address = e.value;
        // A byte write with index 0x0201 gives pointer 1 (Configuration) and data 0x02.
        a.pointer = e.index & 0xFF;
        a.value = static_cast<uint16_t>((e.index >> 8) & 0xFF);
    }
    return a;
}

// Once size_ reaches Capacity, each Add overwrites the oldest entry. size_ stays at Capacity while
// total_ keeps counting.
void TransferLog::Add(const TransferEntry& entry) {
    ring_[head_] = entry;
    head_ = (head_ + 1) % Capacity;
    if (size_ < Capacity) ++size_;
    ++total_;
}

// Only the indices reset. total_ is kept, so Total still counts the cleared calls.
void TransferLog::Clear() {
    head_ = 0;
    size_ = 0;
}

// The oldest kept entry lies size_ slots behind head_. Adding Capacity before subtracting keeps
// the unsigned sum from going below zero. i must be below Size(); it is not checked. Example:
// head_ 3, size_ 500, i 0 gives slot 3, the one Add fills next.
const TransferEntry& TransferLog::At(std::size_t i) const {
    return ring_[(head_ + Capacity - size_ + i) % Capacity];
}

// Rounds to whole milliseconds, then splits the value. Example: 18062345 ms gives 5 h, 1 min, 2 s
// and 345 ms, shown as "05:01:02.345". The hours are taken modulo 24.
QString TimeText(float timeOfDay) {
    const auto ms = static_cast<int64_t>(std::llround(static_cast<double>(timeOfDay) * 1000.0));
    return QStringLiteral("%1:%2:%3.%4")
        .arg(ms / 3600000 % 24, 2, 10, QLatin1Char('0'))
        .arg(ms / 60000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

QString RequestText(const TransferEntry& e) {
    if (e.firmwareLoad) {
        return QStringLiteral("LoadFirmWare %1 -> %2")
            .arg(QString::fromLocal8Bit(e.path.c_str()))
            .arg(e.result);
    }
    QString text = QStringLiteral("VendorIORequest %1 %2 %3 %4 %5 -> %6")
                       .arg(e.request)
                       .arg(e.value)
                       .arg(e.index)
                       .arg(e.direction)
                       .arg(e.length)
                       .arg(e.result);
    // Answer bytes are shown only for a successful read, at most the two that bytes holds, as
    // two-digit hex.
    if (e.result == 0 && e.direction == 1) {
        for (uint16_t i = 0; i < e.length && i < 2; ++i) {
            text += QStringLiteral(" %1").arg(e.bytes[i], 2, 16, QLatin1Char('0'));
        }
    }
    return text;
}

namespace {

QString At(int32_t address) {
    return QStringLiteral("@0x%1").arg(address, 2, 16, QLatin1Char('0'));
}

QString Failed(int16_t result) { return QStringLiteral("failed (%1)").arg(result); }

}  // namespace

QString MeaningText(const TransferEntry& e) {
    const bool ok = e.result == 0;
    if (e.firmwareLoad) {
        // A firmware load counts as ok for any non-negative result. Every other call needs exactly
        // 0.
        return QStringLiteral("load firmware -> ") +
               (e.result >= 0 ? QStringLiteral("ok") : Failed(e.result));
    }
    if (e.request == usbfn::ReqBusEnable) {
        return QStringLiteral("bus enable -> ") + (ok ? QStringLiteral("ok") : Failed(e.result));
    }
    const std::optional<RegisterAccess> a = AccessOf(e);
    if (!a) {
        return QStringLiteral("request %1 -> %2")
            .arg(e.request)
            .arg(ok ? QStringLiteral("ok") : Failed(e.result));
    }
    const QString size = a->word ? QStringLiteral("word") : QStringLiteral("byte");
    // Degrees are added only when a whole word of a temperature or setpoint register was moved. A
    // byte of one of those registers holds only its high byte, which is marked below instead.
    const QString degrees = a->word && IsWordRegister(a->pointer)
                                ? QStringLiteral(" = ") + DegreesText(a->value)
                                : QString();
    if (a->read) {
        QString text =
            QStringLiteral("read %1 %2 %3 -> ").arg(size, RegisterName(a->pointer), At(a->address));
        // A failed read shows no value, since bytes is filled only after a successful read.
        if (!ok) return text + Failed(e.result);
        text += RawText(a->value, a->word) + degrees;
        if (!a->word && IsWordRegister(a->pointer)) text += QStringLiteral(" (high byte)");
        return text;
    }
    QString text =
        QStringLiteral("write %1 %2 %3 <- %4")
            .arg(size, RegisterName(a->pointer), At(a->address), RawText(a->value, a->word)) +
        degrees;
    if (!a->word && a->pointer == RegOneShot) text += QStringLiteral(" (start one conversion)");
    return ok ? text : text + QStringLiteral(" -> ") + Failed(e.result);
}

// The parts come in this order: time, meaning, then the raw call in brackets.
QString MonitorLine(const TransferEntry& e) {
    return TimeText(e.timeOfDay) + QStringLiteral("  ") + MeaningText(e) + QStringLiteral("   [") +
           RequestText(e) + QLatin1Char(']');
}
