// The simulated sensors over board time: resolutions, conversions, shutdown, one-shot mode,
// drift, and the alert output. Board time is driven by the manual sim clock.

#include <cmath>
#include <set>

#include "testsupport.h"

namespace {

using namespace testsupport;
using usbfn::LM75ConversionPeriodUs;
using usbfn::RQ561ConversionPeriodUs;
using usbfn::RQ561OneShotUs;

// Bus addresses of the two sensors the board has without extra settings.
constexpr int RQ561 = 72;
constexpr int LM75 = 73;

class SimSensorTest : public ::testing::Test {
protected:
    // Board time moves only through AdvanceSimClockForTest, so every conversion boundary below is
    // exact to the microsecond.
    void SetUp() override { usbfn::UseManualSimClockForTest(); }
    // After the library reset, SetSimClockForTest(nullptr) undoes the manual clock that SetUp
    // installed.
    void TearDown() override {
        usbfn::ResetLibraryForTest();
        usbfn::SetSimClockForTest(nullptr);
    }

    // Converts milliseconds to whole microseconds, rounding to nearest: 39.999 ms becomes 39999 µs
    // and 0.001 ms becomes 1 µs.
    static void AdvanceMs(double ms) {
        usbfn::AdvanceSimClockForTest(static_cast<int64_t>(std::lround(ms * 1000)));
    }
    // One RQ561 conversion period.
    static void Step(int periods = 1) {
        usbfn::AdvanceSimClockForTest(periods * RQ561ConversionPeriodUs);
    }
    // Reads register 0 over the bus. A failed read is flagged by the EXPECT but still returns 0.
    static uint16_t Temp(int address) {
        uint16_t w = 0;
        EXPECT_EQ(ReadWord(address, 0, w), 0);
        return w;
    }
    // Reads the model directly, not over the bus, so checking the alert this way does not clear an
    // interrupt-mode latch.
    static uint64_t Conversions(int address) { return Board().Sensor(address)->conversions; }
    static bool AlertActive(int address) { return Board().Sensor(address)->alertActive; }
    static bool AlertPinHigh(int address) { return Board().Sensor(address)->alertPinHigh; }
};

// Worked example: 25.3 on the RQ561 rounds to 405/16 = 0x1950, and on the LM75 to 51/2 = 0x1980.
// -0.0625 rounds to 0 at half degrees. 127.99 would round to 128.0, which does not fit, so each
// sensor holds its largest positive word instead.
TEST_F(SimSensorTest, EachSensorStoresTheTemperatureAtItsResolution) {
    struct Case {
        const char* temp;
        uint16_t rq561;
        uint16_t lm75;
    };
    const Case cases[] = {
        {"25.0625", 0x1910, 0x1900}, {"25.3", 0x1950, 0x1980},  {"25", 0x1900, 0x1900},
        {"-0.0625", 0xFFF0, 0x0000}, {"-0.3", 0xFFB0, 0xFF80},  {"0.03", 0x0000, 0x0000},
        {"-55", 0xC900, 0xC900},     {"125", 0x7D00, 0x7D00},   {"127.99", 0x7FF0, 0x7F80},
        {"-128", 0x8000, 0x8000},    {"-10.5", 0xF580, 0xF580},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.temp);
        BringUpSim(std::string("temp=") + c.temp);
        EXPECT_EQ(Temp(RQ561), c.rq561);
        EXPECT_EQ(Temp(LM75), c.lm75);
        // Later conversions store the same word.
        Step(5);
        EXPECT_EQ(Temp(RQ561), c.rq561);
        EXPECT_EQ(Temp(LM75), c.lm75);
    }
}

// With no temp or temp_word the value drifts under seed 3. The masks require RQ561 words to keep
// the low 4 bits zero and LM75 words the low 7 bits.
TEST_F(SimSensorTest, DriftingValuesKeepTheResolutionsSpareBitsZero) {
    BringUpSim("seed=3");
    std::set<uint16_t> rq561Values;
    for (int i = 0; i < 300; ++i) {
        Step();
        const uint16_t a = Temp(RQ561);
        const uint16_t b = Temp(LM75);
        EXPECT_EQ(a & 0x000F, 0);
        EXPECT_EQ(b & 0x007F, 0);
        rq561Values.insert(a);
    }
    EXPECT_GT(rq561Values.size(), 2u) << "12 bits show the noise";
}

