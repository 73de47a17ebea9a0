/*
 * Turns register values into the texts of the Registers table and parses what the user types back
 * into a value to write. Raw text is the hex of a byte or a word. Decoded text is degrees for the
 * three word registers and a comma-separated list of field values for the configuration. Both
 * parsers return a RegisterInput that is either accepted with a value or refused with a message
 * ready for the error label. Setpoint words pass through AcceptSetpoint last, and the
 * configuration parser matches the same prefix-plus-entry texts that ConfigText writes.
 */
#include "registers/registervalues.h"

#include <QRegularExpression>
#include <QStringList>
#include <array>
#include <cmath>
#include <iterator>

#include "sensor/reading.h"
#include "sensor/sensor.h"

namespace {

// The field texts in ConfigText's order; the two Enabled/Disabled fields carry their name,
// so every text names one field value.
struct FieldText {
    ConfigField field;
    QString prefix;
};

const FieldText FieldTexts[] = {
    {ConfigField::ShutDown, {}},
    {ConfigField::IntMode, {}},
    {ConfigField::AlertPolarity, {}},
    {ConfigField::FaultQueue, {}},
    {ConfigField::OneShot, QStringLiteral("One Shot ")},
    {ConfigField::SMBusAlert, QStringLiteral("SMBus Alert ")},
};

// These are the two fields that ConfigText leaves out for the LM75 and that ParseDecodedInput
// refuses for it.
bool OnlyOnRQ561(ConfigField field) {
    return field == ConfigField::OneShot || field == ConfigField::SMBusAlert;
}

RegisterInput Refuse(const QString& error) {
    RegisterInput input;
    input.error = error;
    return input;
}

RegisterInput Accept(uint16_t value) {
    RegisterInput input;
    input.ok = true;
    input.value = value;
    return input;
}

// The entry as a message repeats it: cut short, so that the message keeps to its two lines
// under the table however much was typed.
QString Echo(const QString& text) {
    // A 30-character entry shows as its first 23 characters plus an ellipsis, 24 in all.
    // Surrounding spaces are dropped first.
    constexpr qsizetype Longest = 24;
    const QString trimmed = text.trimmed();
    if (trimmed.size() <= Longest) return trimmed;
    return trimmed.left(Longest - 1) + QChar(0x2026);
}

// All ones is also what the bus gives when nobody answers: the read-back after the write would
// take the sensor for lost and end the program.
RegisterInput AcceptSetpoint(uint16_t word) {
    if (SetpointReadsAsLost(word)) {
        return Refuse(QStringLiteral("%1 reads back as a sensor that no longer answers, which "
                                     "ends the program: not written")
                          .arg(RawText(word, true)));
    }
    return Accept(word);
}

}  // namespace

QString RegisterName(int32_t pointer) {
    switch (pointer) {
        case RegTemperature:
            return QStringLiteral("Temperature");
        case RegConfig:
            return QStringLiteral("Configuration");
        case RegTHYST:
            return QStringLiteral("THYST");
        case RegTOS:
            return QStringLiteral("TOS");
        case RegOneShot:
            return QStringLiteral("One-Shot");
        default:
            // Any other pointer, for example 7, reads "pointer 7".
            return QStringLiteral("pointer %1").arg(pointer);
    }
}

bool IsWordRegister(int32_t pointer) {
    // Configuration and One-Shot are not words, so RawText shows them with two digits.
    return pointer == RegTemperature || pointer == RegTHYST || pointer == RegTOS;
}

QString RawText(uint16_t value, bool word) {
    // Zero-padded to 4 digits for a word and 2 for a byte. Only the digits are upper-cased, so
    // word 0x4b00 gives "0x4B00" and byte 2 gives "0x02".
    return QStringLiteral("0x") +
           QStringLiteral("%1").arg(value, word ? 4 : 2, 16, QLatin1Char('0')).toUpper();
}

