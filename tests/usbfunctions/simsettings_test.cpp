// RQ561_SIM: each key's values, and the diagnostics for bad keys and values.

#include "usbfunctions/sim/simsettings.h"

#include <functional>

#include "testsupport.h"

namespace {

using namespace testsupport;
using usbfn::SimSettings;

// One accepted settings text with a predicate on the parsed result, so each case checks only the
// fields its key affects.
struct GoodCase {
    const char* text;
    std::function<bool(const SimSettings&)> holds;
};

// These defaults are what BringUpSim() with no text gives the board tests, such as TOS 80 = 0x5000
// and THYST 75 = 0x4B00.
TEST(SimSettings, DefaultsWhenEmpty) {
    SimSettings s;
    std::string error;
    ASSERT_TRUE(usbfn::ParseSimSettings("", s, error));
    EXPECT_TRUE(s.rq561);
    EXPECT_TRUE(s.lm75);
    EXPECT_FALSE(s.temp);
    EXPECT_FALSE(s.tempWord);
    EXPECT_EQ(s.thyst, 75.0);
    EXPECT_EQ(s.tos, 80.0);
    EXPECT_EQ(s.config, 0);
    EXPECT_EQ(s.enableFailures, 0u);
    EXPECT_FALSE(s.failAfter);
}

TEST(SimSettings, AcceptsEachKey) {
    // Notable cases: temp_word=-16 wraps to 0xFFF0, and the hex prefix works in either case. A
    // later key overrides an earlier one, and an empty extra= clears the list. Spaces around keys
    // and values are trimmed and empty items are skipped. extra takes several address:kind pairs
    // joined by '+'.
    const GoodCase cases[] = {
        {"rq561=off", [](const SimSettings& s) { return !s.rq561 && s.lm75; }},
        {"lm75=off", [](const SimSettings& s) { return s.rq561 && !s.lm75; }},
        {"rq561=off,rq561=on", [](const SimSettings& s) { return s.rq561; }},
        {"temp=25.0625", [](const SimSettings& s) { return s.temp == 25.0625; }},
        {"temp=-0.5", [](const SimSettings& s) { return s.temp == -0.5; }},
        {"temp=+3", [](const SimSettings& s) { return s.temp == 3.0; }},
        {"temp=-128", [](const SimSettings& s) { return s.temp == -128.0; }},
        {"temp_word=0x1910", [](const SimSettings& s) { return s.tempWord == 0x1910; }},
        {"temp_word=65535", [](const SimSettings& s) { return s.tempWord == 0xFFFF; }},
        {"temp_word=0XFFF8", [](const SimSettings& s) { return s.tempWord == 0xFFF8; }},
        {"temp_word=-16", [](const SimSettings& s) { return s.tempWord == 0xFFF0; }},
        {"thyst=-10.5", [](const SimSettings& s) { return s.thyst == -10.5; }},
        {"tos=127", [](const SimSettings& s) { return s.tos == 127.0; }},
        {"config=0x9b", [](const SimSettings& s) { return s.config == 0x9B; }},
        {"config=255", [](const SimSettings& s) { return s.config == 255; }},
        {"enable_failures=19", [](const SimSettings& s) { return s.enableFailures == 19u; }},
        {"fail_after=0", [](const SimSettings& s) { return s.failAfter == 0u; }},
        {"fail_after=5", [](const SimSettings& s) { return s.failAfter == 5u; }},
        {"seed=12345", [](const SimSettings& s) { return s.seed == 12345u; }},
        {"extra=0x4c:lm75+0x4d:rq561",
         [](const SimSettings& s) {
             return s.extra.size() == 2 && s.extra[0].address == 0x4C &&
                    s.extra[0].kind == usbfn::SensorKind::LM75 && s.extra[1].address == 0x4D &&
                    s.extra[1].kind == usbfn::SensorKind::RQ561;
         }},
        {"extra=79:rq561", [](const SimSettings& s) { return s.extra.at(0).address == 79; }},
        {"lose=0x4c:40",
         [](const SimSettings& s) {
             return s.lose && s.lose->address == 0x4c && s.lose->after == 40;
         }},
        {"extra=0x4a:lm75,extra=", [](const SimSettings& s) { return s.extra.empty(); }},
        {" temp = 30 , lm75=off ,, ",
         [](const SimSettings& s) { return s.temp == 30.0 && !s.lm75; }},
    };
    for (const GoodCase& c : cases) {
        SCOPED_TRACE(c.text);
        SimSettings s;
        std::string error;
        ASSERT_TRUE(usbfn::ParseSimSettings(c.text, s, error)) << error;
        EXPECT_TRUE(c.holds(s));
    }
}

// The expected text of each diagnostic. Several are cut short, so only the start of the actual
// error is compared.
struct BadCase {
    const char* text;
    const char* error;
};

// Keys match case-sensitively. A comma inside a value starts a new item. extra refuses 0x48 and
// 0x49, where the RQ561 and LM75 sit, and 0x50. It also refuses repeated addresses and a trailing
// '+'. lose needs address:count with a count that is not negative.
const BadCase BadCases[] = {
    {"tmep=25", "RQ561_SIM: unknown key 'tmep'"},
    {"RQ561=on", "RQ561_SIM: unknown key 'RQ561'"},
    {"=5", "RQ561_SIM: unknown key ''"},
    {"lm75", "RQ561_SIM: 'lm75' is not key=value"},
    {"rq561=yes", "RQ561_SIM: bad value 'yes' for rq561 (on or off)"},
    {"lm75=", "RQ561_SIM: bad value '' for lm75 (on or off)"},
    {"temp=hot", "RQ561_SIM: bad value 'hot' for temp (degrees C, decimal, -128 to 127.99)"},
    {"temp=25,5", "RQ561_SIM: '5' is not key=value"},
    {"temp=1e2", "RQ561_SIM: bad value '1e2' for temp"},
    {"temp=nan", "RQ561_SIM: bad value 'nan' for temp"},
    {"temp=128", "RQ561_SIM: bad value '128' for temp"},
    {"temp=-128.1", "RQ561_SIM: bad value '-128.1' for temp"},
    {"temp=.", "RQ561_SIM: bad value '.' for temp"},
    {"temp=1.2.3", "RQ561_SIM: bad value '1.2.3' for temp"},
    {"temp_word=0x10000", "RQ561_SIM: bad value '0x10000' for temp_word (16-bit word"},
    {"temp_word=-32769", "RQ561_SIM: bad value '-32769' for temp_word"},
    {"temp_word=0x", "RQ561_SIM: bad value '0x' for temp_word"},
    {"temp_word=12ab", "RQ561_SIM: bad value '12ab' for temp_word"},
    {"thyst=warm", "RQ561_SIM: bad value 'warm' for thyst"},
    {"tos=200", "RQ561_SIM: bad value '200' for tos"},
    {"config=256", "RQ561_SIM: bad value '256' for config (byte, decimal or 0x hex)"},
    {"config=-1", "RQ561_SIM: bad value '-1' for config"},
    {"enable_failures=-1", "RQ561_SIM: bad value '-1' for enable_failures"},
    {"enable_failures=many", "RQ561_SIM: bad value 'many' for enable_failures"},
    {"fail_after=1.5", "RQ561_SIM: bad value '1.5' for fail_after"},
    {"fail_after=+3", "RQ561_SIM: bad value '+3' for fail_after"},
    {"seed=x", "RQ561_SIM: bad value 'x' for seed"},
    {"extra=0x48:lm75", "RQ561_SIM: bad value '0x48:lm75' for extra (address:kind"},
    {"extra=0x49:rq561", "RQ561_SIM: bad value '0x49:rq561' for extra"},
    {"extra=0x50:lm75", "RQ561_SIM: bad value '0x50:lm75' for extra"},
    {"extra=0x4c:tmp75", "RQ561_SIM: bad value '0x4c:tmp75' for extra"},
    {"extra=0x4c", "RQ561_SIM: bad value '0x4c' for extra"},
    {"lose=0x4c", "RQ561_SIM: bad value '0x4c' for lose (address:count"},
    {"lose=0x50:3", "RQ561_SIM: bad value '0x50:3' for lose"},
    {"lose=0x4c:-1", "RQ561_SIM: bad value '0x4c:-1' for lose"},
    {"extra=0x4c:lm75+0x4c:rq561", "RQ561_SIM: bad value '0x4c:lm75+0x4c:rq561' for extra"},
    {"extra=0x4c:lm75+", "RQ561_SIM: bad value '0x4c:lm75+' for extra"},
    {"lm75=off,bogus=1", "RQ561_SIM: unknown key 'bogus'"},
};

TEST(SimSettings, RefusesBadKeysAndValuesNamingThem) {
    for (const BadCase& c : BadCases) {
        SCOPED_TRACE(c.text);
        SimSettings s;
        // seed is preset to 99 as a sentinel. It and lm75 must keep their values after any
        // refusal, even for "lm75=off,bogus=1", whose first item is valid.
        s.seed = 99;
        std::string error;
        ASSERT_FALSE(usbfn::ParseSimSettings(c.text, s, error));
        // rfind(c.error, 0) == 0 holds only when the error begins with c.error.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos);
        EXPECT_EQ(s.seed, 99u) << "a refused text changes nothing";
        EXPECT_TRUE(s.lm75);
    }
}

// Each bad text makes LoadFirmWare return a negative value and print the diagnostic on one line.
// The bus enable afterwards fails, as it does with no firmware loaded. This is a plain TEST with
// no fixture TearDown, so the library is reset by hand at the end.
TEST(SimSettings, LoadFirmWareFailsWithTheDiagnosticOnStandardError) {
    for (const BadCase& c : BadCases) {
        SCOPED_TRACE(c.text);
        FreshSimLibrary(c.text);
        ::testing::internal::CaptureStderr();
        EXPECT_LT(LoadFirmWare(FirmwarePath()), 0);
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(err.rfind(c.error, 0), 0u) << err;
        // The first newline must be the final character, so the message is exactly one line.
        EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line";
        uint8_t scratch = 0;
        EXPECT_NE(VendorIORequest(221, 48, 51, 0, 0, &scratch), 0);
    }
    usbfn::ResetLibraryForTest();
}

}  // namespace