// HoldTemperature only sets the value the next conversion will store. 40 + 60 + 900 ms make
// exactly one second, so the counts are 1,000,000 / period: 25 for the RQ561's 40 ms and 10 for
// the LM75's 100 ms.
TEST_F(SimSensorTest, ConversionsRunAtEachSensorsRate) {
    BringUpSim("temp=20");
    const uint64_t rq0 = Conversions(RQ561);
    const uint64_t lm0 = Conversions(LM75);
    Board().HoldTemperature(30.0);
    AdvanceMs(39.999);
    EXPECT_EQ(Temp(RQ561), 20 * 256);
    AdvanceMs(0.001);
    EXPECT_EQ(Temp(RQ561), 30 * 256) << "a conversion every 40 ms";
    EXPECT_EQ(Temp(LM75), 20 * 256);
    AdvanceMs(60);
    EXPECT_EQ(Temp(LM75), 30 * 256) << "a conversion every 100 ms";
    AdvanceMs(900);
    EXPECT_EQ(Conversions(RQ561) - rq0, 1'000'000 / RQ561ConversionPeriodUs);
    EXPECT_EQ(Conversions(LM75) - lm0, 1'000'000 / LM75ConversionPeriodUs);
}

// Config bit 0x01 shuts both sensors down: a whole second passes with no conversion and the old 20
// degrees remains. Clearing the bit resumes them, the RQ561 within 40 ms and the LM75 within 100
// ms.
TEST_F(SimSensorTest, ShutdownStopsConversionsAndKeepsTheLastValue) {
    BringUpSim("temp=20");
    for (int address : {RQ561, LM75}) ASSERT_EQ(WriteByte(address, 1, 0x01), 0);
    const uint64_t rq0 = Conversions(RQ561);
    const uint64_t lm0 = Conversions(LM75);
    Board().HoldTemperature(30.0);
    AdvanceMs(1000);
    EXPECT_EQ(Temp(RQ561), 20 * 256);
    EXPECT_EQ(Temp(LM75), 20 * 256);
    EXPECT_EQ(Conversions(RQ561), rq0);
    EXPECT_EQ(Conversions(LM75), lm0);

    for (int address : {RQ561, LM75}) ASSERT_EQ(WriteByte(address, 1, 0x00), 0);
    AdvanceMs(40);
    EXPECT_EQ(Temp(RQ561), 30 * 256);
    EXPECT_EQ(Temp(LM75), 20 * 256);
    AdvanceMs(60);
    EXPECT_EQ(Temp(LM75), 30 * 256);
}

TEST_F(SimSensorTest, PowerOnShutdownComesFromTheConfigSetting) {
    // config=1 sets shutdown at power on, yet register 0 still holds 20 degrees, so a conversion
    // happens at bring-up before shutdown stops the rest.
    BringUpSim("temp=20,config=1");
    const uint64_t rq0 = Conversions(RQ561);
    AdvanceMs(1000);
    EXPECT_EQ(Conversions(RQ561), rq0);
    EXPECT_EQ(Temp(RQ561), 20 * 256) << "the power-on conversion";
}

