// The real adapter code against the kernel. The first tests need nothing but a Linux host;
// the rest run where RQ561_I2C_STUB_BUS names an adapter of the kernel's i2c-stub with chips
// at 0x48 and 0x4a and none at 0x49 (the qemu test sets this up), and skip otherwise.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "usbfunctions/i2cdev/i2cdev.h"

namespace i2cdevtest {
namespace {

std::unique_ptr<usbfn::Transport> RealTransport(const std::string& path, std::ostream& diag,
                                                int rq561 = 0x48, int lm75 = 0x49) {
    return usbfn::MakeI2cDevTransport({path, rq561, lm75}, usbfn::MakeLinuxSmbusAdapter(), diag);
}

TEST(RealAdapter, MissingDeviceFailsLoadWithHint) {
    std::ostringstream diag;
    auto t = RealTransport("/nonexistent/i2c-0", diag);
    EXPECT_LT(t->LoadFirmware(nullptr), 0);
    EXPECT_NE(diag.str().find("cannot open /nonexistent/i2c-0"), std::string::npos) << diag.str();
    EXPECT_NE(diag.str().find("modprobe i2c-dev"), std::string::npos) << diag.str();
}

// A character device that is no I2C adapter opens, but I2C_FUNCS is refused.
TEST(RealAdapter, NonAdapterFailsFunctionQuery) {
    std::ostringstream diag;
    auto t = RealTransport("/dev/null", diag);
    EXPECT_LT(t->LoadFirmware(nullptr), 0);
    EXPECT_NE(diag.str().find("/dev/null"), std::string::npos) << diag.str();
}

class Stub : public ::testing::Test {
protected:
    void SetUp() override {
        const char* bus = std::getenv("RQ561_I2C_STUB_BUS");
        if (!bus || !*bus) GTEST_SKIP() << "RQ561_I2C_STUB_BUS names no i2c-stub adapter";
        path = bus;
        raw = usbfn::MakeLinuxSmbusAdapter();
        ASSERT_EQ(raw->Open(path), 0);
    }

    // A transport ready for register transfers.
    std::unique_ptr<usbfn::Transport> Ready(int rq561 = 0x48, int lm75 = 0x49) {
        auto t = RealTransport(path, diag, rq561, lm75);
        EXPECT_EQ(t->LoadFirmware("unused"), 0) << diag.str();
        uint8_t b = 0;
        EXPECT_EQ(t->VendorIO(usbfn::ReqBusEnable, 48, 51, 0, 0, &b), 0);
        return t;
    }

    int RawWord(int address, uint8_t command) {
        EXPECT_EQ(raw->SetSlave(address), 0);
        return raw->ReadWordData(command);
    }

    std::string path;
    std::unique_ptr<usbfn::SmbusAdapter> raw;
    std::ostringstream diag;
};

TEST_F(Stub, WordsCrossTheBusMostSignificantByteFirst) {
    auto t = Ready();
    ASSERT_EQ(raw->SetSlave(0x48), 0);
    ASSERT_EQ(raw->WriteWordData(0, 0x1019), 0);
    std::array<uint8_t, 2> buffer{};
    ASSERT_EQ(t->VendorIO(223, 72, 0, 1, 2, buffer.data()), 0);
    EXPECT_EQ(buffer, (std::array<uint8_t, 2>{0x19, 0x10}));
    ASSERT_EQ(t->VendorIO(222, 72, 0, 1, 1, buffer.data()), 0);
    EXPECT_EQ(buffer[0], 0x19);

    uint8_t scratch = 0;
    ASSERT_EQ(t->VendorIO(223, 3 * 256 + 72, -2560, 0, 0, &scratch), 0);
    EXPECT_EQ(RawWord(0x48, 3), 0x00f6);
    ASSERT_EQ(t->VendorIO(223, 72, 3, 1, 2, buffer.data()), 0);
    EXPECT_EQ(buffer, (std::array<uint8_t, 2>{0xf6, 0x00}));
}

TEST_F(Stub, ByteWritesAndOneShot) {
    auto t = Ready();
    uint8_t scratch = 0;
    ASSERT_EQ(t->VendorIO(222, 72, 0x60 * 256 + 1, 0, 0, &scratch), 0);
    ASSERT_EQ(raw->SetSlave(0x48), 0);
    EXPECT_EQ(raw->ReadByteData(1), 0x60);
    ASSERT_EQ(raw->WriteByteData(4, 0x77), 0);
    ASSERT_EQ(t->VendorIO(222, 72, 4, 0, 0, &scratch), 0);
    EXPECT_EQ(raw->ReadByteData(4), 0);
}

// The stub answers an address without a chip with ENODEV.
TEST_F(Stub, AbsentDeviceReads255) {
    auto t = Ready();
    std::array<uint8_t, 2> buffer{};
    ASSERT_EQ(t->VendorIO(222, 73, 0, 1, 1, buffer.data()), 0);
    EXPECT_EQ(buffer[0], 255);
    ASSERT_EQ(t->VendorIO(223, 73, 2, 1, 2, buffer.data()), 0);
    EXPECT_EQ(buffer, (std::array<uint8_t, 2>{255, 255}));
    uint8_t scratch = 0;
    EXPECT_EQ(t->VendorIO(223, 3 * 256 + 73, 0x5000, 0, 0, &scratch), 0);
    EXPECT_EQ(diag.str(), "");
}

TEST_F(Stub, RemappedAddressReachesItsChip) {
    auto t = Ready(0x4a, 0x4b);
    uint8_t scratch = 0;
    ASSERT_EQ(t->VendorIO(223, 2 * 256 + 72, 0x4b80, 0, 0, &scratch), 0);
    EXPECT_EQ(RawWord(0x4a, 2), 0x804b);
}

// RQ561_I2C_STUB_BUSY names a stub address to which a kernel driver is bound.
TEST_F(Stub, DriverOwnedAddressIsRefusedWithUnbindCommand) {
    const char* busy = std::getenv("RQ561_I2C_STUB_BUSY");
    if (!busy || !*busy) GTEST_SKIP() << "RQ561_I2C_STUB_BUSY names no driver-owned address";
    const int address = static_cast<int>(std::strtol(busy, nullptr, 0));
    auto t = Ready(0x48, address);
    uint8_t b = 0;
    EXPECT_NE(t->VendorIO(222, 73, 0, 1, 1, &b), 0);
    char device[16];
    std::snprintf(device, sizeof device, "%d-%04x", raw->BusNumber(), address);
    EXPECT_NE(diag.str().find(std::string("echo ") + device + " > /sys/bus/i2c/drivers/"),
              std::string::npos)
        << diag.str();
    EXPECT_NE(diag.str().find(raw->DriverAt(address)), std::string::npos) << diag.str();
    EXPECT_FALSE(raw->DriverAt(address).empty());
}

}  // namespace
}  // namespace i2cdevtest
