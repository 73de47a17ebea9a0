// The simulated board's request contract, through LoadFirmWare and VendorIORequest.

#include <array>

#include "testsupport.h"

namespace {

using namespace testsupport;

class SimBoardTest : public ::testing::Test {
protected:
    void TearDown() override { usbfn::ResetLibraryForTest(); }
};

struct Request {
    uint16_t request;
    int32_t value;
    int32_t index;
    uint16_t direction;
    uint16_t length;
};

// One of each request the program makes.
const Request ProgramRequests[] = {
    {221, 48, 51, 0, 0},           // bus enable
    {222, 72, 0, 1, 1},            // byte read
    {223, 72, 0, 1, 2},            // word read
    {222, 72, 0x2001, 0, 0},       // byte write
    {223, 3 * 256 + 72, 0, 0, 0},  // word write
};

// FreshSimLibrary is called here without loading any firmware. Each buffer starts as 0x5A, so the
// check on buf[0] shows that a refused read leaves the buffer untouched as well as returning
// nonzero.
TEST_F(SimBoardTest, EveryRequestFailsBeforeTheFirmwareIsLoaded) {
    FreshSimLibrary();
    for (const Request& r : ProgramRequests) {
        SCOPED_TRACE(r.request);
        uint8_t buf[2] = {0x5A, 0x5A};
        EXPECT_NE(VendorIORequest(r.request, r.value, r.index, r.direction, r.length, buf), 0);
        EXPECT_EQ(buf[0], 0x5A);
    }
    // Also after a failed load.
    EXPECT_LT(LoadFirmWare("/nonexistent/RQ561FW.hex"), 0);
    // After the failed load the board must stay as unusable as before: every request, the bus
    // enable included, still fails.
    for (const Request& r : ProgramRequests) {
        uint8_t buf[2] = {0, 0};
        EXPECT_NE(VendorIORequest(r.request, r.value, r.index, r.direction, r.length, buf), 0);
    }
}

// LoadSim loads the firmware but leaves the bus disabled. Every register transfer, meaning
// everything but request 221, therefore returns SimErrBusDisabled until an enable succeeds.
TEST_F(SimBoardTest, RegisterTransfersNeedTheBusEnable) {
    ASSERT_EQ(LoadSim(), 0);
    for (const Request& r : ProgramRequests) {
        if (r.request == 221) continue;
        SCOPED_TRACE(r.request);
        uint8_t buf[2] = {0, 0};
        EXPECT_EQ(VendorIORequest(r.request, r.value, r.index, r.direction, r.length, buf),
                  usbfn::SimErrBusDisabled);
    }
    uint8_t scratch = 0;
    // Only value 48 with index 51 enables the bus.
    EXPECT_NE(VendorIORequest(221, 48, 50, 0, 0, &scratch), 0);
    EXPECT_NE(VendorIORequest(221, 51, 48, 0, 0, &scratch), 0);
    EXPECT_NE(VendorIORequest(221, 48, 51, 1, 1, &scratch), 0);
    uint8_t b = 0;
    EXPECT_NE(ReadByte(72, 0, b), 0);
    EXPECT_EQ(VendorIORequest(221, 48, 51, 0, 0, &scratch), 0);
    EXPECT_EQ(ReadByte(72, 0, b), 0);
    // Enabling again is harmless.
    EXPECT_EQ(VendorIORequest(221, 48, 51, 0, 0, &scratch), 0);
    EXPECT_EQ(ReadByte(72, 0, b), 0);
}

// With rq561=off, address 72 is empty too, so the loop probes it along with 0x4F, 0, 127 and 74.
// Each read returns all ones, and each write returns 0 rather than an error, even though nothing
// stores it. The range ends at 127; the malformed-request test shows that 128 is refused.
TEST_F(SimBoardTest, AbsentAddressesReadAs255AndIgnoreWrites) {
    BringUpSim("rq561=off,temp=25");
    for (int address : {0x4F, 0, 127, 72, 74}) {
        SCOPED_TRACE(address);
        uint8_t b = 0;
        ASSERT_EQ(ReadByte(address, 0, b), 0);
        EXPECT_EQ(b, 255);
        uint8_t w[2] = {0, 0};
        // Word read layout: value = address, index = register (2 here), direction 1, length 2.
        ASSERT_EQ(VendorIORequest(223, address, 2, 1, 2, w), 0);
        EXPECT_EQ(w[0], 255);
        EXPECT_EQ(w[1], 255);
        EXPECT_EQ(WriteByte(address, 1, 0xFF), 0);
        EXPECT_EQ(WriteWord(address, 3, -2560), 0);
    }
    // The LM75 at 73 saw none of it.
    const auto lm75 = Board().Sensor(73);
    ASSERT_TRUE(lm75);
    EXPECT_EQ(lm75->config, 0);
    EXPECT_EQ(lm75->tos, 80 * 256);
    EXPECT_EQ(lm75->thyst, 75 * 256);
    EXPECT_FALSE(Board().Sensor(72));
}

// lm75=off empties only address 73. The RQ561 at 72 still answers, and its temperature's high byte
// is not 255.
TEST_F(SimBoardTest, MissingLM75ReadsAs255) {
    BringUpSim("lm75=off");
    uint8_t b = 0;
    ASSERT_EQ(ReadByte(73, 0, b), 0);
    EXPECT_EQ(b, 255);
    ASSERT_EQ(ReadByte(72, 0, b), 0);
    EXPECT_NE(b, 255);
}

// Worked example: temp 25.3 is 6476.8 / 256. The RQ561 rounds it in 1/16 degree steps to 25.3125 =
// 0x1950, and the LM75 in half-degree steps to 25.5 = 0x1980. THYST -10.3 stays 0xF5B3 on an RQ561
// but drops to -10.5 = 0xF580 on an LM75, whichever address either kind sits at.
TEST_F(SimBoardTest, ExtraSensorsAnswerAtTheirAddressesAsTheirKind) {
    BringUpSim("temp=25.3,thyst=-10.3,extra=0x4c:lm75+0x4f:rq561");
    uint16_t w = 0;
    uint8_t b = 0;
    // Each kind keeps its resolution and setpoint width; other addresses stay empty.
    ASSERT_EQ(ReadWord(0x4C, 0, w), 0);
    EXPECT_EQ(w, 0x1980);
    ASSERT_EQ(ReadWord(0x4F, 0, w), 0);
    EXPECT_EQ(w, 0x1950);
    ASSERT_EQ(ReadWord(0x4C, 2, w), 0);
    EXPECT_EQ(w, 0xF580);
    ASSERT_EQ(ReadWord(0x4F, 2, w), 0);
    EXPECT_EQ(w, 0xF5B3);
    for (int address : {0x4A, 0x4B, 0x4D, 0x4E}) {
        ASSERT_EQ(ReadByte(address, 0, b), 0);
        EXPECT_EQ(b, 255) << address;
    }
    // Writes reach the extra sensor alone.
    ASSERT_EQ(WriteByte(0x4C, 1, 0x06), 0);
    ASSERT_EQ(ReadByte(0x4C, 1, b), 0);
    EXPECT_EQ(b, 0x06);
    // The RQ561 at 72 still reads config 0 after 0x06 went to 0x4C.
    ASSERT_EQ(ReadByte(72, 1, b), 0);
    EXPECT_EQ(b, 0x00);
    // Board().Sensor reports the kind named in the extra list, not one implied by the address.
    EXPECT_EQ(Board().Sensor(0x4C)->kind, usbfn::SensorKind::LM75);
    EXPECT_EQ(Board().Sensor(0x4F)->kind, usbfn::SensorKind::RQ561);
}

TEST_F(SimBoardTest, WordsCrossTheBusMsbFirst) {
    // temp_word sets the RQ561's temperature register directly. The word 0x1910 crosses as w[0] =
    // 0x19, then w[1] = 0x10.
    BringUpSim("temp_word=0x1910");
    uint8_t w[2] = {0, 0};
    ASSERT_EQ(VendorIORequest(223, 72, 0, 1, 2, w), 0);
    EXPECT_EQ(w[0], 0x19);
    EXPECT_EQ(w[1], 0x10);
    uint8_t b = 0;
    ASSERT_EQ(ReadByte(72, 0, b), 0);
    EXPECT_EQ(b, 0x19) << "a byte read yields the most significant byte";
}

TEST_F(SimBoardTest, PowerOnRegistersFollowTheSettings) {
    // Register 1 holds the configuration, 2 THYST and 3 TOS. The settings give both sensors the
    // same power-on values, each rounded to its own width. For example, TOS 40.25 is 10304 =
    // 0x2840 on the RQ561.
    BringUpSim("thyst=-10.3,tos=40.25,config=0x18");
    uint16_t w = 0;
    uint8_t b = 0;
    // The RQ561 keeps the whole word, the LM75 nine bits.
    ASSERT_EQ(ReadWord(72, 2, w), 0);
    EXPECT_EQ(w, 0xF5B3);  // round(-10.3 * 256) = -2637
    ASSERT_EQ(ReadWord(73, 2, w), 0);
    EXPECT_EQ(w, 0xF580);  // -10.5
    ASSERT_EQ(ReadWord(72, 3, w), 0);
    EXPECT_EQ(w, 0x2840);
    ASSERT_EQ(ReadWord(73, 3, w), 0);
    EXPECT_EQ(w, 0x2800);  // 40.25 is a tie between half degrees: to the even step, 40.0
    for (int address : {72, 73}) {
        ASSERT_EQ(ReadByte(address, 1, b), 0);
        EXPECT_EQ(b, 0x18);
    }
}

TEST_F(SimBoardTest, DefaultSetpointsAre75And80) {
    // With no settings, both sensors start with THYST 75.0 = 0x4B00 in register 2 and TOS 80.0 =
    // 0x5000 in register 3.
    BringUpSim();
    for (int address : {72, 73}) {
        uint16_t w = 0;
        ASSERT_EQ(ReadWord(address, 2, w), 0);
        EXPECT_EQ(w, 0x4B00);
        ASSERT_EQ(ReadWord(address, 3, w), 0);
        EXPECT_EQ(w, 0x5000);
    }
}

// Each case writes a word, reads it back, and checks that a byte read returns the high byte. Only
// the low 16 bits are kept (0x12345 becomes 0x2345), and negatives are stored in two's complement
// (-2560 becomes 0xF600). The LM75 drops its low seven bits rather than rounding them: 0x1950
// becomes 0x1900 and 0x19C0 becomes 0x1980.
TEST_F(SimBoardTest, RegistersRoundTripWithTheProgramsLayouts) {
    BringUpSim();
    struct Case {
        int address;
        int reg;
        int32_t word;
        uint16_t expected;  // what the register then holds
    };
    const Case words[] = {
        {72, 2, -2560, 0xF600},  {72, 3, 127 * 256, 0x7F00}, {72, 3, -127 * 256, 0x8100},
        {72, 2, -2688, 0xF580},  {72, 3, 0x12345, 0x2345},   {73, 3, -2560, 0xF600},
        {73, 2, 0x1950, 0x1900}, {73, 2, 0x19C0, 0x1980},
    };
    for (const Case& c : words) {
        SCOPED_TRACE(::testing::Message() << c.address << " reg " << c.reg << " word " << c.word);
        ASSERT_EQ(WriteWord(c.address, c.reg, c.word), 0);
        uint16_t w = 0;
        ASSERT_EQ(ReadWord(c.address, c.reg, w), 0);
        EXPECT_EQ(w, c.expected);
        uint8_t b = 0;
        ASSERT_EQ(ReadByte(c.address, c.reg, b), 0);
        EXPECT_EQ(b, c.expected >> 8);
    }
    // The configuration register keeps every written byte unchanged on both kinds, 0xFF included.
    for (int address : {72, 73}) {
        for (int config : {0x00, 0x9B, 0xFF, 0x04}) {
            ASSERT_EQ(WriteByte(address, 1, config), 0);
            uint8_t b = 0;
            ASSERT_EQ(ReadByte(address, 1, b), 0);
            EXPECT_EQ(b, config);
        }
    }
}

TEST_F(SimBoardTest, RequestLayoutsAreNotMirrorImages) {
    BringUpSim();
    uint8_t scratch = 0;
    // Byte write: value = address, index = data * 256 + register.
    ASSERT_EQ(VendorIORequest(222, 72, 0x9B * 256 + 1, 0, 0, &scratch), 0);
    // 0x9B * 256 + 1 puts 0x9B in register 1 of address 72 and leaves 73 alone.
    EXPECT_EQ(Board().Sensor(72)->config, 0x9B);
    EXPECT_EQ(Board().Sensor(73)->config, 0);
    // Word write: value = register * 256 + address, index = the word, negative here.
    ASSERT_EQ(VendorIORequest(223, 841, -2560, 0, 0, &scratch), 0);
    // 841 is 3 * 256 + 73, so only 73's TOS changes, to -2560 = 0xF600, while 72 keeps its default
    // 0x5000. The read then returns that word MSB first.
    EXPECT_EQ(Board().Sensor(73)->tos, 0xF600);
    EXPECT_EQ(Board().Sensor(72)->tos, 0x5000);
    // Reads: value = address, index = register.
    uint8_t w[2] = {0, 0};
    ASSERT_EQ(VendorIORequest(223, 73, 3, 1, 2, w), 0);
    EXPECT_EQ(w[0], 0xF6);
    EXPECT_EQ(w[1], 0x00);
}

TEST_F(SimBoardTest, PartialAndOddRegisterAccesses) {
    BringUpSim("temp_word=0x1910");
    uint16_t w = 0;
    // A byte write to a 16-bit register sets its MSB and clears its LSB.
    ASSERT_EQ(WriteWord(72, 2, 0x1234), 0);
    ASSERT_EQ(WriteByte(72, 2, 0x56), 0);
    ASSERT_EQ(ReadWord(72, 2, w), 0);
    EXPECT_EQ(w, 0x5600);
    // The temperature register ignores writes.
    ASSERT_EQ(WriteWord(72, 0, 0x7F00), 0);
    ASSERT_EQ(ReadWord(72, 0, w), 0);
    EXPECT_EQ(w, 0x1910);
    // A word read of the configuration register repeats the byte.
    ASSERT_EQ(WriteByte(72, 1, 0x06), 0);
    ASSERT_EQ(ReadWord(72, 1, w), 0);
    EXPECT_EQ(w, 0x0606);
    // RQ561: pointer 4 and beyond read 0. LM75: the pointer has two bits.
    for (int reg : {4, 5, 200, 255}) {
        ASSERT_EQ(ReadWord(72, reg, w), 0);
        EXPECT_EQ(w, 0) << reg;
    }
    // Worked through the two-bit pointer: 5 & 3 = 1 reads back the configuration just written, and
    // 7 & 3 = 3 reads TOS, still at 0x5000.
    ASSERT_EQ(WriteByte(73, 1, 0x18), 0);
    uint8_t b = 0;
    ASSERT_EQ(ReadByte(73, 5, b), 0);
    EXPECT_EQ(b, 0x18);
    ASSERT_EQ(ReadWord(73, 7, w), 0);
    EXPECT_EQ(w, 0x5000);
    // The program's one-shot trigger on an LM75 changes nothing.
    ASSERT_EQ(WriteByte(73, 4, 0), 0);
    // On the LM75, register 4 wraps to 4 & 3 = 0, the temperature register, which ignores writes,
    // so the configuration stays 0x18.
    EXPECT_EQ(Board().Sensor(73)->config, 0x18);
}

// The table covers unknown request codes (0, 220, 224, 0xFFFF) and directions other than 0 and 1.
// It also covers lengths that do not match the request: 1 for a byte read, 2 for a word read, 0
// for writes and the enable. The rest are addresses above 127 or negative, registers above 255 or
// negative, and value or index beyond 16 bits.
TEST_F(SimBoardTest, MalformedRequestsFailWithoutTouchingTheBuffer) {
    BringUpSim();
    const Request bad[] = {
        {0, 72, 0, 1, 1},      {220, 72, 0, 1, 1},         {224, 72, 0, 1, 2},
        {0xFFFF, 72, 0, 0, 0}, {222, 72, 0, 2, 1},         {222, 72, 0, 0xFFFF, 1},
        {222, 72, 0, 1, 0},    {222, 72, 0, 1, 2},         {223, 72, 0, 1, 1},
        {223, 72, 0, 1, 3},    {223, 72, 0, 1, 64},        {222, 72, 0, 1, 0xFFFF},
        {222, 72, 1, 0, 1},    {223, 328, 0, 0, 2},        {221, 48, 51, 0, 1},
        {222, 128, 0, 1, 1},   {222, -1, 0, 1, 1},         {222, 72, 256, 1, 1},
        {222, 72, -1, 1, 1},   {223, 72 + 65536, 0, 1, 2}, {222, 72, 65536, 0, 0},
        {222, 72, -256, 0, 0}, {223, 65536 + 72, 0, 0, 0}, {223, 3 * 256 + 200, 0, 0, 0},
        {223, -1, 0, 0, 0},
    };
    const uint64_t before = Board().SuccessfulTransfers();
    for (const Request& r : bad) {
        SCOPED_TRACE(::testing::Message() << r.request << " " << r.value << " " << r.index << " "
                                          << r.direction << " " << r.length);
        // A 70-byte buffer of 0x5A shows that even a refused length of 64 or 0xFFFF writes
        // nothing. The transfer counter checked afterwards shows none of these requests was
        // counted.
        std::array<uint8_t, 70> buf;
        buf.fill(0x5A);
        EXPECT_NE(VendorIORequest(r.request, r.value, r.index, r.direction, r.length, buf.data()),
                  0);
        for (uint8_t b : buf) ASSERT_EQ(b, 0x5A);
    }
    EXPECT_EQ(Board().SuccessfulTransfers(), before);
    // A read into a null buffer is refused rather than performed.
    EXPECT_NE(VendorIORequest(222, 72, 0, 1, 1, nullptr), 0);
    // Writes never read their buffer.
    EXPECT_EQ(VendorIORequest(222, 72, 1, 0, 0, nullptr), 0);
}

// enable_failures=3 makes the first three enables return SimErrBusEnableFailed and leave the bus
// disabled. The fourth succeeds, and a later enable still succeeds.
TEST_F(SimBoardTest, FirstNBusEnablesFail) {
    ASSERT_EQ(LoadSim("enable_failures=3"), 0);
    uint8_t scratch = 0;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(VendorIORequest(221, 48, 51, 0, 0, &scratch), usbfn::SimErrBusEnableFailed) << i;
        uint8_t b = 0;
        EXPECT_NE(ReadByte(72, 0, b), 0);
    }
    EXPECT_EQ(VendorIORequest(221, 48, 51, 0, 0, &scratch), 0);
    uint8_t b = 0;
    EXPECT_EQ(ReadByte(72, 0, b), 0);
    EXPECT_EQ(VendorIORequest(221, 48, 51, 0, 0, &scratch), 0);
}