// Bit 0x20 selects one-shot mode on the RQ561 only, and writing register 4 is the trigger. The
// later part triggers twice 10 ms apart. By RQ561OneShotUs after the first trigger the value is
// 35, and 100 ms on only one more conversion has been counted.
TEST_F(SimSensorTest, OneShotModeConvertsOnlyAfterTheTrigger) {
    BringUpSim("temp=20");
    ASSERT_EQ(WriteByte(RQ561, 1, 0x20), 0);
    ASSERT_EQ(WriteByte(LM75, 1, 0x20), 0);
    const uint64_t rq0 = Conversions(RQ561);
    Board().HoldTemperature(30.0);
    AdvanceMs(1000);
    EXPECT_EQ(Temp(RQ561), 20 * 256);
    EXPECT_EQ(Conversions(RQ561), rq0);
    EXPECT_EQ(Temp(LM75), 30 * 256) << "the LM75 has no one-shot mode";

    ASSERT_EQ(WriteByte(RQ561, 4, 0), 0);
    EXPECT_TRUE(Board().Sensor(RQ561)->oneShotPending);
    // The new value appears exactly RQ561OneShotUs after the trigger, not one microsecond sooner.
    AdvanceMs(RQ561OneShotUs / 1000.0 - 0.001);
    EXPECT_EQ(Temp(RQ561), 20 * 256);
    AdvanceMs(0.001);
    EXPECT_EQ(Temp(RQ561), 30 * 256);
    EXPECT_LT(RQ561OneShotUs, 100'000) << "ready well within the program's 100 ms wait";
    EXPECT_EQ(Conversions(RQ561), rq0 + 1);
    AdvanceMs(1000);
    EXPECT_EQ(Conversions(RQ561), rq0 + 1) << "one trigger, one conversion";

    // A second trigger converts again; a trigger while one is pending is ignored.
    Board().HoldTemperature(35.0);
    ASSERT_EQ(WriteByte(RQ561, 4, 0), 0);
    AdvanceMs(10);
    ASSERT_EQ(WriteByte(RQ561, 4, 0), 0);
    AdvanceMs(RQ561OneShotUs / 1000.0 - 10);
    EXPECT_EQ(Temp(RQ561), 35 * 256);
    AdvanceMs(100);
    EXPECT_EQ(Conversions(RQ561), rq0 + 2);
}

TEST_F(SimSensorTest, TriggerOutsideOneShotModeIsIgnored) {
    BringUpSim("temp=20");
    // Without bit 0x20 the trigger leaves nothing pending, and no conversion follows within 200
    // ms.
    ASSERT_EQ(WriteByte(RQ561, 1, 0x01), 0);  // shut down, not one-shot mode
    const uint64_t rq0 = Conversions(RQ561);
    ASSERT_EQ(WriteByte(RQ561, 4, 0), 0);
    EXPECT_FALSE(Board().Sensor(RQ561)->oneShotPending);
    AdvanceMs(200);
    EXPECT_EQ(Conversions(RQ561), rq0);
}

TEST_F(SimSensorTest, LeavingOneShotModeResumesPeriodicConversions) {
    // config=0x20 puts the RQ561 in one-shot mode from power on. Writing 0 to register 1 brings
    // back 40 ms periodic conversions.
    BringUpSim("temp=20,config=0x20");
    Board().HoldTemperature(30.0);
    AdvanceMs(500);
    EXPECT_EQ(Temp(RQ561), 20 * 256);
    ASSERT_EQ(WriteByte(RQ561, 1, 0x00), 0);
    AdvanceMs(40);
    EXPECT_EQ(Temp(RQ561), 30 * 256);
}

TEST_F(SimSensorTest, TempWordIsNeverOverwritten) {
    // 0xFFF8 has low bits set that the RQ561's own conversions clear. It survives a second of
    // counted conversions, so temp_word replaces whatever each conversion would store.
    BringUpSim("temp_word=0xFFF8,temp=30");
    const uint64_t rq0 = Conversions(RQ561);
    AdvanceMs(1000);
    EXPECT_GT(Conversions(RQ561), rq0);
    EXPECT_EQ(Temp(RQ561), 0xFFF8);
    EXPECT_EQ(Temp(LM75), 30 * 256) << "temp_word is the RQ561's alone";
}

TEST_F(SimSensorTest, DriftStaysAroundRoomTemperatureAndFollowsTheSeed) {
    // Rebuilds the board with the given settings and records the RQ561's raw temperature once per
    // simulated second for 900 seconds.
    auto series = [](const std::string& settings) {
        BringUpSim(settings);
        std::vector<uint16_t> values;
        for (int s = 0; s < 900; ++s) {
            AdvanceMs(1000);
            values.push_back(Board().Sensor(RQ561)->temperature);
        }
        return values;
    };
    const std::vector<uint16_t> a = series("seed=7");
    const std::vector<uint16_t> b = series("seed=7");
    const std::vector<uint16_t> c = series("seed=8");
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    double low = 1000;
    double high = -1000;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // The word is two's complement in 1/256 degree, so it is cast to int16_t before dividing.
        const double t = static_cast<int16_t>(a[i]) / 256.0;
        low = std::min(low, t);
        high = std::max(high, t);
        if (i > 0) {
            EXPECT_LT(std::abs(t - static_cast<int16_t>(a[i - 1]) / 256.0), 0.5) << "slow drift";
        }
    }
    EXPECT_GE(low, 23.0);
    EXPECT_LE(high, 26.0);
    EXPECT_GT(high - low, 0.5) << "the chart should move";
}