QString DegreesText(uint16_t word) {
    // Exact: a multiple of 1/256 needs at most 8 decimals, 'f' with 8 then trimmed.
    QString text = QString::number(WordDegrees(word), 'f', 8);
    while (text.endsWith(QLatin1Char('0'))) text.chop(1);
    // Trailing zeros go first, then a bare point: "75.50000000" becomes "75.5", "75.00000000"
    // becomes "75", and "-0.00000000" becomes "-0" and then "0".
    if (text.endsWith(QLatin1Char('.'))) text.chop(1);
    if (text == QStringLiteral("-0")) text = QStringLiteral("0");
    return text + QStringLiteral(" °C");
}

QString ConfigText(uint8_t config, SensorKind kind) {
    const bool rq561 = kind == SensorKind::RQ561;
    QStringList parts;
    for (const FieldText& f : FieldTexts) {
        // So the LM75 text has four parts and the RQ561 text six.
        if (!rq561 && OnlyOnRQ561(f.field)) continue;
        // FieldEntryIndex picks which of the field's entries the byte selects, and its text is
        // shown after the prefix.
        parts << f.prefix + FieldEntries(f.field).at(FieldEntryIndex(f.field, config));
    }
    return parts.join(QStringLiteral(", "));
}

RegisterInput ParseRawInput(const QString& text, int32_t pointer, SensorKind kind) {
    const bool rq561 = kind == SensorKind::RQ561;
    QString digits = text.trimmed();
    // The prefix is stripped once, case-insensitively, so "0X4b00" becomes "4b00".
    if (digits.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive)) digits = digits.mid(2);
    static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]+$"));
    // An entry of only "0x" leaves no digits and fails here too, since the pattern needs at least
    // one.
    if (!hex.match(digits).hasMatch()) {
        return Refuse(QStringLiteral("'%1' is not hex: use digits 0-9 and A-F, e.g. 0x%2")
                          .arg(Echo(text), pointer == RegConfig ? "02" : "4B00"));
    }
    bool ok = false;
    // More than 8 hex digits are not converted and leave ok false, so they get the out-of-range
    // message instead of overflowing. "000000FF" still converts to 0xFF.
    const qulonglong value = digits.size() <= 8 ? digits.toULongLong(&ok, 16) : 0;
    if (pointer == RegConfig) {
        if (!ok || value > 0xFF) {
            return Refuse(
                QStringLiteral(
                    "%1 is out of range: the configuration register holds one byte, 0x00 to 0xFF")
                    .arg(Echo(text)));
        }
        return Accept(static_cast<uint16_t>(value));
    }
    if (!ok || value > 0xFFFF) {
        return Refuse(
            QStringLiteral("%1 is out of range: one word holds 0x0000 to 0xFFFF").arg(Echo(text)));
    }
    // For example, 0x4B80 has 0 in its low 7 bits and passes, while 0x4B40 has 0x40 there and is
    // refused. The configuration returned above, so this check applies to words only.
    if (!rq561 && (value & 0x7F) != 0) {
        return Refuse(QStringLiteral("the LM75 cannot hold %1: it keeps 9 bits, so the low 7 bits "
                                     "must be 0 (e.g. 0x4B00, 0x4B80)")
                          .arg(RawText(static_cast<uint16_t>(value), true)));
    }
    return AcceptSetpoint(static_cast<uint16_t>(value));
}

