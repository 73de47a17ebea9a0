/*
 * Tests the sensor helpers: turning register bytes into a rounded 12-bit code and then into
 * degrees at five resolutions, encoding setpoints as 1/256-degree words, showing and writing each
 * configuration field as list texts, the fixed list and title texts, and choosing the device kind
 * by bus address. Each data-driven test pairs a _data slot, which fills named columns, with a slot
 * that QFETCHes one row at a time, so each row is reported as its own case. DisplayedEntries turns
 * a config byte into one text per field in AllFields order, and the configDisplay rows follow that
 * order. No QApplication is created.
 */
#include <QTest>
#include <array>
#include <cmath>
#include <limits>

#include "sensor/reading.h"
#include "sensor/sensor.h"
#include "sensor/sensorkind.h"

using Degrees = std::array<float, 5>;  // one reading per resolution index 0..4
// Both custom types are declared so that QTest::addColumn and QFETCH can carry them through
// QVariant.
Q_DECLARE_METATYPE(Degrees)
Q_DECLARE_METATYPE(ConfigField)

namespace {

// This order is the display order: DisplayedEntries builds its list in it, and the configDisplay
// column comment follows it.
constexpr ConfigField AllFields[] = {ConfigField::ShutDown,      ConfigField::IntMode,
                                     ConfigField::AlertPolarity, ConfigField::FaultQueue,
                                     ConfigField::OneShot,       ConfigField::SMBusAlert};

// For values that every resolution shows the same way: Same(25.0f) is five 25s.
Degrees Same(float degrees) { return {degrees, degrees, degrees, degrees, degrees}; }

// Reads each field back the way the window shows it, as the text at the position FieldEntryIndex
// picks in that field's list.
QStringList DisplayedEntries(uint8_t config) {
    QStringList shown;
    for (ConfigField field : AllFields) {
        shown << FieldEntries(field).at(FieldEntryIndex(field, config));
    }
    return shown;
}

}  // namespace

class TestSensor : public QObject {
    Q_OBJECT

private slots:
    void wordToCode_data();
    void wordToCode();
    void temperatureDecode_data();
    void temperatureDecode();
    void resolutionMasks();
    void setpointWord_data();
    void setpointWord();
    void signedHighByte();
    void configDisplay_data();
    void configDisplay();
    void configWrite_data();
    void configWrite();
    void everyFieldSetAndClear_data();
    void everyFieldSetAndClear();
    void listTexts();
    void wordDegrees_data();
    void wordDegrees();
    void deviceKinds();
};

// The word is divided by 16 and rounded half to even: 0x0018 is 24/16 = 1.5 and goes to 2, 0x0008
// is 0.5 and goes to 0, and 0xFFF8 is 4095.5 and goes to 4096. The code therefore runs 0..4096,
// one step past 12 bits.
void TestSensor::wordToCode_data() {
    QTest::addColumn<int>("raw");
    QTest::addColumn<int>("code");

    QTest::newRow("zero") << 0x0000 << 0;
    QTest::newRow("7 rounds down") << 0x0007 << 0;
    QTest::newRow("8 to even 0") << 0x0008 << 0;
    QTest::newRow("9 rounds up") << 0x0009 << 1;
    QTest::newRow("24 to even 2") << 0x0018 << 2;
    QTest::newRow("25 rounds down") << 0x0019 << 2;
    // 0x1900 is 6400, and 6400/16 = 400, which is 25 degrees in sixteenths.
    QTest::newRow("25.0 C") << 0x1900 << 400;
    QTest::newRow("25.0625 C") << 0x1910 << 401;
    QTest::newRow("whole word exact") << 0x7F00 << 2032;
    QTest::newRow("top without round up") << 0xFFF7 << 4095;
    QTest::newRow("top 8 to even 4096") << 0xFFF8 << 4096;
    QTest::newRow("max word") << 0xFFFF << 4096;
}