// Comparator mode: the alert follows the fault queue in both directions.
TEST_F(SimSensorTest, ComparatorAlertFollowsTheFaultQueue) {
    // Config bits 3 and 4 hold the fault field; values 0 to 3 mean 1, 2, 4 and 6 consecutive
    // faults. The limits are TOS 30 and THYST 28.
    for (int field = 0; field < 4; ++field) {
        const int faults = std::array<int, 4>{1, 2, 4, 6}[field];
        SCOPED_TRACE(faults);
        BringUpSim("temp=25");
        ASSERT_EQ(WriteWord(RQ561, 3, 30 * 256), 0);
        ASSERT_EQ(WriteWord(RQ561, 2, 28 * 256), 0);
        ASSERT_EQ(WriteByte(RQ561, 1, 0x04 | field << 3), 0);  // comparator, active high

        Board().HoldTemperature(31.0);
        if (faults > 1) {
            // A run cut short by one conversion at TOS starts the count again.
            Step(faults - 1);
            Board().HoldTemperature(30.0);
            Step();
            Board().HoldTemperature(31.0);
        }
        // faults - 1 conversions above TOS leave the alert off, and the next one sets it. With six
        // faults, for example, five steps pass and the sixth trips it.
        Step(faults - 1);
        EXPECT_FALSE(AlertActive(RQ561));
        EXPECT_FALSE(AlertPinHigh(RQ561));
        Step();
        EXPECT_TRUE(AlertActive(RQ561));
        EXPECT_TRUE(AlertPinHigh(RQ561));

        // Between THYST and TOS nothing changes; reads do not clear a comparator alert.
        Board().HoldTemperature(29.0);
        Step(10);
        uint8_t b = 0;
        ASSERT_EQ(ReadByte(RQ561, 0, b), 0);
        EXPECT_TRUE(AlertActive(RQ561));

        // Below THYST the alert clears only after the same number of consecutive conversions.
        Board().HoldTemperature(27.0);
        Step(faults - 1);
        EXPECT_TRUE(AlertActive(RQ561));
        Step();
        EXPECT_FALSE(AlertActive(RQ561));
        EXPECT_FALSE(AlertPinHigh(RQ561));
    }
}

// Bit 0x02 selects interrupt mode. The alert latches after one conversion above TOS and stays
// until a read of that same sensor, of register 1 or register 0. A crossing already taken does not
// fire again; the next event is the fall below THYST.
TEST_F(SimSensorTest, InterruptAlertIsSetByEventsAndClearedByReads) {
    BringUpSim("temp=25");
    ASSERT_EQ(WriteWord(RQ561, 3, 30 * 256), 0);
    ASSERT_EQ(WriteWord(RQ561, 2, 28 * 256), 0);
    ASSERT_EQ(WriteByte(RQ561, 1, 0x02 | 0x04), 0);  // interrupt mode, active high, 1 fault
    Step(3);
    EXPECT_FALSE(AlertActive(RQ561));

    Board().HoldTemperature(31.0);
    Step();
    EXPECT_TRUE(AlertActive(RQ561));
    EXPECT_TRUE(AlertPinHigh(RQ561));
    Step(5);
    EXPECT_TRUE(AlertActive(RQ561)) << "latched until a read";
    uint8_t b = 0;
    ASSERT_EQ(ReadByte(LM75, 0, b), 0);
    EXPECT_TRUE(AlertActive(RQ561)) << "a read of the other device does not clear it";
    ASSERT_EQ(ReadByte(RQ561, 1, b), 0);
    EXPECT_FALSE(AlertActive(RQ561));
    EXPECT_FALSE(AlertPinHigh(RQ561));
    Step(5);
    EXPECT_FALSE(AlertActive(RQ561)) << "still above TOS, but that event was taken";

    Board().HoldTemperature(27.0);
    Step();
    EXPECT_TRUE(AlertActive(RQ561)) << "falling below THYST is the next event";
    uint16_t w = 0;
    ASSERT_EQ(ReadWord(RQ561, 0, w), 0);
    EXPECT_FALSE(AlertActive(RQ561));
}

