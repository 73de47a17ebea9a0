// The i2c-dev transport against a fake SMBus adapter: how each board request becomes an SMBus
// call, byte order, errno handling, the board's lifecycle rules and the RQ561_BOARD text.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <sstream>

#include "fakesmbus.h"
#include "usbfunctions/i2cdev/i2cdev.h"

namespace i2cdevtest {
namespace {

using usbfn::Transport;

constexpr uint8_t Untouched = 0xaa;

// Counts newline characters, which the tests treat as the number of diagnostic lines the transport
// wrote; "a\nb\n" gives 2, and a message without a trailing newline counts as 0.
int CountLines(const std::string& text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// Each test gets a fresh FakeBus and a fresh diag stream, so bus errors, devices and recorded
// calls never leak between tests.
class I2cDev : public ::testing::Test {
protected:
    // Preloads one device at 0x48; `= {}` zeroes all 256 registers first, so any command not set
    // here reads back as 0.
    I2cDev() {
        bus->devices[0x48] = {};
        bus->devices[0x48][0] = 0x1019;  // 25.0625 °C, sent 19 10
        // The config register; a byte read of command 1 returns the low byte, 0x60, as the
        // ByteReadConfig case expects.
        bus->devices[0x48][1] = 0x0060;
        bus->devices[0x48][2] = 0x004b;  // 75 °C
        bus->devices[0x48][3] = 0x0050;  // 80 °C
    }

    // Each call wraps the same shared bus in a new FakeSmbus whose ownership passes to the
    // transport, so the test can still set errors and read `calls` after construction. The default
    // settings give only the adapter path; the remapping test also passes two addresses.
    std::unique_ptr<Transport> Make(usbfn::I2cDevSettings settings = {"/dev/i2c-1"}) {
        return usbfn::MakeI2cDevTransport(settings, std::make_unique<FakeSmbus>(bus), diag);
    }

    // A transport whose adapter is open and whose bus is enabled.
    std::unique_ptr<Transport> Ready(usbfn::I2cDevSettings settings = {"/dev/i2c-1"}) {
        // EXPECT rather than ASSERT, so a failed setup is reported but the transport is still
        // returned; tests pass both a file name and nullptr to LoadFirmware and expect 0 either
        // way.
        auto t = Make(settings);
        EXPECT_EQ(t->LoadFirmware("ignored.hex"), 0);
        EXPECT_EQ(BusEnable(*t), 0);
        return t;
    }

    // Value 48 and index 51 with direction 0 and length 0 are the only accepted form: the mapping
    // cases reject 49/51, 48/50 and the same request sent as a read. `b` only gives VendorIO a
    // valid buffer pointer.
    static int16_t BusEnable(Transport& t) {
        uint8_t b = 0;
        return t.VendorIO(usbfn::ReqBusEnable, 48, 51, 0, 0, &b);
    }

    // Held by shared_ptr because the fake inside the transport keeps its own reference to the same
    // FakeBus.
    std::shared_ptr<FakeBus> bus = std::make_shared<FakeBus>();
    std::ostringstream diag;
};

// --- One request, one SMBus call ---------------------------------------------------------

struct MappingCase {
    const char* name;
    // In the cases, 222 carries byte transfers and 223 word transfers; the BusEnable cases use
    // 221.
    uint16_t request;
    // For reads and byte writes the 7-bit slave address; for word writes the pointer times 256
    // plus the address, e.g. 3 * 256 + 72 is pointer 3 at 0x48.
    int32_t value;
    // For reads the register pointer; for byte writes the data times 256 plus the pointer; for
    // word writes the register value, most significant byte first.
    int32_t index;
    // 1 reads into the buffer, 0 writes; any other value is rejected.
    uint16_t direction;
    // Must be 1 for byte reads, 2 for word reads and 0 for writes.
    uint16_t length;
    int transferErrno;             // set on the fake bus before the request
    std::vector<SmbusCall> calls;  // what reached the bus
    bool ok;
    std::vector<uint8_t> bytes;  // delivered into the buffer (reads)
};

// Lets gtest print a case by its name instead of dumping every field.
void PrintTo(const MappingCase& c, std::ostream* os) { *os << c.name; }

// Worked examples: register 0 holds 0x1019, whose low byte goes first on the wire, so a word read
// fills 0x19, 0x10. Index -2560 has low 16 bits 0xf600; swapped onto the wire that is 0x00f6. 75 *
// 256 + 128 = 0x4b80 becomes 0x804b, and 0x7fff0050 keeps only 0x0050, so 0x5000. Address 0x49 has
// no device, so the fake's ENODEV reads as 255 and writes succeed. Addresses 0 and 0x78 never
// reach the bus. EAGAIN on every attempt gives four identical calls.
const MappingCase MappingCases[] = {
    {"WordReadSwapsToMsbFirst",
     223,
     72,
     0,
     1,
     2,
     0,
     {{Kind::ReadWord, 0x48, 0, -1}},
     true,
     {0x19, 0x10}},
    {"WordReadSetpoint", 223, 72, 3, 1, 2, 0, {{Kind::ReadWord, 0x48, 3, -1}}, true, {0x50, 0x00}},
    {"ByteReadOfWordRegisterIsMsb",
     222,
     72,
     0,
     1,
     1,
     0,
     {{Kind::ReadByte, 0x48, 0, -1}},
     true,
     {0x19}},
    {"ByteReadConfig", 222, 72, 1, 1, 1, 0, {{Kind::ReadByte, 0x48, 1, -1}}, true, {0x60}},
    {"ByteWriteDataAbovePointer",
     222,
     72,
     0x62 * 256 + 1,
     0,
     0,
     0,
     {{Kind::WriteByte, 0x48, 1, 0x62}},
     true,
     {}},
    {"ByteWriteClippedData",
     222,
     72,
     255 * 256 + 1,
     0,
     0,
     0,
     {{Kind::WriteByte, 0x48, 1, 255}},
     true,
     {}},
    {"OneShotIsByteZeroAtPointer4", 222, 72, 4, 0, 0, 0, {{Kind::WriteByte, 0x48, 4, 0}}, true, {}},
    {"WordWriteNegativeSwapsOntoWire",
     223,
     3 * 256 + 72,
     -2560,
     0,
     0,
     0,
     {{Kind::WriteWord, 0x48, 3, 0x00f6}},
     true,
     {}},
    {"WordWritePositive",
     223,
     2 * 256 + 72,
     75 * 256 + 128,
     0,
     0,
     0,
     {{Kind::WriteWord, 0x48, 2, 0x804b}},
     true,
     {}},
    {"WordWriteTakesLow16BitsOfIndex",
     223,
     3 * 256 + 72,
     0x7fff0050,
     0,
     0,
     0,
     {{Kind::WriteWord, 0x48, 3, 0x5000}},
     true,
     {}},
    {"WordWriteUnsignedIndex",
     223,
     3 * 256 + 72,
     0xf600,
     0,
     0,
     0,
     {{Kind::WriteWord, 0x48, 3, 0x00f6}},
     true,
     {}},
    {"AbsentWordReadIs255s",
     223,
     73,
     0,
     1,
     2,
     0,
     {{Kind::ReadWord, 0x49, 0, -1}},
     true,
     {255, 255}},
    {"AbsentByteReadIs255", 222, 73, 0, 1, 1, 0, {{Kind::ReadByte, 0x49, 0, -1}}, true, {255}},
    {"AbsentByteWriteIsLost", 222, 73, 1, 0, 0, 0, {{Kind::WriteByte, 0x49, 1, 0}}, true, {}},
    {"AbsentWordWriteIsLost",
     223,
     3 * 256 + 73,
     -2560,
     0,
     0,
     0,
     {{Kind::WriteWord, 0x49, 3, 0x00f6}},
     true,
     {}},
    {"OtherAddressPassesThrough",
     222,
     0x4c,
     0,
     1,
     1,
     0,
     {{Kind::ReadByte, 0x4c, 0, -1}},
     true,
     {255}},
    {"ReservedAddressReadsAbsentOffTheBus", 222, 0, 0, 1, 1, 0, {}, true, {255}},
    {"ReservedAddressWriteGoesNowhere", 223, 3 * 256 + 0x78, 0, 0, 0, 0, {}, true, {}},
    {"ReadErrorFails", 223, 72, 0, 1, 2, EPROTO, {{Kind::ReadWord, 0x48, 0, -1}}, false, {}},
    {"LostArbitrationIsTriedFourTimes",
     223,
     72,
     0,
     1,
     2,
     EAGAIN,
     std::vector<SmbusCall>(4, {Kind::ReadWord, 0x48, 0, -1}),
     false,
     {}},
    {"WriteErrorFails", 222, 72, 1, 0, 0, EINVAL, {{Kind::WriteByte, 0x48, 1, 0}}, false, {}},
    {"WordWriteErrorFails",
     223,
     3 * 256 + 72,
     0,
     0,
     0,
     EOPNOTSUPP,
     {{Kind::WriteWord, 0x48, 3, 0}},
     false,
     {}},
    // Malformed requests never reach the bus.
    {"UnknownRequest", 224, 72, 0, 1, 1, 0, {}, false, {}},
    {"RequestBelowRange", 220, 72, 0, 1, 1, 0, {}, false, {}},
    {"DirectionTwo", 222, 72, 0, 2, 1, 0, {}, false, {}},
    {"ByteReadLengthTwo", 222, 72, 0, 1, 2, 0, {}, false, {}},
    {"WordReadLengthOne", 223, 72, 0, 1, 1, 0, {}, false, {}},
    {"ReadLengthZero", 222, 72, 0, 1, 0, 0, {}, false, {}},
    {"WriteWithLength", 222, 72, 1, 0, 1, 0, {}, false, {}},
    {"ReadAddressAbove7Bits", 222, 128, 0, 1, 1, 0, {}, false, {}},
    {"ReadNegativeAddress", 223, -1, 0, 1, 2, 0, {}, false, {}},
    {"ReadPointerAboveByte", 222, 72, 256, 1, 1, 0, {}, false, {}},
    {"ReadNegativePointer", 222, 72, -1, 1, 1, 0, {}, false, {}},
    {"ByteWriteIndexAbove16Bits", 222, 72, 0x10000, 0, 0, 0, {}, false, {}},
    {"ByteWriteNegativeIndex", 222, 72, -1, 0, 0, 0, {}, false, {}},
    {"ByteWriteAddressAbove7Bits", 222, 200, 1, 0, 0, 0, {}, false, {}},
    {"WordWriteValueAbove16Bits", 223, 0x10000 + 72, 0, 0, 0, 0, {}, false, {}},
    {"WordWriteAddressAbove7Bits", 223, 3 * 256 + 0x80, 0, 0, 0, 0, {}, false, {}},
    {"BusEnableWrongValue", 221, 49, 51, 0, 0, 0, {}, false, {}},
    {"BusEnableWrongIndex", 221, 48, 50, 0, 0, 0, {}, false, {}},
    {"BusEnableAsRead", 221, 48, 51, 1, 1, 0, {}, false, {}},
};

// Combines the fixture with the case list so each MappingCase runs as its own test.
class Mapping : public I2cDev, public ::testing::WithParamInterface<MappingCase> {};

TEST_P(Mapping, RequestBecomesSmbusCall) {
    const MappingCase& c = GetParam();
    auto t = Ready();
    // Drops any traffic from setup so only this request's calls are compared.
    bus->calls.clear();
    // Applies to every attempt, so a retried errno such as EAGAIN fails all of them.
    bus->transferError = c.transferErrno;
    // Four bytes, twice the longest read, so any write past the requested length shows up as a
    // byte that is no longer Untouched.
    std::array<uint8_t, 4> buffer;
    buffer.fill(Untouched);

    const int16_t r =
        t->VendorIO(c.request, c.value, c.index, c.direction, c.length, buffer.data());

    // Any nonzero result counts as failure; its value is printed to help diagnose a mismatch.
    EXPECT_EQ(r == 0, c.ok) << "result " << r;
    EXPECT_EQ(bus->calls, c.calls);
    for (size_t i = 0; i < buffer.size(); ++i) {
        const uint8_t expected = i < c.bytes.size() ? c.bytes[i] : Untouched;
        EXPECT_EQ(buffer[i], expected) << "byte " << i;
    }
    // Adapter errors are explained in one line; malformed requests and absent devices are not.
    EXPECT_EQ(CountLines(diag.str()), c.transferErrno != 0 ? 1 : 0) << diag.str();
}

// Uses the case name as the test name, so names must be unique and valid identifiers.
INSTANTIATE_TEST_SUITE_P(Requests, Mapping, ::testing::ValuesIn(MappingCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The word write stores 0x00f6 in fake register 3, and the byte write sets register 1 to 0x009a.
// Reading both back gives the bytes in the same order the index supplied them: 0xf6 first.
TEST_F(I2cDev, WrittenWordReadsBackInRegisterOrder) {
    auto t = Ready();
    uint8_t scratch = 0;
    ASSERT_EQ(t->VendorIO(223, 3 * 256 + 72, -2560, 0, 0, &scratch), 0);
    ASSERT_EQ(t->VendorIO(222, 72, 0x9a * 256 + 1, 0, 0, &scratch), 0);
    std::array<uint8_t, 2> word{};
    ASSERT_EQ(t->VendorIO(223, 72, 3, 1, 2, word.data()), 0);
    EXPECT_EQ(word, (std::array<uint8_t, 2>{0xf6, 0x00}));
    // A byte read returns the fake word's low byte, which is the first byte of the word read.
    ASSERT_EQ(t->VendorIO(222, 72, 3, 1, 1, word.data()), 0);
    EXPECT_EQ(word[0], 0xf6);
    ASSERT_EQ(t->VendorIO(222, 72, 1, 1, 1, word.data()), 0);
    EXPECT_EQ(word[0], 0x9a);
}

// --- Adapter errors ----------------------------------------------------------------------

// Every way adapters say "nobody acknowledged" reads as an absent device, for both widths,
// while the adapter itself still answers.
TEST_F(I2cDev, NoAcknowledgeErrnosDeliver255AndSucceed) {
    // The fake still reports its functions and its node, so these errnos count as an absent device
    // rather than a lost adapter.
    auto t = Ready();
    for (int e : {ENXIO, EREMOTEIO, EIO, ENODEV}) {
        for (uint16_t request : {usbfn::ReqByteTransfer, usbfn::ReqWordTransfer}) {
            SCOPED_TRACE(testing::Message() << "errno " << e << " request " << request);
            bus->transferError = e;
            std::array<uint8_t, 3> buffer{Untouched, Untouched, Untouched};
            const uint16_t length = request == usbfn::ReqByteTransfer ? 1 : 2;
            EXPECT_EQ(t->VendorIO(request, 72, 0, 1, length, buffer.data()), 0);
            EXPECT_EQ(buffer[0], 255);
            EXPECT_EQ(buffer[1], length == 2 ? 255 : Untouched);
            EXPECT_EQ(buffer[2], Untouched);
        }
        // A byte write under the same errno also succeeds, so writes to an absent device are
        // silently lost.
        uint8_t scratch = 0;
        EXPECT_EQ(t->VendorIO(222, 72, 4, 0, 0, &scratch), 0) << "errno " << e;
    }
    // No line for any of the twelve reads or the four writes.
    EXPECT_EQ(diag.str(), "");
}

// Each errno must leave the buffer untouched and yield one line carrying the address in hex, the
// errno's symbolic name and its strerror text.
TEST_F(I2cDev, OtherErrnosFailWithOneLineNamingTheTransfer) {
    auto t = Ready();
    for (int e : {EAGAIN, ETIMEDOUT, EINVAL, EOPNOTSUPP, EPROTO, EBADMSG, ENOMEM}) {
        SCOPED_TRACE(testing::Message() << "errno " << e);
        // Clears the stream so each errno's line is counted alone.
        diag.str("");
        bus->transferError = e;
        std::array<uint8_t, 2> buffer{Untouched, Untouched};
        EXPECT_NE(t->VendorIO(223, 72, 2, 1, 2, buffer.data()), 0);
        EXPECT_EQ(buffer, (std::array<uint8_t, 2>{Untouched, Untouched}));
        EXPECT_EQ(CountLines(diag.str()), 1);
        EXPECT_NE(diag.str().find("0x48"), std::string::npos) << diag.str();
        EXPECT_NE(diag.str().find(strerrorname_np(e)), std::string::npos) << diag.str();
        EXPECT_NE(diag.str().find(std::strerror(e)), std::string::npos) << diag.str();
    }
}

// ENODEV and EIO from an adapter that no longer answers its functions query, or whose device
// node is gone, are a lost adapter: the request fails instead of reading 255.
struct DeadAdapterCase {
    const char* name;
    int error;
    // A negative value makes the functions query fail with that errno.
    int64_t funcsAfter;  // what the functions query gives once the transfer failed
    // Makes NodePresent report false, which on its own is enough to mark the adapter lost.
    bool nodeGone;
};

void PrintTo(const DeadAdapterCase& c, std::ostream* os) { *os << c.name; }

const DeadAdapterCase DeadAdapterCases[] = {
    {"EnodevFuncsFail", ENODEV, -ENODEV, false},
    {"EioFuncsFail", EIO, -EIO, false},
    {"EnodevNodeGone", ENODEV, I2C_FUNC_SMBUS_BYTE_DATA | I2C_FUNC_SMBUS_WORD_DATA, true},
};

class DeadAdapter : public I2cDev, public ::testing::WithParamInterface<DeadAdapterCase> {};

// Three failing requests, two reads and a byte write, must give exactly three lines between them,
// and the buffer must stay untouched.
TEST_P(DeadAdapter, FailsReadsAndWritesNamingTheErrno) {
    const DeadAdapterCase& c = GetParam();
    auto t = Ready();
    bus->transferError = c.error;
    bus->funcs = c.funcsAfter;
    bus->nodeGone = c.nodeGone;
    std::array<uint8_t, 2> buffer{Untouched, Untouched};
    EXPECT_NE(t->VendorIO(223, 72, 0, 1, 2, buffer.data()), 0);
    EXPECT_EQ(buffer, (std::array<uint8_t, 2>{Untouched, Untouched}));
    EXPECT_NE(t->VendorIO(222, 72, 0, 1, 1, buffer.data()), 0);
    uint8_t scratch = 0;
    EXPECT_NE(t->VendorIO(222, 72, 4, 0, 0, &scratch), 0);
    EXPECT_EQ(CountLines(diag.str()), 3);
    EXPECT_NE(diag.str().find(strerrorname_np(c.error)), std::string::npos) << diag.str();
    EXPECT_NE(diag.str().find("no longer answers"), std::string::npos) << diag.str();
}

INSTANTIATE_TEST_SUITE_P(Adapter, DeadAdapter, ::testing::ValuesIn(DeadAdapterCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Lost arbitration and a bus timeout pass: up to three retries, then the request fails.
struct RetryCase {
    const char* name;
    std::vector<int> errors;  // of consecutive attempts; the next one succeeds
    // Calls that reach the bus, counting the final successful one.
    int attempts;
    bool ok;
};

void PrintTo(const RetryCase& c, std::ostream* os) { *os << c.name; }

// Traces: one ETIMEDOUT then success gives 2 calls. Three errors then success uses all 4 attempts.
// Four timeouts leave no fifth try. EOPNOTSUPP stops at once, even after a retried timeout, so
// TimeoutThenNotSupported makes 2 calls.
const RetryCase RetryCases[] = {
    {"OneTimeout", {ETIMEDOUT}, 2, true},
    {"ThreeLostArbitrations", {EAGAIN, EAGAIN, EAGAIN}, 4, true},
    {"MixedThenSuccess", {EAGAIN, ETIMEDOUT, EAGAIN}, 4, true},
    {"FourTimeouts", {ETIMEDOUT, ETIMEDOUT, ETIMEDOUT, ETIMEDOUT}, 4, false},
    {"NotSupportedAtOnce", {EOPNOTSUPP}, 1, false},
    {"TimeoutThenNotSupported", {ETIMEDOUT, EOPNOTSUPP}, 2, false},
};

class Retry : public I2cDev, public ::testing::WithParamInterface<RetryCase> {};

// Runs the same error sequence for a word read and a word write, since both must follow the same
// retry rule.
TEST_P(Retry, ReadAndWrite) {
    const RetryCase& c = GetParam();
    auto t = Ready();
    for (const bool write : {false, true}) {
        SCOPED_TRACE(write ? "write" : "read");
        bus->calls.clear();
        diag.str("");
        // Transfer pops one queued error per attempt, then falls back to transferError, which is 0
        // here.
        bus->nextErrors.assign(c.errors.begin(), c.errors.end());
        std::array<uint8_t, 2> buffer{Untouched, Untouched};
        // The write puts index 0x5000 into pointer 3 at 0x48; the read takes register 0, which
        // must still yield 0x19, 0x10 after the retries.
        const int16_t r = write ? t->VendorIO(223, 3 * 256 + 72, 0x5000, 0, 0, buffer.data())
                                : t->VendorIO(223, 72, 0, 1, 2, buffer.data());
        EXPECT_EQ(r == 0, c.ok);
        EXPECT_EQ(static_cast<int>(bus->calls.size()), c.attempts);
        EXPECT_EQ(CountLines(diag.str()), c.ok ? 0 : 1) << diag.str();
        if (!write && c.ok) {
            EXPECT_EQ(buffer, (std::array<uint8_t, 2>{0x19, 0x10}));
        }
        // Discards any errors left unconsumed so they cannot reach the next pass.
        bus->nextErrors.clear();
    }
}

INSTANTIATE_TEST_SUITE_P(Errors, Retry, ::testing::ValuesIn(RetryCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A kernel driver that claims the sensor's address while the program runs.
TEST_F(I2cDev, DriverClaimingTheAddressMidRunFailsWithUnbindHint) {
    // The driver is listed but SetSlave succeeds, so the first read works; EBUSY arrives only on
    // the later transfer.
    bus->drivers[0x48] = "lm75";
    auto t = Ready();
    std::array<uint8_t, 2> buffer{};
    ASSERT_EQ(t->VendorIO(223, 72, 0, 1, 2, buffer.data()), 0);
    bus->transferError = EBUSY;
    EXPECT_NE(t->VendorIO(223, 72, 0, 1, 2, buffer.data()), 0);
    EXPECT_EQ(CountLines(diag.str()), 1);
    EXPECT_NE(diag.str().find("EBUSY"), std::string::npos) << diag.str();
    // The hint joins bus number 1 with the address as four hex digits, plus the driver's name.
    EXPECT_NE(diag.str().find("echo 1-0048 > /sys/bus/i2c/drivers/lm75/unbind"), std::string::npos)
        << diag.str();
}

// SetSlave fails with EBUSY for 0x49, so no transfer may be recorded and the read must fail rather
// than return 255.
TEST_F(I2cDev, DriverOwnedAddressFailsWithUnbindHintAndIsNeverForced) {
    bus->devices[0x49] = {};
    bus->slaveErrors[0x49] = EBUSY;
    bus->drivers[0x49] = "lm75";
    auto t = Ready();
    std::array<uint8_t, 2> buffer{Untouched, Untouched};

    EXPECT_NE(t->VendorIO(222, 73, 0, 1, 1, buffer.data()), 0);
    EXPECT_EQ(buffer[0], Untouched);
    EXPECT_TRUE(bus->calls.empty());
    EXPECT_EQ(CountLines(diag.str()), 1);
    EXPECT_NE(diag.str().find("0x49"), std::string::npos) << diag.str();
    EXPECT_NE(diag.str().find("echo 1-0049 > /sys/bus/i2c/drivers/lm75/unbind"), std::string::npos)
        << diag.str();

    // The other sensor is unaffected, and the busy address is asked again next time.
    EXPECT_EQ(t->VendorIO(222, 72, 0, 1, 1, buffer.data()), 0);
    EXPECT_EQ(buffer[0], 0x19);
    // The fake only stores the slave after a successful SetSlave; another request for 0x49 must
    // call it again rather than reuse a cached failure.
    const int slaveCalls = bus->setSlaveCalls;
    EXPECT_NE(t->VendorIO(222, 73, 0, 1, 1, buffer.data()), 0);
    EXPECT_EQ(bus->setSlaveCalls, slaveCalls + 1);
}

// With bus number -1 and no driver listed for 0x48, the hint must still name the drivers directory
// and the address.
TEST_F(I2cDev, UnknownOwnerStillGetsAnUnbindHint) {
    bus->slaveErrors[0x48] = EBUSY;
    bus->busNumber = -1;
    auto t = Ready();
    uint8_t b = 0;
    EXPECT_NE(t->VendorIO(222, 72, 0, 1, 1, &b), 0);
    EXPECT_EQ(CountLines(diag.str()), 1);
    EXPECT_NE(diag.str().find("/sys/bus/i2c/drivers/"), std::string::npos) << diag.str();
    EXPECT_NE(diag.str().find("-0048"), std::string::npos) << diag.str();
}

// A SetSlave error other than EBUSY fails the request with one line and no transfer.
TEST_F(I2cDev, OtherSetSlaveErrorFails) {
    bus->slaveErrors[0x48] = EINVAL;
    auto t = Ready();
    uint8_t scratch = 0;
    EXPECT_NE(t->VendorIO(222, 72, 4, 0, 0, &scratch), 0);
    EXPECT_TRUE(bus->calls.empty());
    EXPECT_EQ(CountLines(diag.str()), 1);
}

// The slave address is set only when it changes.
TEST_F(I2cDev, SlaveAddressIsCached) {
    // Three reads of 0x48 need one SetSlave. Two requests to 73 add one more, even though 73 is
    // absent. Returning to 72 adds a third.
    auto t = Ready();
    std::array<uint8_t, 2> buffer{};
    for (int i = 0; i < 3; ++i) ASSERT_EQ(t->VendorIO(223, 72, 0, 1, 2, buffer.data()), 0);
    EXPECT_EQ(bus->setSlaveCalls, 1);
    ASSERT_EQ(t->VendorIO(222, 73, 0, 1, 1, buffer.data()), 0);
    ASSERT_EQ(t->VendorIO(223, 3 * 256 + 73, 0, 0, 0, buffer.data()), 0);
    EXPECT_EQ(bus->setSlaveCalls, 2);
    ASSERT_EQ(t->VendorIO(222, 72, 0, 1, 1, buffer.data()), 0);
    EXPECT_EQ(bus->setSlaveCalls, 3);
}

// --- Lifecycle: adapter first, then bus enable ---------------------------------------------

TEST_F(I2cDev, NothingWorksBeforeLoadFirmware) {
    // Before LoadFirmware, bus enable and reads fail, the adapter is never opened and the buffer
    // is left as it was.
    auto t = Make();
    uint8_t b = Untouched;
    EXPECT_NE(BusEnable(*t), 0);
    EXPECT_NE(t->VendorIO(222, 72, 0, 1, 1, &b), 0);
    EXPECT_EQ(b, Untouched);
    EXPECT_TRUE(bus->opened.empty());
    EXPECT_EQ(bus->setSlaveCalls, 0);
    EXPECT_TRUE(bus->calls.empty());
}

// Loading opens the configured path once. Until bus enable, both reads and writes fail without
// reaching the bus.
TEST_F(I2cDev, RegisterTransfersNeedBusEnable) {
    auto t = Make();
    ASSERT_EQ(t->LoadFirmware(nullptr), 0);
    EXPECT_EQ(bus->opened, std::vector<std::string>{"/dev/i2c-1"});
    uint8_t b = Untouched;
    EXPECT_NE(t->VendorIO(222, 72, 0, 1, 1, &b), 0);
    EXPECT_NE(t->VendorIO(222, 72, 4, 0, 0, &b), 0);
    EXPECT_TRUE(bus->calls.empty());
    EXPECT_EQ(BusEnable(*t), 0);
    EXPECT_EQ(t->VendorIO(222, 72, 0, 1, 1, &b), 0);
    EXPECT_EQ(b, 0x19);
}

// Loading again starts over, as a board reset would: the bus must be enabled again.
TEST_F(I2cDev, LoadFirmwareAgainResetsBusEnable) {
    // After a second load, reads fail again until BusEnable repeats.
    auto t = Ready();
    ASSERT_EQ(t->LoadFirmware(nullptr), 0);
    uint8_t b = 0;
    EXPECT_NE(t->VendorIO(222, 72, 0, 1, 1, &b), 0);
    EXPECT_EQ(BusEnable(*t), 0);
    EXPECT_EQ(t->VendorIO(222, 72, 0, 1, 1, &b), 0);
}

struct LoadCase {
    const char* name;
    // Errno the fake's Open returns, negated; 0 opens successfully.
    int openError;
    int64_t funcs;  // negative: -errno of I2C_FUNCS
    // Substring the single diagnostic line must contain.
    const char* hint;
};

void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

// OnlyReadByteData fails because a read-only byte capability is not enough; byte writes are needed
// too.
const LoadCase LoadCases[] = {
    {"Missing", ENOENT, 0, "modprobe i2c-dev"},
    {"NoPermission", EACCES, 0, "udev rule 60-rq561.rules"},
    {"NoSuchAdapter", ENXIO, 0, "/dev/i2c-1"},
    {"FuncsQueryFails", 0, -ENOTTY, std::strerror(ENOTTY)},
    {"NoWordData", 0, I2C_FUNC_I2C | I2C_FUNC_SMBUS_BYTE_DATA, "word data"},
    {"NoByteData", 0, I2C_FUNC_SMBUS_WORD_DATA, "byte data"},
    {"OnlyReadByteData", 0, I2C_FUNC_SMBUS_READ_BYTE_DATA | I2C_FUNC_SMBUS_WORD_DATA, "byte data"},
};

class Load : public I2cDev, public ::testing::WithParamInterface<LoadCase> {};

// A failed load must return a negative value, write one line naming the adapter path, and leave
// bus enable and reads failing.
TEST_P(Load, FailsNegativeWithOneLine) {
    const LoadCase& c = GetParam();
    bus->openError = c.openError;
    bus->funcs = c.funcs;
    auto t = Make();
    EXPECT_LT(t->LoadFirmware("RQ561FW.hex"), 0);
    EXPECT_EQ(CountLines(diag.str()), 1);
    EXPECT_NE(diag.str().find(c.hint), std::string::npos) << diag.str();
    EXPECT_NE(diag.str().find("/dev/i2c-1"), std::string::npos) << diag.str();
    uint8_t b = 0;
    EXPECT_NE(BusEnable(*t), 0);
    EXPECT_NE(t->VendorIO(222, 72, 0, 1, 1, &b), 0);
}

INSTANTIATE_TEST_SUITE_P(Adapter, Load, ::testing::ValuesIn(LoadCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Remapping -----------------------------------------------------------------------------

TEST_F(I2cDev, RemappedSensorsKeepTheProgramsAddresses) {
    // With sensors at 0x4a and 0x4b, the program's 72 reaches 0x4a and 73 reaches 0x4b. Requests
    // that name 0x4a or 0x48 directly both land on 0x4a. The word write 0x4b00 goes onto the wire
    // as 0x004b.
    bus->devices[0x4a] = {};
    bus->devices[0x4a][0] = 0x1019;
    auto t = Ready({"/dev/i2c-1", 0x4a, 0x4b});
    // Clears setup traffic so only the six requests below are compared.
    bus->calls.clear();
    std::array<uint8_t, 2> buffer{};
    uint8_t scratch = 0;
    ASSERT_EQ(t->VendorIO(223, 72, 0, 1, 2, buffer.data()), 0);
    EXPECT_EQ(buffer, (std::array<uint8_t, 2>{0x19, 0x10}));
    ASSERT_EQ(t->VendorIO(222, 73, 0, 1, 1, buffer.data()), 0);
    ASSERT_EQ(t->VendorIO(223, 2 * 256 + 73, 0x4b00, 0, 0, &scratch), 0);
    ASSERT_EQ(t->VendorIO(222, 72, 0x20 * 256 + 1, 0, 0, &scratch), 0);
    ASSERT_EQ(t->VendorIO(222, 0x4a, 0, 1, 1, buffer.data()), 0);
    ASSERT_EQ(t->VendorIO(222, 0x48, 0, 1, 1, buffer.data()), 0);
    const std::vector<SmbusCall> expected{
        {Kind::ReadWord, 0x4a, 0, -1},      {Kind::ReadByte, 0x4b, 0, -1},
        {Kind::WriteWord, 0x4b, 2, 0x004b}, {Kind::WriteByte, 0x4a, 1, 0x20},
        {Kind::ReadByte, 0x4a, 0, -1},      {Kind::ReadByte, 0x4a, 0, -1},
    };
    EXPECT_EQ(bus->calls, expected);
}

// --- RQ561_BOARD text ----------------------------------------------------------------------

struct BoardTextCase {
    // The RQ561_BOARD value: the adapter path, then optional comma-separated key=value items.
    const char* text;
    bool ok;
    const char* path;
    // Expected addresses when parsing succeeds; they default to 0x48 and 0x49.
    int rq561;
    int lm75;
};

// Prints the quoted text, since this suite has no name generator.
void PrintTo(const BoardTextCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

// Keys are lowercase rq561 and lm75. Values may be hex with 0x in either case, or decimal: 74 is
// 0x4a. Values from 0x48 to 0x4f are accepted, and 0x47 and 0x50 are rejected. Rejected also: an
// empty item, a missing path, an unknown key, no value, a bad digit, a space, a sign, the padded
// form, a repeated key, and both sensors on one address. For example, rq561=0x49 meets the lm75
// default, and lm75=72 meets the rq561 default.
const BoardTextCase BoardTextCases[] = {
    {"/dev/i2c-1", true, "/dev/i2c-1", 0x48, 0x49},
    {"/dev/i2c-1,rq561=0x4a,lm75=0x4b", true, "/dev/i2c-1", 0x4a, 0x4b},
    {"/dev/i2c-10,lm75=0x4F", true, "/dev/i2c-10", 0x48, 0x4f},
    {"/dev/i2c-1,rq561=74", true, "/dev/i2c-1", 0x4a, 0x49},
    {"/dev/i2c-1,lm75=0x48,rq561=0x49", true, "/dev/i2c-1", 0x49, 0x48},
    {"", false, "", 0, 0},
    {",rq561=0x4a", false, "", 0, 0},
    {"rq561=0x4a", false, "", 0, 0},
    {"/dev/i2c-1,", false, "", 0, 0},
    {"/dev/i2c-1,,lm75=0x4b", false, "", 0, 0},
    {"/dev/i2c-1,foo=1", false, "", 0, 0},
    {"/dev/i2c-1,RQ561=0x4a", false, "", 0, 0},
    {"/dev/i2c-1,rq561", false, "", 0, 0},
    {"/dev/i2c-1,rq561=", false, "", 0, 0},
    {"/dev/i2c-1,rq561=0x", false, "", 0, 0},
    {"/dev/i2c-1,rq561=0x47", false, "", 0, 0},
    {"/dev/i2c-1,rq561=0x50", false, "", 0, 0},
    {"/dev/i2c-1,rq561=0x4g", false, "", 0, 0},
    {"/dev/i2c-1,rq561= 0x4a", false, "", 0, 0},
    {"/dev/i2c-1,rq561=-72", false, "", 0, 0},
    {"/dev/i2c-1,rq561=0x0000004a", false, "", 0, 0},
    {"/dev/i2c-1,rq561=0x4a,rq561=0x4b", false, "", 0, 0},
    {"/dev/i2c-1,rq561=0x49", false, "", 0, 0},
    {"/dev/i2c-1,lm75=72", false, "", 0, 0},
};

class BoardText : public ::testing::TestWithParam<BoardTextCase> {};

// Parses the same text with both entry points; the string-based factory must return a transport
// exactly when parsing succeeds.
TEST_P(BoardText, ParsesOrExplainsInOneLine) {
    const BoardTextCase& c = GetParam();
    usbfn::I2cDevSettings settings;
    std::string error;
    const bool ok = usbfn::ParseI2cDevBoardText(c.text, settings, error);
    auto transport = usbfn::MakeI2cDevTransport(std::string(c.text), error);
    ASSERT_EQ(ok, c.ok) << error;
    ASSERT_EQ(transport != nullptr, c.ok);
    if (c.ok) {
        EXPECT_EQ(settings.adapterPath, c.path);
        EXPECT_EQ(settings.rq561Address, c.rq561);
        EXPECT_EQ(settings.lm75Address, c.lm75);
    } else {
        // A rejection must explain itself in one nonempty line without a newline.
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

INSTANTIATE_TEST_SUITE_P(Board, BoardText, ::testing::ValuesIn(BoardTextCases));

}  // namespace
}  // namespace i2cdevtest
