/*
 * Maps SensorKind to and from its command-line names and window titles, and formats addresses.
 * SensorKindFromName accepts only the exact lowercase names. KindOf prefers a named kind over the
 * address default.
 */
#include "sensor/sensorkind.h"

#include "sensor/sensor.h"

QString SensorKindName(SensorKind kind) {
    return kind == SensorKind::LM75 ? QStringLiteral("lm75") : QStringLiteral("rq561");
}

QString SensorKindTitle(SensorKind kind) {
    return kind == SensorKind::LM75 ? QStringLiteral("LM75") : QStringLiteral("RQ561");
}

std::optional<SensorKind> SensorKindFromName(const QString& name) {
    if (name == QLatin1String("rq561")) return SensorKind::RQ561;
    if (name == QLatin1String("lm75")) return SensorKind::LM75;
    return std::nullopt;
}

SensorKind DefaultKindAt(int32_t address) {
    return address == RQ561Address ? SensorKind::RQ561 : SensorKind::LM75;
}

SensorKind KindOf(int32_t address, std::optional<SensorKind> named) {
    return named.value_or(DefaultKindAt(address));
}

QString AddressText(int32_t address) {
    // The address is written as two-digit lowercase hex.
    return QStringLiteral("0x%1").arg(address, 2, 16, QLatin1Char('0'));
}

QString SensorName(int32_t address, SensorKind kind) {
    return AddressText(address) + QLatin1Char(' ') + SensorKindTitle(kind);
}
