/*
 * Tests the shared helpers: number-to-text formatting, rounding to three decimals,
 * double-to-integer conversion with range checks, a lenient text-to-number reader, the application
 * state reset and the replaceable clock. Most tests are data driven: a _data function builds named
 * rows, and the matching test fetches each row and compares. Rows that may have no result use
 * std::optional columns, registered below so QTest can carry and compare them. The clock tests
 * install a test clock with SetClockForTest and go back to the real clock by passing empty
 * functions.
 */
#include <QTest>
#include <cmath>
#include <limits>

#include "common/appstate.h"
#include "common/clock.h"
#include "common/numbertext.h"

using OptDouble = std::optional<double>;
using OptInt = std::optional<int>;
// Registering the optional types lets them be table columns and QCOMPARE arguments.
Q_DECLARE_METATYPE(OptDouble)
Q_DECLARE_METATYPE(OptInt)

namespace {

// ToInt16 and ToInt32 return different optional types, so both are widened to optional<int> to
// share one column type; an empty result stays empty.
OptInt Widen16(std::optional<int16_t> v) { return v ? OptInt(*v) : std::nullopt; }
OptInt Widen32(std::optional<int32_t> v) { return v ? OptInt(*v) : std::nullopt; }

}  // namespace

class TestCommon : public QObject {
    Q_OBJECT

private slots:
    void shortNumberTextFloat_data();
    void shortNumberTextFloat();
    void shortNumberTextDouble_data();
    void shortNumberTextDouble();
    void shortNumberTextNonFinite();
    void roundTo3Decimals_data();
    void roundTo3Decimals();
    void toInt_data();
    void toInt();
    void readNumberLenient_data();
    void readNumberLenient();
    void readNumberLenientLongInput();
    void appStateReset();
    void testClockDrivesTimeAndRest();
    void realClockIsTimeOfDay();
};

void TestCommon::shortNumberTextFloat_data() {
    QTest::addColumn<float>("value");
    QTest::addColumn<QString>("bare");  // without leading blank

    QTest::newRow("whole") << 75.0f << "75";
    QTest::newRow("half") << 74.5f << "74.5";
    // No zero is written before the point, so 0.0625 shows as ".0625" and -0.5 as "-.5".
    QTest::newRow("sixteenth") << 0.0625f << ".0625";
    QTest::newRow("negative fraction") << -0.5f << "-.5";
    QTest::newRow("negative") << -55.0625f << "-55.0625";
    QTest::newRow("zero") << 0.0f << "0";
    // Negative zero loses its sign, so with the blank flag it becomes " 0".
    QTest::newRow("negative zero") << -0.0f << "0";
    QTest::newRow("setpoint low") << -128.9375f << "-128.9375";
    QTest::newRow("seven digits kept") << 127.9375f << "127.9375";
    // 1234567.75 exactly as stored; 7 digits round it up.
    QTest::newRow("rounds to 7 digits") << 1234567.8f << "1234568";
    // Seven significant digits leave an exact half to round, and ties go to the even last digit:
    // ...7.5 goes up to 8 and ...6.5 stays at 6.
    QTest::newRow("exact half to even") << 1234567.5f << "1234568";
    QTest::newRow("exact half to even down") << 1234566.5f << "1234566";
    // Rounding up carries into an eighth digit, and the text is still written in plain form.
    QTest::newRow("carry into new digit") << 9999999.5f << "10000000";
    // The float nearest 0.1 is 0.100000001490116...; 7 digits hide the error.
    QTest::newRow("tenth") << 0.1f << ".1";
    QTest::newRow("three decimals") << 25.062f << "25.062";
    // Large and small values are written out in full positional form, never with an exponent.
    QTest::newRow("large plain") << 1e20f << "100000000000000000000";
    QTest::newRow("small plain") << 1e-9f << ".000000001";
    // Float max keeps its seven significant digits, 3402823, padded with zeros to 39 digits.
    QTest::newRow("float max") << std::numeric_limits<float>::max()
                               << "340282300000000000000000000000000000000";
}

void TestCommon::shortNumberTextFloat() {
    QFETCH(float, value);
    QFETCH(QString, bare);
    QCOMPARE(ShortNumberText(value, false), bare);
    // With the blank flag, a space takes the place a minus sign would have, so "75" becomes " 75"
    // while "-.5" stays the same.
    const QString blanked = bare.startsWith('-') ? bare : " " + bare;
    QCOMPARE(ShortNumberText(value, true), blanked);
}