void TestSensor::wordToCode() {
    QFETCH(int, raw);
    QFETCH(int, code);
    // Splits the test word into its two register bytes, high byte first.
    QCOMPARE(WordToCode(uint8_t(raw >> 8), uint8_t(raw & 0xFF)), code);
}

// Register bytes to code to degrees, at every resolution.
void TestSensor::temperatureDecode_data() {
    QTest::addColumn<int>("msb");
    QTest::addColumn<int>("lsb");
    QTest::addColumn<int>("code");
    QTest::addColumn<Degrees>("degrees");

    QTest::newRow("25.0") << 0x19 << 0x00 << 400 << Same(25.0f);
    QTest::newRow("25.0625") << 0x19 << 0x10 << 401 << Degrees{25.0625f, 25, 25, 25, 25};
    // 415 & 0xFF0 is 400, so the 8-bit view drops the .9375 and shows 25.
    QTest::newRow("25.9375 drops fraction")
        << 0x19 << 0xF0 << 415 << Degrees{25.9375f, 25.875f, 25.75f, 25.5f, 25};
    // 4095 is −1/16. Masking it to 4080 gives −16/16 = −1, so coarser resolutions round negative
    // values down, not toward zero.
    QTest::newRow("-0.0625 toward minus infinity")
        << 0xFF << 0xF0 << 4095 << Degrees{-0.0625f, -0.125f, -0.25f, -0.5f, -1};
    QTest::newRow("127.0") << 0x7F << 0x00 << 2032 << Same(127.0f);
    // At index 0, codes up to 2032 read as code/16 and higher codes as (code − 4096)/16, so 2033
    // gives −2063/16 = −128.9375. Masks 1..4 clear its low bit and bring it back to 2032, which is
    // 127.0.
    QTest::newRow("127.0625 folds")
        << 0x7F << 0x10 << 2033 << Degrees{-128.9375f, 127, 127, 127, 127};
    // 2047 stays above 2032 under masks 1..3 (2046, 2044, 2040) and reaches 2032 only at index 4.
    QTest::newRow("127.9375 folds")
        << 0x7F << 0xF0 << 2047 << Degrees{-128.0625f, -128.125f, -128.25f, -128.5f, 127};
    QTest::newRow("-128.0") << 0x80 << 0x00 << 2048 << Same(-128.0f);
    // 0xF580 is 62848, and 62848/16 = 3928; (3928 − 4096)/16 = −10.5. Its low three bits are
    // already clear, so only index 4 moves it, to 3920, which is −11.
    QTest::newRow("setpoint -10.5")
        << 0xF5 << 0x80 << 3928 << Degrees{-10.5f, -10.5f, -10.5f, -10.5f, -11};
    // 4096 & 0xFF0 is 0, and 4096 itself reads as 4096 − 4096 = 0, so every index shows 0.
    QTest::newRow("round up to 4096 gives 0") << 0xFF << 0xF8 << 4096 << Same(0.0f);
}

void TestSensor::temperatureDecode() {
    QFETCH(int, msb);
    QFETCH(int, lsb);
    QFETCH(int, code);
    QFETCH(Degrees, degrees);
    const int32_t read = WordToCode(uint8_t(msb), uint8_t(lsb));
    QCOMPARE(read, code);
    // CodeToDegrees must agree with the unmasked index 0.
    QCOMPARE(CodeToDegrees(read), degrees[0]);
    for (int index = 0; index < 5; ++index) {
        QCOMPARE(MaskedCodeToDegrees(read, index), degrees[index]);
    }
}