// Twenty refusals in a row, then the 21st enable returns 0.
TEST_F(SimBoardTest, TwentyFailedEnablesAreReachable) {
    ASSERT_EQ(LoadSim("enable_failures=20"), 0);
    uint8_t scratch = 0;
    for (int i = 0; i < 20; ++i) EXPECT_NE(VendorIORequest(221, 48, 51, 0, 0, &scratch), 0);
    EXPECT_EQ(VendorIORequest(221, 48, 51, 0, 0, &scratch), 0);
}

// fail_after=4 lets four successful register transfers through. A read of an absent address
// counts; a refused request and the bus enable do not. After that, every request, the enable
// included, returns SimErrUnplugged, and the counter stays at 4.
TEST_F(SimBoardTest, BoardGoesAwayAfterNTransfers) {
    BringUpSim("fail_after=4");
    uint8_t b = 0;
    uint16_t w = 0;
    ASSERT_EQ(ReadByte(72, 0, b), 0);                     // 1
    ASSERT_EQ(ReadWord(0x4F, 0, w), 0);                   // 2: an absent device still counts
    ASSERT_NE(VendorIORequest(222, 72, 0, 1, 2, &b), 0);  // refused: does not count
    uint8_t scratch = 0;
    ASSERT_EQ(VendorIORequest(221, 48, 51, 0, 0, &scratch), 0);  // not a register transfer
    ASSERT_EQ(WriteByte(72, 1, 0), 0);                           // 3
    ASSERT_EQ(WriteWord(72, 2, 0x1000), 0);                      // 4
    EXPECT_EQ(ReadByte(72, 0, b), usbfn::SimErrUnplugged);
    EXPECT_EQ(ReadByte(0x4F, 0, b), usbfn::SimErrUnplugged);
    EXPECT_EQ(VendorIORequest(221, 48, 51, 0, 0, &scratch), usbfn::SimErrUnplugged);
    EXPECT_EQ(WriteWord(72, 2, 0), usbfn::SimErrUnplugged);
    EXPECT_EQ(Board().SuccessfulTransfers(), 4u);
}

// With a limit of zero the board counts as unplugged from the start, so even request 221 fails.
TEST_F(SimBoardTest, FailAfterZeroRefusesEvenTheBusEnable) {
    ASSERT_EQ(LoadSim("fail_after=0"), 0);
    uint8_t scratch = 0;
    EXPECT_NE(VendorIORequest(221, 48, 51, 0, 0, &scratch), 0);
}

// Loading the firmware again disables the bus. Once the bus is enabled again, the TOS of 0x2000
// written before the reload is still there.
TEST_F(SimBoardTest, ReloadResetsTheBusButNotTheSensors) {
    BringUpSim();
    ASSERT_EQ(WriteWord(72, 3, 0x2000), 0);
    ASSERT_EQ(LoadFirmWare(FirmwarePath()), 0);
    uint16_t w = 0;
    EXPECT_EQ(ReadWord(72, 3, w), usbfn::SimErrBusDisabled);
    uint8_t scratch = 0;
    ASSERT_EQ(VendorIORequest(221, 48, 51, 0, 0, &scratch), 0);
    ASSERT_EQ(ReadWord(72, 3, w), 0);
    EXPECT_EQ(w, 0x2000);
}

}  // namespace