void TestCommon::shortNumberTextDouble_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("bare");

    QTest::newRow("tenth") << 0.1 << ".1";
    QTest::newRow("quarter") << 0.25 << ".25";
    QTest::newRow("two and a half") << 2.5 << "2.5";
    QTest::newRow("negative") << -55.0625 << "-55.0625";
    QTest::newRow("zero") << 0.0 << "0";
    // Doubles keep 15 significant digits, so 123.456789012345678 becomes 123.456789012346.
    QTest::newRow("15 digits") << 123.456789012345678 << "123.456789012346";
    // A float widened to double shows its binary error at 15 digits.
    QTest::newRow("widened float tenth") << double(0.1f) << ".100000001490116";
    // A double is not cut to a float's seven digits.
    QTest::newRow("float digits not applied") << 1234567.8 << "1234567.8";
    QTest::newRow("large plain") << 1e20 << "100000000000000000000";
    QTest::newRow("small plain") << -1e-9 << "-.000000001";
    // The smallest denormal, about 4.94e-324, is written with 323 zeros after the point and then
    // its 15 digits.
    QTest::newRow("denormal") << 5e-324 << "." + QString(323, '0') + "494065645841247";
}

void TestCommon::shortNumberTextDouble() {
    QFETCH(double, value);
    QFETCH(QString, bare);
    QCOMPARE(ShortNumberText(value, false), bare);
    const QString blanked = bare.startsWith('-') ? bare : " " + bare;
    QCOMPARE(ShortNumberText(value, true), blanked);
}

void TestCommon::shortNumberTextNonFinite() {
    const double inf = std::numeric_limits<double>::infinity();
    // NaN gets no blank even with the flag, Inf gets one like any positive value, and -Inf keeps
    // its sign.
    QCOMPARE(ShortNumberText(std::nan(""), true), "NaN");
    QCOMPARE(ShortNumberText(inf, true), " Inf");
    QCOMPARE(ShortNumberText(float(-inf), false), "-Inf");
}

void TestCommon::roundTo3Decimals_data() {
    QTest::addColumn<float>("value");
    QTest::addColumn<float>("rounded");

    // 25.0625 lies exactly between 25.062 and 25.063 and goes to the even 25.062; 25.1875 goes up
    // to the even 25.188.
    QTest::newRow("tie down to even") << 25.0625f << 25.062f;
    QTest::newRow("tie up to even") << 25.1875f << 25.188f;
    QTest::newRow("negative tie") << -0.0625f << -0.062f;
    QTest::newRow("negative tie up") << -10.1875f << -10.188f;
    QTest::newRow("already three") << -10.25f << -10.25f;
    QTest::newRow("zero") << 0.0f << 0.0f;
    // 0.0005f is stored slightly above 0.0005, so it is no tie.
    QTest::newRow("stored above half") << 0.0005f << 0.001f;
    // 1.0005f is stored slightly below 1.0005.
    QTest::newRow("stored below half") << 1.0005f << 1.0f;
    QTest::newRow("lowest code") << -128.9375f << -128.938f;
    // A value this large has no fractional digits, so it comes back unchanged.
    QTest::newRow("large stays") << 1e20f << 1e20f;
}

void TestCommon::roundTo3Decimals() {
    QFETCH(float, value);
    QFETCH(float, rounded);
    QCOMPARE(RoundTo3Decimals(value), rounded);
}

void TestCommon::toInt_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<OptInt>("int16");
    QTest::addColumn<OptInt>("int32");

    // Both conversions round to nearest with ties to even: 2.5 and 1.5 both give 2, and -0.5 gives
    // 0.
    QTest::newRow("2.5 to even") << 2.5 << OptInt(2) << OptInt(2);
    QTest::newRow("1.5 to even") << 1.5 << OptInt(2) << OptInt(2);
    QTest::newRow("-2.5 to even") << -2.5 << OptInt(-2) << OptInt(-2);
    QTest::newRow("-0.5 to zero") << -0.5 << OptInt(0) << OptInt(0);
    QTest::newRow("just above half") << 0.5000000000000001 << OptInt(1) << OptInt(1);
    QTest::newRow("nearest") << 249.7 << OptInt(250) << OptInt(250);
    QTest::newRow("int16 max") << 32767.0 << OptInt(32767) << OptInt(32767);
    // The range is checked on the rounded value. 32767.5 rounds to 32768, which no longer fits
    // int16, so only ToInt32 gives a result. -32768.5 rounds to the even -32768, which still fits.
    QTest::newRow("int16 max + half") << 32767.5 << OptInt() << OptInt(32768);
    QTest::newRow("int16 max + 0.49") << 32767.49 << OptInt(32767) << OptInt(32767);
    QTest::newRow("int16 min - half") << -32768.5 << OptInt(-32768) << OptInt(-32768);
    QTest::newRow("int16 min - 0.51") << -32768.51 << OptInt() << OptInt(-32769);
    QTest::newRow("int16 below min") << -32769.5 << OptInt() << OptInt(-32770);
    // 2147483647.5 rounds to the even 2147483648, one past the int32 maximum, so both conversions
    // are empty.
    QTest::newRow("int32 max + half") << 2147483647.5 << OptInt() << OptInt();
    QTest::newRow("int32 max + 0.49") << 2147483647.49 << OptInt() << OptInt(2147483647);
    // -2147483648.5 rounds to the even -2147483648, the int32 minimum. It is written as
    // -2147483647 - 1 because the literal 2147483648 does not fit in an int.
    QTest::newRow("int32 min - half") << -2147483648.5 << OptInt() << OptInt(-2147483647 - 1);
    QTest::newRow("int32 below min") << -2147483649.5 << OptInt() << OptInt();
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << OptInt() << OptInt();
    QTest::newRow("nan") << std::nan("") << OptInt() << OptInt();
}