void TestSensor::resolutionMasks() {
    // Each step down in resolution clears one more low bit of the code, and index 4 drops the
    // whole 1/16 nibble.
    QCOMPARE(ResolutionMask(1), 0xFFE);
    QCOMPARE(ResolutionMask(2), 0xFFC);
    QCOMPARE(ResolutionMask(3), 0xFF8);
    QCOMPARE(ResolutionMask(4), 0xFF0);
    // Index 0 leaves every code 0..4096 as it is.
    for (int32_t code : {0, 1, 2047, 4095, 4096}) {
        QCOMPARE(code & ResolutionMask(0), code);
    }
    QCOMPARE(CodeToDegrees(4096), 0.0f);
}

void TestSensor::setpointWord_data() {
    QTest::addColumn<double>("degrees");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("word");

    // Setpoint words are degrees × 256, rounded half to even: 75.5 × 256 = 19328, and 0.5, 1.5 and
    // −2.5 units go to 0, 2 and −2.
    QTest::newRow("-20") << -20.0 << true << -20 * 256;
    QTest::newRow("127") << 127.0 << true << 127 * 256;
    QTest::newRow("-127") << -127.0 << true << -127 * 256;
    QTest::newRow("half degree") << 75.5 << true << 19328;
    QTest::newRow("tie to even down") << 0.5 / 256 << true << 0;
    QTest::newRow("tie to even up") << 1.5 / 256 << true << 2;
    QTest::newRow("negative tie") << -2.5 / 256 << true << -2;
    // On failure SetpointWord returns false and leaves its output as it was.
    QTest::newRow("too large") << 1e7 << false << 0;
    QTest::newRow("not finite") << std::numeric_limits<double>::quiet_NaN() << false << 0;
}

void TestSensor::setpointWord() {
    QFETCH(double, degrees);
    QFETCH(bool, ok);
    QFETCH(int, word);
    // 12345 is a value that no row expects, so setpointWord can see whether a failing call left
    // the output untouched.
    int32_t written = 12345;
    QCOMPARE(SetpointWord(degrees, &written), ok);
    QCOMPARE(written, ok ? word : 12345);
    if (ok && std::fmod(degrees, 1.0) == 0.0) {
        // The register takes the low 16 bits: whole degrees have a low byte of 0.
        QCOMPARE(written & 0xFF, 0);
        // For −20 the word is −5120, and its bits 8..15 are 0xEC, the same byte as uint8_t(−20).
        QCOMPARE(uint8_t((written >> 8) & 0xFF), uint8_t(int(degrees)));
    }
}

void TestSensor::signedHighByte() {
    // Reads the high register byte as signed 8-bit: bytes of 128 and above have 256 subtracted, so
    // 245 gives −11.
    QCOMPARE(SignedHighByte(0), 0);
    QCOMPARE(SignedHighByte(127), 127);
    QCOMPARE(SignedHighByte(128), -128);
    QCOMPARE(SignedHighByte(245), -11);  // -10.5 shows as the next lower whole degree
    QCOMPARE(SignedHighByte(255), -1);
}

void TestSensor::configDisplay_data() {
    QTest::addColumn<int>("config");
    QTest::addColumn<QStringList>("shown");  // ShutDown, IntMode, AlertPolarity, FaultQueue,
                                             // OneShot, SMBusAlert

    QTest::newRow("0x00") << 0x00 << QStringList{"Powered Up", "Comparator mode", "Active Low",
                                                 "1 Fault",    "Disabled",        "Disabled"};
    // For ShutDown, AlertPolarity, OneShot and SMBusAlert, a set bit shows entry 0 of the field's
    // list and a clear bit shows entry 1; IntMode is the other way round. FaultQueue shows bits 3
    // and 4 as an index, so 0x08 shows "2 Faults".
    QTest::newRow("0xFF") << 0xFF << QStringList{"Shut Down", "Interrupt Mode", "Active High",
                                                 "6 Faults",  "Enabled",        "Enabled"};
    // Bit 6 belongs to no field, so 0x40 shows the same texts as 0x00.
    QTest::newRow("only bit 6") << 0x40
                                << QStringList{"Powered Up", "Comparator mode", "Active Low",
                                               "1 Fault",    "Disabled",        "Disabled"};
    // 0x9B sets bits 0, 1, 3, 4 and 7 and leaves bits 2 and 5 clear.
    QTest::newRow("0x9B") << 0x9B << QStringList{"Shut Down", "Interrupt Mode", "Active Low",
                                                 "6 Faults",  "Disabled",       "Enabled"};
    QTest::newRow("fault queue 1")
        << 0x08 << QStringList{"Powered Up", "Comparator mode", "Active Low",
                               "2 Faults",   "Disabled",        "Disabled"};
}

