#include "registers/transferlog.h"

#include <cmath>

#include "registers/registervalues.h"
#include "sensor/sensor.h"
#include "usbfunctions/transport.h"

void TransferLog::Add(const TransferEntry& entry) {
    ring_[head_] = entry;
    head_ = (head_ + 1) % Capacity;
    if (size_ < Capacity) ++size_;
    ++total_;
}

void TransferLog::Clear() {
    head_ = 0;
    size_ = 0;
}

const TransferEntry& TransferLog::At(std::size_t i) const {
    return ring_[(head_ + Capacity - size_ + i) % Capacity];
}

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
        return QStringLiteral("load firmware -> ") +
               (e.result >= 0 ? QStringLiteral("ok") : Failed(e.result));
    }
    const bool byte = e.request == usbfn::ReqByteTransfer;
    const bool word = e.request == usbfn::ReqWordTransfer;
    if (e.request == usbfn::ReqBusEnable) {
        return QStringLiteral("bus enable -> ") + (ok ? QStringLiteral("ok") : Failed(e.result));
    }
    if ((byte || word) && e.direction == 1) {
        const int32_t pointer = e.index;
        QString text = QStringLiteral("read %1 %2 %3 -> ")
                           .arg(byte ? QStringLiteral("byte") : QStringLiteral("word"),
                                RegisterName(pointer), At(e.value));
        if (!ok) return text + Failed(e.result);
        if (byte) {
            text += RawText(e.bytes[0], false);
            if (IsWordRegister(pointer)) text += QStringLiteral(" (high byte)");
            return text;
        }
        const auto value = static_cast<uint16_t>(e.bytes[0] << 8 | e.bytes[1]);
        text += RawText(value, true);
        if (IsWordRegister(pointer)) text += QStringLiteral(" = ") + DegreesText(value);
        return text;
    }
    if (byte && e.direction == 0) {
        const int32_t pointer = e.index & 0xFF;
        const auto data = static_cast<uint16_t>((e.index >> 8) & 0xFF);
        QString text = QStringLiteral("write byte %1 %2 <- %3")
                           .arg(RegisterName(pointer), At(e.value), RawText(data, false));
        if (pointer == RegOneShot) text += QStringLiteral(" (start one conversion)");
        return ok ? text : text + QStringLiteral(" -> ") + Failed(e.result);
    }
    if (word && e.direction == 0) {
        const int32_t pointer = (e.value >> 8) & 0xFF;
        const auto value = static_cast<uint16_t>(e.index & 0xFFFF);
        QString text = QStringLiteral("write word %1 %2 <- %3")
                           .arg(RegisterName(pointer), At(e.value & 0xFF), RawText(value, true));
        if (IsWordRegister(pointer)) text += QStringLiteral(" = ") + DegreesText(value);
        return ok ? text : text + QStringLiteral(" -> ") + Failed(e.result);
    }
    return QStringLiteral("request %1 -> %2")
        .arg(e.request)
        .arg(ok ? QStringLiteral("ok") : Failed(e.result));
}

QString MonitorLine(const TransferEntry& e) {
    return TimeText(e.timeOfDay) + QStringLiteral("  ") + MeaningText(e) + QStringLiteral("   [") +
           RequestText(e) + QLatin1Char(']');
}