void TestCommon::toInt() {
    QFETCH(double, value);
    QFETCH(OptInt, int16);
    QFETCH(OptInt, int32);
    QCOMPARE(Widen16(ToInt16(value)), int16);
    QCOMPARE(Widen32(ToInt32(value)), int32);
}

void TestCommon::readNumberLenient_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<OptDouble>("value");

    // The reader takes a leading number and ignores whatever follows. Input it cannot read gives
    // 0, and only a value beyond the range of double gives an empty result.
    QTest::newRow("plain") << "250" << OptDouble(250);
    QTest::newRow("unit after") << "250ms" << OptDouble(250);
    QTest::newRow("decimal") << "1.5" << OptDouble(1.5);
    QTest::newRow("decimal half") << "2.5" << OptDouble(2.5);
    QTest::newRow("leading point") << ".5" << OptDouble(0.5);
    // Blanks, tabs, line feeds and carriage returns are skipped anywhere, even between digits, so
    // "1 2 3" reads as 123.
    QTest::newRow("blanks between digits") << "  2 5 0" << OptDouble(250);
    QTest::newRow("spaced digits") << "1 2 3" << OptDouble(123);
    QTest::newRow("tab and line feed") << "\t\n7" << OptDouble(7);
    QTest::newRow("carriage return inside") << "1\r\n0" << OptDouble(10);
    QTest::newRow("second point ends") << "1.2.3" << OptDouble(1.2);
    QTest::newRow("negative") << "-12" << OptDouble(-12);
    QTest::newRow("blank after sign") << "- 12" << OptDouble(-12);
    // &H, &O or a bare & read hexadecimal or octal digits. The value is not wrapped to 16 bits, so
    // &HFFFF is 65535.
    QTest::newRow("hex") << "&H1F" << OptDouble(31);
    QTest::newRow("hex lower") << "&hff" << OptDouble(255);
    QTest::newRow("hex not wrapped") << "&HFFFF" << OptDouble(65535);
    QTest::newRow("hex stops at non digit") << "&H1G" << OptDouble(1);
    QTest::newRow("hex without digits") << "&H" << OptDouble(0);
    QTest::newRow("octal") << "&O17" << OptDouble(15);
    QTest::newRow("bare ampersand octal") << "&17" << OptDouble(15);
    QTest::newRow("octal stops at 8") << "&O178" << OptDouble(15);
    // A sign in front of & stops the read, so the result is 0.
    QTest::newRow("signed hex is no number") << "-&H10" << OptDouble(0);
    QTest::newRow("exponent") << "1e3" << OptDouble(1000);
    // D works as an exponent marker like E. A marker with no digits after it is ignored, so "1e"
    // and "1e+x" both read 1.
    QTest::newRow("D exponent") << "1D2" << OptDouble(100);
    QTest::newRow("negative exponent") << "25E-1" << OptDouble(2.5);
    QTest::newRow("e without digits") << "1e" << OptDouble(1);
    QTest::newRow("e sign without digits") << "1e+x" << OptDouble(1);
    QTest::newRow("signs point exponent") << "+.5e1x" << OptDouble(5);
    QTest::newRow("blank in exponent") << "1 e 2" << OptDouble(100);
    QTest::newRow("letters") << "abc" << OptDouble(0);
    QTest::newRow("empty") << "" << OptDouble(0);
    QTest::newRow("sign only") << "-" << OptDouble(0);
    QTest::newRow("point only") << "." << OptDouble(0);
    QTest::newRow("exponent only") << ".e5" << OptDouble(0);
    QTest::newRow("double sign") << "--5" << OptDouble(0);
    QTest::newRow("non-ascii ends") << QString::fromUtf8("12°5") << OptDouble(12);
    QTest::newRow("correctly rounded") << "0.1" << OptDouble(0.1);
    // Overflow gives an empty result, while underflow below the smallest double reads as 0.
    QTest::newRow("overflow") << "1e999" << OptDouble();
    QTest::newRow("largest double")
        << "1.7976931348623157e308" << OptDouble(1.7976931348623157e308);
    // This value is far enough past the largest double that it does not round back down to it, so
    // it counts as overflow.
    QTest::newRow("just above largest") << "1.7976931348623159e308" << OptDouble();
    QTest::newRow("underflow reads 0") << "1e-999" << OptDouble(0);
    QTest::newRow("huge exponent") << "1e99999999999999999999" << OptDouble();
    // Hex digits can overflow too: 1 followed by 300 hex zeros is 2 to the power 1200.
    QTest::newRow("hex beyond double") << "&H1" + QString(300, '0') << OptDouble();
    // Hex values above 2^53 round to nearest. 0x200000000000000 is 2^57, where doubles step by 32,
    // so the trailing 0x1F (31) rounds up to 0x20.
    QTest::newRow("hex rounded") << "&H20000000000001F" << OptDouble(0x200000000000020);
}