void TestSensor::configDisplay() {
    QFETCH(int, config);
    QFETCH(QStringList, shown);
    QCOMPARE(DisplayedEntries(uint8_t(config)), shown);
}

void TestSensor::configWrite_data() {
    QTest::addColumn<ConfigField>("field");
    QTest::addColumn<int>("config");
    QTest::addColumn<QString>("picked");
    QTest::addColumn<int>("written");

    // 0x9B with the fault bits (0x18) cleared is 0x83; "4 Faults" is index 2, which shifted left
    // by 3 is 0x10, giving 0x93.
    QTest::newRow("4 faults keeps the rest")
        << ConfigField::FaultQueue << 0x9B << "4 Faults" << 0x93;
    QTest::newRow("1 fault") << ConfigField::FaultQueue << 0xFF << "1 Fault" << 0xE7;
    QTest::newRow("6 faults") << ConfigField::FaultQueue << 0x40 << "6 Faults" << 0x58;
    QTest::newRow("same fault entry again")
        << ConfigField::FaultQueue << 0x08 << "2 Faults" << 0x08;
    QTest::newRow("6 faults keeps bits 5 to 7")
        << ConfigField::FaultQueue << 0xE0 << "6 Faults" << 0xF8;
    // A text that is not in the fault list leaves the byte as it was.
    QTest::newRow("fault queue unknown text")
        << ConfigField::FaultQueue << 0x9B << "8 Faults" << 0x9B;
    QTest::newRow("powered up") << ConfigField::ShutDown << 0x21 << "Powered Up" << 0x20;
    QTest::newRow("shut down") << ConfigField::ShutDown << 0x20 << "Shut Down" << 0x21;
    QTest::newRow("shut down keeps bit 6") << ConfigField::ShutDown << 0x40 << "Shut Down" << 0x41;
    QTest::newRow("shut down keeps bits 5 and 7")
        << ConfigField::ShutDown << 0xA0 << "Shut Down" << 0xA1;
    QTest::newRow("interrupt is entry 1")
        << ConfigField::IntMode << 0x00 << "Interrupt Mode" << 0x02;
    QTest::newRow("comparator") << ConfigField::IntMode << 0xFF << "Comparator mode" << 0xFD;
    QTest::newRow("active high") << ConfigField::AlertPolarity << 0x00 << "Active High" << 0x04;
    QTest::newRow("active low") << ConfigField::AlertPolarity << 0xFF << "Active Low" << 0xFB;
    QTest::newRow("active low keeps bits 5 and 7")
        << ConfigField::AlertPolarity << 0xA4 << "Active Low" << 0xA0;
    // For this field the bit is set only when the text matches the set entry exactly. "active
    // high" does not match, so the bit is cleared, just as for "Active Low".
    QTest::newRow("compare is case-sensitive")
        << ConfigField::AlertPolarity << 0x04 << "active high" << 0x00;
    QTest::newRow("one-shot enabled") << ConfigField::OneShot << 0x40 << "Enabled" << 0x60;
    QTest::newRow("one-shot enabled from 0") << ConfigField::OneShot << 0x00 << "Enabled" << 0x20;
    QTest::newRow("one-shot disabled") << ConfigField::OneShot << 0xFF << "Disabled" << 0xDF;
    QTest::newRow("alert enabled") << ConfigField::SMBusAlert << 0x02 << "Enabled" << 0x82;
    QTest::newRow("alert disabled") << ConfigField::SMBusAlert << 0xFF << "Disabled" << 0x7F;
}

