// The predicted OS output: the rule by table, and agreement with the simulated sensor, which
// models the same output inside the board, on random sequences of conversions, reads and
// configuration and setpoint writes.

#include "sensor/alert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "sensor/ospredictor.h"
#include "usbfunctions/sim/ambient.h"
#include "usbfunctions/sim/simsensor.h"

namespace {

// Converts Celsius to the signed 16-bit register word at 1/256 °C per bit, rounded to nearest; for
// example 80 gives 20480 (0x5000), -1 gives -256, stored as 0xFF00, and 80.00390625 gives 20481,
// one step above 80.
uint16_t Word(double celsius) {
    return static_cast<uint16_t>(static_cast<int16_t>(std::lround(celsius * 256)));
}

// One table row; after blanks are removed, events, active and pin must each have the same count,
// and the test asserts this before stepping.
struct Case {
    const char* name;
    uint8_t config;
    double thyst;
    double tos;
    // Space-separated: a number is a conversion at that temperature, "r" a register read,
    // "cXX" a configuration write of the hex byte XX.
    const char* events;
    const char* active;  // after each event: 1 asserted, 0 released
    const char* pin;     // pin level after each event: 1 high, 0 low
};

// THYST 75, TOS 80 unless a case says otherwise.
const Case Cases[] = {
    {"comparator, 1 fault, active low: strict thresholds both ways; reads change nothing", 0x00, 75,
     80, "79 80 81 r 80 76 75 74 r", "001111100", "110000011"},
    {"comparator, active high", 0x04, 75, 80, "81 74", "10", "10"},
    {"comparator, 2 faults: a non-fault resets the count", 0x08, 75, 80, "81 79 81 81 74 81 74 74",
     "00011110", "11100001"},
    {"comparator, 4 faults", 0x10, 75, 80, "81 81 81 81 74 74 74 74", "00011110", "11100001"},
    {"comparator, 6 faults", 0x18, 75, 80, "81 81 81 81 81 81 74 74 74 74 74 74", "000001111110",
     "111110000001"},
    {"interrupt, 1 fault: latched until a read, then the opposite crossing", 0x06, 75, 80,
     "81 82 r 83 74 r 81 r", "11001010", "11001010"},
    {"interrupt, active low", 0x02, 75, 80, "81 r 74 r", "1010", "0101"},
    {"interrupt: a second crossing before the read keeps it asserted", 0x06, 75, 80, "81 74 r",
     "110", "110"},
    {"interrupt, 2 faults", 0x0E, 75, 80, "81 79 81 81 r 74 74", "000100 1", "000100 1"},
    {"mode change clears the latch; comparator then shows the tripped state", 0x06, 75, 80,
     "81 c04 c06 74", "1101", "1101"},
    {"a write that keeps the mode bit keeps the latch", 0x06, 75, 80, "81 c0e r", "110", "110"},
    {"signed words: below zero is below every positive setpoint", 0x04, 5, 10, "-1 11 -0.0625",
     "010", "010"},
    {"negative setpoints", 0x04, -20, -10, "-10 -9.9375 -20 -20.0625", "0110", "0110"},
    {"fraction below the setpoint's step", 0x04, 75, 80, "80.00390625 75 74.99609375", "110",
     "110"},
};

// Splits on any run of whitespace, so no token is ever empty and e[0] below is always valid.
std::vector<std::string> Tokens(const char* text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string t; in >> t;) out.push_back(t);
    return out;
}

// Only spaces are dropped, so an expected string can be grouped for reading; "000100 1" becomes
// seven flags for seven events.
std::string WithoutBlanks(const char* text) {
    std::string s;
    for (const char* p = text; *p; ++p)
        if (*p != ' ') s += *p;
    return s;
}

// Each row starts from a default AlertState with only the configuration set, then checks both
// outputs after every single event, not just at the end.
TEST(AlertRule, Table) {
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.name);
        AlertState state;
        state.config = c.config;
        const std::vector<std::string> events = Tokens(c.events);
        const std::string active = WithoutBlanks(c.active);
        const std::string pin = WithoutBlanks(c.pin);
        ASSERT_EQ(events.size(), active.size());
        ASSERT_EQ(events.size(), pin.size());
        for (std::size_t i = 0; i < events.size(); ++i) {
            const std::string& e = events[i];
            if (e == "r") {
                state = NextAlertState(state, AlertRegisterRead());
            } else if (e[0] == 'c') {
                state = NextAlertState(
                    state,
                    AlertConfigWrite(static_cast<uint8_t>(std::stoi(e.substr(1), nullptr, 16))));
            } else {
                // The setpoints travel with each conversion, so the state carries no THYST or TOS
                // of its own; the table rows show "r" leaving comparator outputs unchanged.
                state = NextAlertState(
                    state, AlertConversion(Word(std::stod(e)), Word(c.thyst), Word(c.tos)));
            }
            // In the rows with bit 2 clear the pin string is the inverse of the active string;
            // with bit 2 set the two match.
            EXPECT_EQ(AlertActive(state), active[i] == '1') << "after event " << i << " " << e;
            EXPECT_EQ(AlertPinHigh(state), pin[i] == '1') << "after event " << i << " " << e;
        }
    }
}