void TestCommon::readNumberLenient() {
    QFETCH(QString, text);
    QFETCH(OptDouble, value);
    QCOMPARE(ReadNumberLenient(text), value);
}

// Long digit runs must still round correctly and cancel against the exponent.
void TestCommon::readNumberLenientLongInput() {
    const QString zeros(100000, '0');
    // 100000 zeros after the 1, with exponent -100000, cancel to exactly 1. .0…025 with 100000
    // zeros is 25e-100002, and e100002 brings it back to 25.
    QCOMPARE(ReadNumberLenient("1" + zeros + "e-100000"), OptDouble(1));
    QCOMPARE(ReadNumberLenient("." + zeros + "25e100002"), OptDouble(25));
    QCOMPARE(ReadNumberLenient("1" + zeros), OptDouble());
    // Just above the half-way point between 1 and the next double, decided by the last digit.
    const QString halfUlp = "1.00000000000000011102230246251565404236316680908203125";
    QCOMPARE(ReadNumberLenient(halfUlp), OptDouble(1.0));
    QCOMPARE(ReadNumberLenient(halfUlp + zeros + "1"), OptDouble(std::nextafter(1.0, 2.0)));
}

void TestCommon::appStateReset() {
    // Each field is given a value other than its default, so the reset can be seen putting every
    // one back to zero, false or empty.
    App().DeviceAddress = 73;
    App().Logging = true;
    App().LogFileName = "x.csv";
    App().ResolutionIndex = 4;
    ResetAppState();
    QCOMPARE(App().DeviceAddress, 0);
    QCOMPARE(App().Logging, false);
    QVERIFY(App().LogFileName.isEmpty());
    QCOMPARE(App().ResolutionIndex, int16_t(0));
}

void TestCommon::testClockDrivesTimeAndRest() {
    float now = 100.0f;
    int rests = 0;
    // The test clock reads the local now, and each rest counts itself and moves now forward by a
    // quarter second, so two rests take 100 to 100.5.
    SetClockForTest([&] { return now; },
                    [&] {
                        ++rests;
                        now += 0.25f;
                    });
    QCOMPARE(TimeOfDay(), 100.0f);
    ClockRest();
    ClockRest();
    QCOMPARE(rests, 2);
    QCOMPARE(TimeOfDay(), 100.5f);
    // Empty functions put the real clock back; the rest counter stays at 2, which shows the test
    // rest is no longer called.
    SetClockForTest({}, {});
    ClockRest();
    QCOMPARE(rests, 2);
}

void TestCommon::realClockIsTimeOfDay() {
    SetClockForTest({}, {});
    // Seconds since midnight, the same scale TimeOfDay reports, from 0 up to 86400.
    const double before = QTime::currentTime().msecsSinceStartOfDay() / 1000.0;
    const float reading = TimeOfDay();
    ClockRest();
    const double after = QTime::currentTime().msecsSinceStartOfDay() / 1000.0;
    QVERIFY(reading >= 0.0f && reading < 86400.0f);
    // Near midnight the clock wraps; otherwise the reading lies between the two samples,
    // within the float's step at this time of day.
    if (after >= before) {
        // The 0.01 s margin covers the float's step near the end of the day, 2^-7 = 0.0078 s for
        // values from 65536 up.
        QVERIFY(reading >= float(before) - 0.01f);
        QVERIFY(reading <= float(after) + 0.01f);
    }
}

QTEST_APPLESS_MAIN(TestCommon)
#include "tst_common.moc"