void TestSensor::configWrite() {
    QFETCH(ConfigField, field);
    QFETCH(int, config);
    QFETCH(QString, picked);
    QFETCH(int, written);
    // The result is cast so that both sides of QCOMPARE are int.
    QCOMPARE(int(FieldWrite(field, uint8_t(config), picked)), written);
}

// Each field's set and clear entries change exactly its own bits, from every register value.
void TestSensor::everyFieldSetAndClear_data() {
    QTest::addColumn<ConfigField>("field");
    QTest::addColumn<int>("mask");
    QTest::addColumn<int>("clearMask");

    QTest::newRow("shut down") << ConfigField::ShutDown << 0x01 << 0xFE;
    QTest::newRow("int mode") << ConfigField::IntMode << 0x02 << 0xFD;
    QTest::newRow("alert polarity") << ConfigField::AlertPolarity << 0x04 << 0xFB;
    QTest::newRow("fault queue") << ConfigField::FaultQueue << 0x18 << 0xE7;
    QTest::newRow("one-shot") << ConfigField::OneShot << 0x20 << 0xDF;
    QTest::newRow("smbus alert") << ConfigField::SMBusAlert << 0x80 << 0x7F;
}

void TestSensor::everyFieldSetAndClear() {
    QFETCH(ConfigField, field);
    QFETCH(int, mask);
    QFETCH(int, clearMask);
    // clearMask must be the complement of mask within the byte, for example 0x18 and 0xE7 for the
    // fault queue.
    QCOMPARE(int(FieldInfo(field).mask), mask);
    QCOMPARE(int(FieldInfo(field).clearMask), clearMask);
    QCOMPARE(FieldInfo(field).field, field);

    const QStringList& entries = FieldEntries(field);
    // Every starting byte is tried with every entry: over all rows that is 256 × 14 entries = 3584
    // writes.
    for (int config = 0; config <= 0xFF; ++config) {
        for (int index = 0; index < entries.size(); ++index) {
            const uint8_t written = FieldWrite(field, uint8_t(config), entries[index]);
            // Bits outside the field's mask must pass through unchanged, whatever they held.
            QCOMPARE(written & ~mask & 0xFF, config & ~mask & 0xFF);
            // Reading back the written value shows the entry that was picked.
            QCOMPARE(FieldEntryIndex(field, written), index);
        }
    }
}

void TestSensor::listTexts() {
    QCOMPARE(DeviceEntries(), (QStringList{"RQ561", "LM75"}));
    QCOMPARE(ResolutionEntries(), (QStringList{"12-Bit", "11-Bit", "10-Bit", "9-Bit", "8-bit"}));
    QCOMPARE(ChartTitle(RQ561Address), QString::fromUtf8("RQ561 Temperature (\u00B0C)"));
    QCOMPARE(ChartTitle(LM75Address), QString::fromUtf8("LM75 Temperature (\u00B0C)"));
    // Any address other than RQ561Address, 0 included, gets the same title as LM75Address.
    QCOMPARE(ChartTitle(0), QString::fromUtf8("LM75 Temperature (\u00B0C)"));
    QCOMPARE(FieldEntries(ConfigField::ShutDown), (QStringList{"Shut Down", "Powered Up"}));
    QCOMPARE(FieldEntries(ConfigField::IntMode),
             (QStringList{"Comparator mode", "Interrupt Mode"}));
    QCOMPARE(FieldEntries(ConfigField::AlertPolarity), (QStringList{"Active High", "Active Low"}));
    QCOMPARE(FieldEntries(ConfigField::FaultQueue),
             (QStringList{"1 Fault", "2 Faults", "4 Faults", "6 Faults"}));
    QCOMPARE(FieldEntries(ConfigField::OneShot), (QStringList{"Enabled", "Disabled"}));
    QCOMPARE(FieldEntries(ConfigField::SMBusAlert), (QStringList{"Enabled", "Disabled"}));
    QCOMPARE(RegTemperature, 0);
    QCOMPARE(RegConfig, 1);
    QCOMPARE(RegTHYST, 2);
    QCOMPARE(RegTOS, 3);
    QCOMPARE(RegOneShot, 4);
}

