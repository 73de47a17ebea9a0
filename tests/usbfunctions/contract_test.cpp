// What the program relies on from every transport, checked on the simulated board; when
// RQ561_I2C_TEST_BUS names an adapter (for example an i2c-stub bus with a chip at 0x48), on
// real I2C; and when RQ561_USB_TEST_BOARD names an evaluation board (RQ561_BOARD's text), on
// it over USB. Only behaviour all share: nothing here depends on conversions.

#include <cstdlib>

#include "testsupport.h"

namespace {

using namespace testsupport;

// Address where every transport must have a responding device; the skip messages below ask for one
// here on real adapters.
constexpr int Sensor = 0x48;
// Address where no device may answer, so the absent-device rules can be checked on every
// transport.
constexpr int Absent = 0x4F;

// Runs each contract on the transport named by the parameter; "sim" needs nothing, while "i2c" and
// "usb" are skipped unless their environment variable names a bus or board.
class ContractTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        std::string board = GetParam();
        if (board == "i2c") {
            const char* bus = std::getenv("RQ561_I2C_TEST_BUS");
            if (bus == nullptr || *bus == '\0') {
                GTEST_SKIP() << "set RQ561_I2C_TEST_BUS=/dev/i2c-N (a device at 0x48, none at "
                                "0x4f; i2c-stub chip_addr=0x48 will do) to run on a real adapter";
            }
            // The library receives the adapter path behind an "i2c:" prefix, for example
            // "i2c:/dev/i2c-3".
            board = std::string("i2c:") + bus;
        } else if (board == "usb") {
            const char* usb = std::getenv("RQ561_USB_TEST_BOARD");
            if (usb == nullptr || *usb == '\0') {
                GTEST_SKIP() << "set RQ561_USB_TEST_BOARD=usb (an evaluation board with a sensor "
                                "at 0x48, none at 0x4f) to run on the board over USB";
            }
            board = usb;
        }
        // The environment is written before the library reset, so the first LoadFirmWare of the
        // test reads this transport.
        SetEnv("RQ561_BOARD", board);
        // RQ561_SIM is emptied, so no setting left in the environment reaches the board.
        SetEnv("RQ561_SIM", "");
        UnsetEnv("RQ561_TRACE");
        usbfn::ResetLibraryForTest();
    }
    // The reset after each test means the next test starts with no firmware loaded and chooses its
    // transport again.
    void TearDown() override { usbfn::ResetLibraryForTest(); }

    // Request 221 with 48 and 51 is the step that the test below shows must come after the load
    // and before any register transfer.
    static void BringUp() {
        ASSERT_GE(LoadFirmWare(FirmwarePath()), 0);
        uint8_t scratch = 0;
        ASSERT_EQ(VendorIORequest(221, 48, 51, 0, 0, &scratch), 0);
    }
};

// With no firmware loaded, both the enabling request and a register read must return non-zero.
TEST_P(ContractTest, RequestsFailBeforeTheFirmwareLoad) {
    uint8_t buf[2] = {0, 0};
    EXPECT_NE(VendorIORequest(221, 48, 51, 0, 0, buf), 0);
    EXPECT_NE(VendorIORequest(222, Sensor, 0, 1, 1, buf), 0);
}

// The required order is load, then request 221, then transfers: requests 222 and 223 fail until
// 221 has succeeded, and succeed after it.
TEST_P(ContractTest, RegisterTransfersFailBeforeTheBusEnable) {
    ASSERT_GE(LoadFirmWare(FirmwarePath()), 0);
    uint8_t buf[2] = {0, 0};
    EXPECT_NE(VendorIORequest(222, Sensor, 1, 1, 1, buf), 0);
    EXPECT_NE(VendorIORequest(223, Sensor, 2, 1, 2, buf), 0);
    uint8_t scratch = 0;
    EXPECT_EQ(VendorIORequest(221, 48, 51, 0, 0, &scratch), 0);
    EXPECT_EQ(VendorIORequest(222, Sensor, 1, 1, 1, buf), 0);
}

// Reads at an address with no device still return 0, and every byte read is 255, for single-byte
// reads and for both bytes of a word read.
TEST_P(ContractTest, AbsentAddressReads255) {
    BringUp();
    for (int reg : {0, 1, 2, 3}) {
        SCOPED_TRACE(reg);
        uint8_t b = 0;
        ASSERT_EQ(ReadByte(Absent, reg, b), 0);
        EXPECT_EQ(b, 255);
        uint8_t w[2] = {0, 0};
        ASSERT_EQ(VendorIORequest(223, Absent, reg, 1, 2, w), 0);
        EXPECT_EQ(w[0], 255);
        EXPECT_EQ(w[1], 255);
    }
}

// Writes at the absent address report success, yet a later read still gives 255, so nothing was
// kept.
TEST_P(ContractTest, WritesAtAnAbsentAddressSucceed) {
    BringUp();
    EXPECT_EQ(WriteByte(Absent, 1, 0x18), 0);
    EXPECT_EQ(WriteWord(Absent, 3, -2560), 0);
    EXPECT_EQ(WriteWord(Absent, 2, 0x4B00), 0);
    uint8_t b = 0;
    ASSERT_EQ(ReadByte(Absent, 1, b), 0);
    EXPECT_EQ(b, 255);
}

// A setpoint word goes out most significant byte first, taking its low 16 bits: -2560 is 0xF600,
// read back as F6 00, and -127 * 256 is 0x8100, read back as 81 00.
TEST_P(ContractTest, SetpointsReadBackMsbFirst) {
    BringUp();
    struct Case {
        int reg;
        int32_t word;  // as the program passes it
        uint8_t msb;
        uint8_t lsb;
    };
    const Case cases[] = {
        {3, -2560, 0xF6, 0x00},      {2, -2688, 0xF5, 0x80},  {3, 127 * 256, 0x7F, 0x00},
        {2, -127 * 256, 0x81, 0x00}, {2, 0x1910, 0x19, 0x10}, {3, 80 * 256, 0x50, 0x00},
        {2, 75 * 256, 0x4B, 0x00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "reg " << c.reg << " word " << c.word);
        ASSERT_EQ(WriteWord(Sensor, c.reg, c.word), 0);
        uint8_t w[2] = {0, 0};
        ASSERT_EQ(VendorIORequest(223, Sensor, c.reg, 1, 2, w), 0);
        EXPECT_EQ(w[0], c.msb);
        EXPECT_EQ(w[1], c.lsb);
        uint8_t b = 0;
        ASSERT_EQ(ReadByte(Sensor, c.reg, b), 0);
        // A one-byte read of a two-byte register returns only the first byte sent, which is the
        // MSB.
        EXPECT_EQ(b, c.msb) << "a byte read yields the most significant byte";
    }
}

// The one-byte configuration register returns exactly what was written, including values with the
// high bit set such as 0x9B.
TEST_P(ContractTest, ConfigurationReadsBack) {
    BringUp();
    for (int config : {0x18, 0x06, 0x9B, 0x00}) {
        SCOPED_TRACE(config);
        ASSERT_EQ(WriteByte(Sensor, 1, config), 0);
        uint8_t b = 0;
        ASSERT_EQ(ReadByte(Sensor, 1, b), 0);
        EXPECT_EQ(b, config);
    }
}

// Each test is named after its transport, so results show as sim, i2c or usb.
INSTANTIATE_TEST_SUITE_P(Boards, ContractTest, ::testing::Values("sim", "i2c", "usb"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

}  // namespace