TEST_F(SimSensorTest, InterruptAlertWaitsForTheFaultQueue) {
    BringUpSim("temp=25");
    ASSERT_EQ(WriteWord(RQ561, 3, 30 * 256), 0);
    // 0x10 puts 2 in the fault field, which means 4 faults: three conversions above TOS do
    // nothing, and the fourth sets the alert.
    ASSERT_EQ(WriteByte(RQ561, 1, 0x02 | 0x10), 0);  // interrupt mode, 4 faults
    Board().HoldTemperature(31.0);
    Step(3);
    EXPECT_FALSE(AlertActive(RQ561));
    Step();
    EXPECT_TRUE(AlertActive(RQ561));
}

TEST_F(SimSensorTest, PolaritySetsThePinLevel) {
    struct Case {
        uint8_t config;
        double temp;
        bool active;
        bool pinHigh;
    };
    const Case cases[] = {
        {0x00, 25, false, true},  // active low, released: high
        {0x00, 31, true, false},  // active low, asserted: low
        {0x04, 25, false, false},
        {0x04, 31, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << int(c.config) << " " << c.temp);
        // AdvanceMs(100) covers at least one conversion on each sensor, the LM75 included. Configs
        // 0x00 and 0x04 both keep the fault queue at 1, so one conversion at 31, above TOS 30,
        // asserts the alert.
        BringUpSim("temp=25,tos=30,thyst=28");
        for (int address : {RQ561, LM75}) ASSERT_EQ(WriteByte(address, 1, c.config), 0);
        Board().HoldTemperature(c.temp);
        AdvanceMs(100);
        for (int address : {RQ561, LM75}) {
            EXPECT_EQ(AlertActive(address), c.active) << address;
            EXPECT_EQ(AlertPinHigh(address), c.pinHigh) << address;
        }
    }
}

TEST_F(SimSensorTest, LM75ComparesAtNineBits) {
    // 30.3 °C is stored as 30.5, above a TOS of 30.25 that the LM75 keeps as 30.0.
    BringUpSim("temp=25");
    ASSERT_EQ(WriteWord(LM75, 3, 30 * 256 + 64), 0);
    EXPECT_EQ(Board().Sensor(LM75)->tos, 30 * 256);
    Board().HoldTemperature(30.2);  // stored as 30.0: not above
    // 300 ms gives three LM75 conversions at the held value.
    AdvanceMs(300);
    EXPECT_FALSE(AlertActive(LM75));
    Board().HoldTemperature(30.3);
    AdvanceMs(100);
    EXPECT_TRUE(AlertActive(LM75));
}

TEST_F(SimSensorTest, PowerOnConversionAboveTOSTripsTheAlert) {
    // 90 degrees is above the default TOS of 80, and config 0 leaves the pin active low. The alert
    // is therefore on and the pin low right after bring-up.
    BringUpSim("temp=90");
    EXPECT_TRUE(AlertActive(RQ561));
    EXPECT_FALSE(AlertPinHigh(RQ561));
}

TEST_F(SimSensorTest, LongSilenceIsCaughtUpQuickly) {
    BringUpSim("temp=20");
    Board().HoldTemperature(21.0);
    // Ten days are 864,000,000 ms. The reads afterwards must return the held value from both
    // sensors.
    AdvanceMs(10.0 * 24 * 3600 * 1000);  // ten days without a request
    EXPECT_EQ(Temp(RQ561), 21 * 256);
    EXPECT_EQ(Temp(LM75), 21 * 256);
}

TEST_F(SimSensorTest, BoardTimeCarriesOnAcrossClockChanges) {
    // Now() counts microseconds: 5 ms on the manual clock adds exactly 5000. Switching the clock
    // in either direction never moves board time backwards.
    BringUpSim("temp=20");
    AdvanceMs(1000);
    const int64_t before = Board().Now();
    usbfn::SetSimClockForTest(nullptr);
    EXPECT_GE(Board().Now(), before);
    usbfn::UseManualSimClockForTest();
    const int64_t switched = Board().Now();
    EXPECT_GE(switched, before);
    AdvanceMs(5);
    EXPECT_EQ(Board().Now(), switched + 5000);
}

}  // namespace
