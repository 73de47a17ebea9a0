/*
 * Holds the sensors' value rules: temperature codes to degrees, setpoint words and the
 * configuration fields. Rule() is a table indexed by ConfigField order, so the enum and the table
 * must stay in the same order. FieldEntryIndex and FieldWrite read that table to map register bits
 * to list entries and back. The list texts are built once and returned by reference.
 */
#include "sensor/sensor.h"

#include "common/numbertext.h"
#include "sensor/sensorkind.h"

namespace {

struct FieldRule {
    ConfigFieldInfo info;
    QStringList entries;
    int setEntry;  // entry that stands for the set bit; -1 for the fault queue
};

const FieldRule& Rule(ConfigField field) {
    // The two-entry lists do not all put the set state first: cmbIntMode lists it second.
    static const FieldRule rules[] = {
        {{ConfigField::ShutDown, 0x01, 0xFE}, {"Shut Down", "Powered Up"}, 0},
        {{ConfigField::IntMode, 0x02, 0xFD}, {"Comparator mode", "Interrupt Mode"}, 1},
        {{ConfigField::AlertPolarity, 0x04, 0xFB}, {"Active High", "Active Low"}, 0},
        {{ConfigField::FaultQueue, 0x18, 0xE7},
         {"1 Fault", "2 Faults", "4 Faults", "6 Faults"},
         -1},
        {{ConfigField::OneShot, 0x20, 0xDF}, {"Enabled", "Disabled"}, 0},
        {{ConfigField::SMBusAlert, 0x80, 0x7F}, {"Enabled", "Disabled"}, 0},
    };
    return rules[static_cast<int>(field)];
}

constexpr int FaultQueueShift = 3;

}  // namespace

int32_t ResolutionMask(int resolutionIndex) {
    // Index 1 clears the code's lowest bit. Example: code 401 becomes 400, which is 25.0 degrees.
    static constexpr int32_t masks[] = {0xFFFF, 0xFFE, 0xFFC, 0xFF8, 0xFF0};
    if (resolutionIndex < 0 || resolutionIndex > 4) return masks[0];
    return masks[resolutionIndex];
}

float CodeToDegrees(int32_t code) {
    float degrees = static_cast<float>(code) / 16.0f;
    // Greater than 127, not 128 or more: codes 2033..2047 fold as well.
    if (degrees > 127.0f) degrees -= 256.0f;
    return degrees;
}

float MaskedCodeToDegrees(int32_t code, int resolutionIndex) {
    return CodeToDegrees(code & ResolutionMask(resolutionIndex));
}

// Example: bytes 0x19, 0x18 give raw 6424, code 401 and low nibble 8. Since 401 is odd, the code
// becomes 402. Bytes 0x19, 0x08 stay at 400.
int32_t WordToCode(uint8_t msb, uint8_t lsb) {
    const int32_t raw = msb * 256 + lsb;
    int32_t code = raw >> 4;
    const int32_t low = raw & 0x0F;
    if (low > 8 || (low == 8 && (code & 1) != 0)) ++code;
    return code;
}

bool SetpointWord(double degrees, int32_t* word) {
    // On failure, *word is left untouched.
    const std::optional<int32_t> nearest = ToInt32(degrees * 256.0);
    if (!nearest) return false;
    *word = *nearest;
    return true;
}

// Example: 200 gives -56.
int SignedHighByte(int highByte) { return highByte <= 127 ? highByte : highByte - 256; }

bool SetpointReadsAsLost(uint16_t word) { return word == 0xFFFF; }

const ConfigFieldInfo& FieldInfo(ConfigField field) { return Rule(field).info; }

const QStringList& FieldEntries(ConfigField field) { return Rule(field).entries; }

int FieldEntryIndex(ConfigField field, uint8_t config) {
    const FieldRule& rule = Rule(field);
    // The fault queue's entry is its two-bit value. Example: config 0x10 gives 2, "4 Faults".
    if (rule.setEntry < 0) return (config & rule.info.mask) >> FaultQueueShift;
    const bool set = (config & rule.info.mask) != 0;
    // For IntMode, whose setEntry is 1, a set bit selects entry 1 and a clear bit selects entry 0.
    return set ? rule.setEntry : 1 - rule.setEntry;
}

uint8_t FieldWrite(ConfigField field, uint8_t config, const QString& entryText) {
    const FieldRule& rule = Rule(field);
    if (rule.setEntry < 0) {
        // indexOf returns -1 for a text that is no entry, and the config is then returned
        // unchanged.
        const int index = static_cast<int>(rule.entries.indexOf(entryText));
        if (index < 0) return config;
        // Example: config 0x02 with "6 Faults" gives 0x02 | 0x18 = 0x1A.
        return static_cast<uint8_t>((config & rule.info.clearMask) | (index << FaultQueueShift));
    }
    if (entryText == rule.entries[rule.setEntry]) return config | rule.info.mask;
    return config & rule.info.clearMask;
}

const QStringList& DeviceEntries() {
    static const QStringList entries{SensorKindTitle(SensorKind::RQ561),
                                     SensorKindTitle(SensorKind::LM75)};
    return entries;
}

QString ChartTitle(int32_t deviceAddress) {
    // Every address other than the RQ561's gets the LM75 title.
    if (deviceAddress == RQ561Address) return QStringLiteral(u"RQ561 Temperature (°C)");
    return QStringLiteral(u"LM75 Temperature (°C)");
}

const QStringList& ResolutionEntries() {
    // The list order matches ResolutionMask's indices 0 to 4.
    static const QStringList entries{"12-Bit", "11-Bit", "10-Bit", "9-Bit", "8-bit"};
    return entries;
}