// The exact value and the window's value of a word part only where the window rounds to 1/16
// degree or folds above 127 degrees.
void TestSensor::wordDegrees_data() {
    QTest::addColumn<int>("word");
    QTest::addColumn<double>("exact");
    QTest::addColumn<float>("window");
    QTest::newRow("25.0625") << 0x1910 << 25.0625 << 25.0625f;
    QTest::newRow("zero") << 0x0000 << 0.0 << 0.0f;
    QTest::newRow("-0.5") << 0xFF80 << -0.5 << -0.5f;
    QTest::newRow("-55") << 0xC900 << -55.0 << -55.0f;
    QTest::newRow("127") << 0x7F00 << 127.0 << 127.0f;
    QTest::newRow("127.0625 folds in the window") << 0x7F10 << 127.0625 << -128.9375f;
    // WindowDegrees goes through the 12-bit code: 0x1918 is 6424/16 = 401.5, which rounds to the
    // even 402 and shows 25.125, while WordDegrees keeps 6424/256 = 25.09375.
    QTest::newRow("low nibble rounds in the window") << 0x1918 << 25.09375 << 25.125f;
    // One 1/256 step is 1/16 of a code step, so it rounds to code 0.
    QTest::newRow("1/256 step") << 0x0001 << 1.0 / 256 << 0.0f;
}

void TestSensor::wordDegrees() {
    QFETCH(int, word);
    QFETCH(double, exact);
    QFETCH(float, window);
    QCOMPARE(WordDegrees(uint16_t(word)), exact);
    QCOMPARE(WindowDegrees(uint16_t(word)), window);
    // DegreesToWord must undo WordDegrees exactly for every row, with negative words given in
    // their unsigned 16-bit form.
    QCOMPARE(DegreesToWord(exact), uint16_t(word));
}

// One default rule: the RQ561 at 0x48 only, unless a kind is named; the names both ways.
void TestSensor::deviceKinds() {
    // For every 7-bit address, an explicitly named kind wins over the address default.
    for (int32_t address = 0; address < 128; ++address) {
        const SensorKind expected = address == 0x48 ? SensorKind::RQ561 : SensorKind::LM75;
        QCOMPARE(DefaultKindAt(address), expected);
        QCOMPARE(KindOf(address, std::nullopt), expected);
        QCOMPARE(KindOf(address, SensorKind::RQ561), SensorKind::RQ561);
        QCOMPARE(KindOf(address, SensorKind::LM75), SensorKind::LM75);
    }
    for (const SensorKind kind : {SensorKind::RQ561, SensorKind::LM75}) {
        QCOMPARE(SensorKindFromName(SensorKindName(kind)), kind);
    }
    QCOMPARE(SensorKindName(SensorKind::LM75), QStringLiteral("lm75"));
    QCOMPARE(SensorKindTitle(SensorKind::RQ561), QStringLiteral("RQ561"));
    // Names are parsed from the lowercase name only, and the title text is not accepted.
    QCOMPARE(SensorKindFromName(QStringLiteral("RQ561")), std::nullopt);
    QCOMPARE(AddressText(0x4f), QStringLiteral("0x4f"));
    // The scan covers eight addresses, and the first of them is the one whose default kind
    // differs.
    QCOMPARE(ScanFirstAddress, 0x48);
    QCOMPARE(ScanLastAddress, 0x4F);
}

QTEST_APPLESS_MAIN(TestSensor)
#include "tst_sensor.moc"