// The predictor over sampled readings: the conversions between two readings count towards the
// fault queue, by each kind's conversion time; the first reading finds the sensor settled.
TEST(OsPredictor, ConversionsBetweenReadings) {
    // Shadows the namespace-level Case inside this test only.
    struct Case {
        const char* name;
        uint8_t config;
        SensorKind kind;
        std::vector<int64_t> timesMs;
        std::vector<double> celsius;  // THYST 20, TOS 25
        std::string active;
    };
    // First row traced: the reading at 20 °C is not above TOS 25, so 0; at 200 ms five faults are
    // counted, under the queue of six, so 0; at 400 ms the count passes six, so 1. The LM75 row
    // counts two per gap: 2, 4, then 6 at the fourth reading.
    const Case cases[] = {
        {"queue 6, RQ561: five conversions in 0.2 s, the queue fills in the second reading",
         0x18,
         SensorKind::RQ561,
         {0, 200, 400, 600},
         {20, 30, 30, 30},
         "0011"},
        {"queue 6, LM75: two conversions in 0.2 s",
         0x18,
         SensorKind::LM75,
         {0, 200, 400, 600, 800},
         {20, 30, 30, 30, 30},
         "00011"},
        {"the first reading is settled", 0x18, SensorKind::RQ561, {0}, {30}, "1"},
        {"a long gap settles the queue, a short one counts one conversion",
         0x18,
         SensorKind::RQ561,
         {0, 60'000, 60'010},
         {30, 18, 30},
         "100"},
        {"readings closer than a conversion count one",
         0x08,
         SensorKind::RQ561,
         {0, 1, 2, 3},
         {20, 30, 30, 30},
         "0011"},
        {"interrupt: asserted at the reading, released by its reads",
         0x02,
         SensorKind::RQ561,
         {0, 200, 400, 600},
         {20, 30, 30, 18},
         "0101"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OsPredictor p(c.config, c.kind);
        // Before any sample there is no prediction, rather than a false one.
        EXPECT_FALSE(p.ActiveAtReading().has_value());
        std::string seen;
        for (std::size_t i = 0; i < c.timesMs.size(); ++i) {
            // Milliseconds become microseconds here, matching the 200'000 used for 0.2 s in the
            // next test; THYST and TOS stay fixed at 20 and 25.
            const Reading r{Word(c.celsius[i]), Word(20), Word(25), c.timesMs[i] * 1000};
            const bool active = p.Sample(r);
            // The stored prediction must equal what Sample just returned.
            EXPECT_EQ(p.ActiveAtReading(), active);
            seen += active ? '1' : '0';
        }
        EXPECT_EQ(seen, c.active);
    }
}

// A configuration read or written between readings is the one in effect from then on.
TEST(OsPredictor, ConfigurationBetweenReadings) {
    // Queue of six: one cold reading, then one hot reading 0.2 s later stays released, as in the
    // first table row of the previous test where five conversions fall short of six.
    OsPredictor p(0x18, SensorKind::RQ561);
    EXPECT_FALSE(p.Sample({Word(20), Word(20), Word(25), 0}));
    EXPECT_FALSE(p.Sample({Word(30), Word(20), Word(25), 200'000}));
    p.ConfigSeen(0x00);  // queue of 1: the next conversion above TOS trips it
    EXPECT_EQ(p.Config(), 0x00);
    EXPECT_TRUE(p.Sample({Word(30), Word(20), Word(25), 240'000}));
}

// Only bits 3 and 4 select the length: 0x00, 0x08, 0x10 and 0x18 give 1, 2, 4 and 6; 0xE7 has both
// bits clear, so it gives 1.
TEST(AlertRule, FaultQueueLengths) {
    EXPECT_EQ(AlertFaultQueueLength(0x00), 1);
    EXPECT_EQ(AlertFaultQueueLength(0x08), 2);
    EXPECT_EQ(AlertFaultQueueLength(0x10), 4);
    EXPECT_EQ(AlertFaultQueueLength(0x18), 6);
    EXPECT_EQ(AlertFaultQueueLength(0xE7), 1) << "only bits 3 and 4 count";
}

// Drives a simulated sensor and the rule with the same random events. Conversions are fed to
// the rule exactly when the sensor ran one (shutdown and one-shot mode stop them), so what is
// compared is the alert logic, step by step.
void RunAgreement(usbfn::SensorKind kind, uint32_t seed, int steps) {
    // Naming the kind and seed lets a failing sequence be replayed exactly, since the generator
    // below is seeded deterministically.
    SCOPED_TRACE(::testing::Message()
                 << (kind == usbfn::SensorKind::RQ561 ? "RQ561" : "LM75") << " seed " << seed);
    std::mt19937 rng(seed);
    // Both bounds are inclusive; a fresh distribution is built per call, drawing from the shared
    // engine.
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    // Setpoints on the LM75's 9-bit grid, so both sensors hold exactly what is written.
    auto setpoint = [&] { return static_cast<uint16_t>(uniform(40, 60) * 128); };
    auto randomConfig = [&] {
        auto c = static_cast<uint8_t>(uniform(0, 255));
        // In three draws of four, bits 0 and 5 are cleared; the fourth keeps the random byte
        // whole, so stopped-conversion configurations still occur.
        if (uniform(0, 3) != 0) c &= static_cast<uint8_t>(~0x21);  // mostly converting
        return c;
    };

    usbfn::Ambient ambient(seed);
    auto holdRandomTemperature = [&] {
        // 240 to 560 sixteenths, i.e. 15 to 35 °C in 0.0625 °C steps, spanning both sides of every
        // possible setpoint.
        const double celsius = uniform(15 * 16, 35 * 16) / 16.0;
        ambient.Hold(celsius);
        // The rule is fed the word as this kind of sensor would store it, not the exact held
        // value, so both sides see the same temperature.
        return usbfn::SimSensor::QuantiseTemperature(kind, celsius);
    };

    usbfn::SimSensor::PowerOn powerOn;
    powerOn.thyst = setpoint();
    powerOn.tos = setpoint();
    powerOn.config = randomConfig();
    uint16_t thyst = powerOn.thyst;
    uint16_t tos = powerOn.tos;
    // Each step advances by one full conversion period, which is why at most one conversion can
    // run per step (asserted below).
    const int64_t period = kind == usbfn::SensorKind::RQ561 ? usbfn::RQ561ConversionPeriodUs
                                                            : usbfn::LM75ConversionPeriodUs;
    int64_t now = 0;
    uint16_t temperature = holdRandomTemperature();
    usbfn::SimSensor sensor(kind, ambient, powerOn, now);

    AlertState rule;
    rule.config = powerOn.config;
    // The rule is primed with one conversion at the starting temperature before the loop, so it
    // starts in step with the sensor created at time zero.
    rule = NextAlertState(rule, AlertConversion(temperature, thyst, tos));

    for (int step = 0; step < steps; ++step) {
        std::string what;
        // Split: 55 conversion, 20 read, 13 configuration write, 12 setpoint write out of 100.
        const int choice = uniform(0, 99);
        if (choice < 55) {
            what = "conversion";
            temperature = holdRandomTemperature();
            const uint64_t before = sensor.State().conversions;
            now += period;
            sensor.AdvanceTo(now);
            const uint64_t ran = sensor.State().conversions - before;
            ASSERT_LE(ran, 1u);
            // When the sensor ran no conversion, the rule is left untouched, so only the alert
            // logic is being compared.
            if (ran == 1) rule = NextAlertState(rule, AlertConversion(temperature, thyst, tos));
        } else if (choice < 75) {
            what = "read";
            // Any pointer 0 to 3 and a one- or two-byte read both count as a register read for the
            // rule.
            const uint8_t pointer = static_cast<uint8_t>(uniform(0, 3));
            sensor.Write(&pointer, 1, now);
            uint8_t out[2];
            sensor.Read(out, static_cast<std::size_t>(uniform(1, 2)));
            rule = NextAlertState(rule, AlertRegisterRead());
        } else if (choice < 88) {
            what = "config write";
            // Register pointer 1 followed by the new configuration byte.
            const uint8_t bytes[2] = {1, randomConfig()};
            sensor.Write(bytes, 2, now);
            rule = NextAlertState(rule, AlertConfigWrite(bytes[1]));
        } else {
            what = "setpoint write";
            const uint16_t word = setpoint();
            const uint8_t reg = static_cast<uint8_t>(uniform(2, 3));
            // The setpoint word is sent high byte first.
            const uint8_t bytes[3] = {reg, static_cast<uint8_t>(word >> 8),
                                      static_cast<uint8_t>(word & 0xFF)};
            sensor.Write(bytes, 3, now);
            (reg == 2 ? thyst : tos) = word;
        }
        const usbfn::SimSensorState s = sensor.State();
        // These hold only because setpoints lie on the LM75's 9-bit grid; a finer value would be
        // stored differently.
        ASSERT_EQ(s.thyst, thyst);
        ASSERT_EQ(s.tos, tos);
        ASSERT_EQ(AlertActive(rule), s.alertActive)
            << "step " << step << " (" << what << "), config " << int(s.config);
        ASSERT_EQ(AlertPinHigh(rule), s.alertPinHigh) << "step " << step << " (" << what << ")";
    }
}

TEST(AlertRule, AgreesWithTheSimulatedSensorOnRandomSequences) {
    // Forty seeds, both kinds, 3000 steps each: 240,000 compared steps in all.
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        RunAgreement(usbfn::SensorKind::RQ561, seed, 3000);
        RunAgreement(usbfn::SensorKind::LM75, seed, 3000);
    }
}

}  // namespace
