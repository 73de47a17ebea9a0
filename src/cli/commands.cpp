/*
 * Runs the one-shot commands scan, read and set against the sensor's registers and formats what
 * they return. RunScan turns the bus scan's answers into one text line per address that answered.
 * ReadRegisters fetches the four registers in pointer order. RegisterDumpText and RegisterDumpJson
 * render that same dump and share ConfigFieldValues, so the configuration fields read alike in
 * both. RunSet applies the settings in the order given, and prints each one as soon as it has been
 * written and read back.
 */
#include "cli/commands.h"

#include <QJsonDocument>
#include <QJsonObject>

#include "board/sample.h"
#include "board/usbstuff.h"
#include "logformat/exactdecimal.h"
#include "sensor/reading.h"
#include "sensor/sensor.h"
#include "sensor/sensorkind.h"

namespace {

// Gives "0x" and then lowercase hex padded with zeros to `digits`, e.g. Hex(0x1a, 4) gives
// "0x001a". rightJustified does not truncate, so a wider value keeps all of its digits.
QByteArray Hex(unsigned value, int digits) {
    return "0x" + QByteArray::number(value, 16).rightJustified(digits, '0');
}

// Configuration fields in register order, as `set` names them, with the value each shows.
std::vector<std::pair<QByteArray, QByteArray>> ConfigFieldValues(SensorKind kind, uint8_t config) {
    std::vector<std::pair<QByteArray, QByteArray>> out;
    for (const CliField& field : CliFields()) {
        // Setpoints are separate registers, not bits of the configuration byte. RQ561-only fields
        // are left out for an LM75, so its dump names only fields it has.
        if (field.setpoint || (field.rq561Only && kind == SensorKind::LM75)) continue;
        const int index = FieldEntryIndex(static_cast<ConfigField>(field.configField), config);
        // QStringList::value returns an empty string for an index outside the list, so such an
        // entry shows as "name=" instead of failing.
        out.emplace_back(field.name, field.values.value(index).toLatin1());
    }
    return out;
}

}  // namespace

QByteArray RunScan() {
    QByteArray out;
    for (const ScanAnswer& a : ScanBus()) {
        if (!a.answered) continue;
        // The window's reading of the word, as the start-up's probe shows it.
        const double degrees = WindowDegrees(a.temperature);
        out += AddressText(a.address).toLatin1() + ' ' + ExactDecimal(degrees) + ' ' +
               SensorKindName(DefaultKindAt(a.address)).toLatin1() + '\n';
    }
    return out;
}

std::optional<int32_t> FirstSilentAddress(const std::vector<SensorRef>& sensors) {
    for (const SensorRef& s : sensors) {
        if (!DeviceAnswers(s.address)) return s.address;
    }
    return std::nullopt;
}

RegisterDump ReadRegisters(int32_t address) {
    RegisterDump dump;
    dump.temperature = ReadRegisterRawWord(address, RegTemperature);
    dump.config = static_cast<uint8_t>(ReadRegisterByte(address, RegConfig));
    dump.thyst = ReadRegisterRawWord(address, RegTHYST);
    dump.tos = ReadRegisterRawWord(address, RegTOS);
    return dump;
}

QByteArray RegisterDumpText(const SensorRef& sensor, const RegisterDump& dump) {
    QByteArray out = AddressText(sensor.address).toLatin1() + ' ' +
                     SensorKindName(sensor.kind).toLatin1() + '\n';
    // Each word line holds the pointer, the name padded to 14 columns, four hex digits and the
    // exact degrees.
    auto word = [&out](int pointer, const char* name, uint16_t raw) {
        out += QByteArray::number(pointer) + ' ' + QByteArray(name).leftJustified(14) +
               Hex(raw, 4) + "  " + ExactDecimal(WordDegrees(raw)) +
               " \xC2\xB0"
               "C\n";
    };
    word(RegTemperature, "Temperature", dump.temperature);
    // Two hex digits plus four spaces take the same width as four digits plus two ("0x00    " and
    // "0x0000  "), so the fields start in the column where the word lines show degrees.
    out += QByteArray::number(RegConfig) + ' ' + QByteArray("Configuration").leftJustified(14) +
           Hex(dump.config, 2) + "    ";
    QByteArrayList fields;
    for (const auto& [name, value] : ConfigFieldValues(sensor.kind, dump.config)) {
        fields << name + '=' + value;
    }
    out += fields.join(' ') + '\n';
    word(RegTHYST, "THYST", dump.thyst);
    word(RegTOS, "TOS", dump.tos);
    return out;
}

QByteArray RegisterDumpJson(const SensorRef& sensor, const RegisterDump& dump) {
    auto word = [](int pointer, uint16_t raw) {
        return QJsonObject{{"pointer", pointer},
                           {"raw", QString::fromLatin1(Hex(raw, 4))},
                           {"celsius", WordDegrees(raw)}};
    };
    // QJsonObject keeps its keys sorted, so the output lists the fields by name, not in register
    // order.
    QJsonObject config{{"pointer", RegConfig}, {"raw", QString::fromLatin1(Hex(dump.config, 2))}};
    for (const auto& [name, value] : ConfigFieldValues(sensor.kind, dump.config)) {
        config.insert(QString::fromLatin1(name), QString::fromLatin1(value));
    }
    const QJsonObject root{{"address", AddressText(sensor.address)},
                           {"device", SensorKindName(sensor.kind)},
                           {"temperature", word(RegTemperature, dump.temperature)},
                           {"configuration", config},
                           {"thyst", word(RegTHYST, dump.thyst)},
                           {"tos", word(RegTOS, dump.tos)}};
    // Compact JSON with a trailing newline gives one line per read.
    return QJsonDocument(root).toJson(QJsonDocument::Compact) + '\n';
}

void RunSet(const SensorRef& sensor, const std::vector<FieldSetting>& settings,
            const std::function<void(const QByteArray&)>& print) {
    const int32_t address = sensor.address;
    for (const FieldSetting& s : settings) {
        const CliField& field = CliFields()[s.field];
        if (field.setpoint) {
            // As the slider: the whole word written, then its high byte read back.
            const int32_t reg = QByteArray(field.name) == "tos" ? RegTOS : RegTHYST;
            int32_t word = 0;
            SetpointWord(s.value, &word);
            WriteRegisterWord(address, reg, word);
            // The printed value comes from the register read back, not from the request, so it
            // shows what the sensor kept.
            const int degrees = SignedHighByte(ReadRegisterByte(address, reg));
            print(QByteArray(field.name) + '=' + QByteArray::number(degrees) + '\n');
            continue;
        }
        // As the configuration list: read, change one field, write, read the register again.
        const auto configField = static_cast<ConfigField>(field.configField);
        // Reading first lets FieldWrite change only this field's bits and keep the rest of the
        // byte. at() throws std::out_of_range if the value index lies past the field's entries.
        const auto config = static_cast<uint8_t>(ReadRegisterByte(address, RegConfig));
        WriteRegisterByte(address, RegConfig,
                          FieldWrite(configField, config, FieldEntries(configField).at(s.value)));
        // A second read makes the printed line show what the register holds after the write.
        const auto after = static_cast<uint8_t>(ReadRegisterByte(address, RegConfig));
        print(QByteArray(field.name) + '=' +
              field.values.value(FieldEntryIndex(configField, after)).toLatin1() + '\n');
    }
}