RegisterInput ParseDecodedInput(const QString& text, int32_t pointer, SensorKind kind,
                                uint8_t current) {
    const bool rq561 = kind == SensorKind::RQ561;
    if (pointer == RegConfig) {
        // Starts from the current byte, so only FieldWrite's changes for the named fields are
        // applied to it.
        uint8_t config = current;
        // Empty parts are skipped, so a doubled or trailing comma adds no item. A text of only
        // commas gives no items and gets the hint below.
        const QStringList items = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
        if (items.isEmpty()) {
            return Refuse(QStringLiteral(
                "Name field values separated by commas, e.g. Interrupt Mode, 4 Faults"));
        }
        // The value each field was given, by FieldTexts' order: a second, different value
        // for one field is a contradiction, not a later word that wins.
        std::array<QString, std::size(FieldTexts)> named;
        for (const QString& raw : items) {
            // simplified() collapses inner runs of spaces, so "4   Faults" matches "4 Faults".
            const QString item = raw.simplified();
            bool matched = false;
            for (std::size_t i = 0; i < std::size(FieldTexts); ++i) {
                const FieldText& f = FieldTexts[i];
                const QStringList& entries = FieldEntries(f.field);
                for (const QString& entry : entries) {
                    if (item.compare(f.prefix + entry, Qt::CaseInsensitive) != 0) continue;
                    // The check comes after a match, so an LM75 entry naming a One Shot or SMBus
                    // Alert value is refused by name rather than as unknown text.
                    if (!rq561 && OnlyOnRQ561(f.field)) {
                        return Refuse(QStringLiteral("the LM75 has no %1mode")
                                          .arg(f.prefix.isEmpty() ? QString() : f.prefix));
                    }
                    const QString value = f.prefix + entry;
                    // Naming the same value twice passes; only a different second value for one
                    // field is refused.
                    if (!named[i].isEmpty() && named[i] != value) {
                        return Refuse(QStringLiteral("'%1' and '%2' are two values of one field: "
                                                     "name each field once")
                                          .arg(named[i], value));
                    }
                    named[i] = value;
                    config = FieldWrite(f.field, config, entry);
                    matched = true;
                }
            }
            if (!matched) {
                return Refuse(QStringLiteral("'%1' is no configuration field value; use e.g. "
                                             "Interrupt Mode, Active High, 4 Faults")
                                  .arg(Echo(item)));
            }
        }
        return Accept(config);
    }
    // Refuses Temperature, and every pointer that is neither a word register nor the
    // configuration.
    if (!IsWordRegister(pointer) || pointer == RegTemperature) {
        return Refuse(QStringLiteral("%1 cannot be written: the sensor measures it")
                          .arg(RegisterName(pointer)));
    }
    // Accepts entries such as "75", "-10.5", ".5" or "75.", optionally followed by "C" or "°C",
    // with spaces allowed around them. An exponent is not accepted.
    static const QRegularExpression number(
        QStringLiteral("^\\s*([+-]?(?:\\d+(?:\\.\\d*)?|\\.\\d+))\\s*(?:°\\s*C|C)?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = number.match(text);
    if (!m.hasMatch()) {
        return Refuse(QStringLiteral("'%1' is not a temperature: write degrees, e.g. 75 or -10.5")
                          .arg(Echo(text)));
    }
    const QString typed = Echo(m.captured(1));
    const double degrees = m.captured(1).toDouble();
    // The sliders' range. The words above 127 °C (to 0x7FFF) are for Raw.
    if (!(degrees >= -128.0 && degrees <= 127.0)) {
        return Refuse(QStringLiteral("%1 °C is out of range: -128 to 127 °C (Raw takes any word, "
                                     "up to 0x7FFF = 127.996 °C)")
                          .arg(typed));
    }
    // On the LM75, -10.5 is -21 steps and passes, but 10.25 is 20.5 steps and is refused. On the
    // RQ561, 10.1 is 2585.6 steps and is refused. Both steps are powers of two, so the division
    // adds no rounding of its own.
    const double step = rq561 ? 1.0 / 256 : 0.5;
    const double steps = degrees / step;
    if (steps != std::floor(steps)) {
        return Refuse(rq561 ? QStringLiteral("cannot hold %1 °C exactly: the steps are 1/256 °C "
                                             "(0.00390625)")
                                  .arg(typed)
                            : QStringLiteral("the LM75 cannot hold %1 °C: its setpoints go in "
                                             "steps of 0.5 °C")
                                  .arg(typed));
    }
    return AcceptSetpoint(DegreesToWord(degrees));
}
