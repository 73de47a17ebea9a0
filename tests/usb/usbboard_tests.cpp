// The USB transport against a fake bus: the loader's exact requests, each way a load fails,
// the choice among several boards, and the vendor requests as control transfers.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "fakeusb.h"
#include "usbfunctions/intelhex.h"
#include "usbfunctions/usb/usbboard.h"
#include "usbfunctions/usbfunctions.h"

namespace usbtest {
namespace {

using usbfn::UsbBoardSettings;

constexpr uint16_t FwVid = usbfn::FirmwareVendorId;
constexpr uint16_t FwPid = usbfn::FirmwareProductId;

// Builds the loader write that the fake bus records: vendor OUT (0x40), request 0xA0, the RAM
// address as value, index 0 and a 1000 ms timeout; expected transfers are compared to these with
// Sent's defaulted ==, so every field must match.
Sent Poke(uint16_t address, std::vector<uint8_t> data) {
    Sent s;
    s.requestType = 0x40;
    s.request = 0xA0;
    s.value = address;
    s.index = 0;
    s.length = static_cast<uint16_t>(data.size());
    s.data = std::move(data);
    s.timeoutMs = 1000;
    return s;
}

// Counts up from first and wraps past 0xff, e.g. Bytes(3, 0xa0) is a0 a1 a2; distinct neighbouring
// values make a block sent to the wrong address show up as a mismatch.
std::vector<uint8_t> Bytes(std::size_t n, uint8_t first) {
    std::vector<uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(first + i);
    return v;
}

class UsbBoardTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The directory name carries the process id, so two runs of the test binary at once do not
        // write each other's hex files.
        dir_ = std::filesystem::temp_directory_path() /
               ("usbboard_tests." + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // A hex file of the given chunks, written in the order given.
    std::string HexFile(const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& chunks) {
        std::string text;
        // Each chunk is encoded on its own from address 0, then every data record is rebuilt with
        // the chunk's address added and a fresh checksum.
        for (const auto& [address, bytes] : chunks) {
            // EncodeIntelHex writes from address 0; shift its records to the chunk's address.
            std::istringstream lines(usbfn::EncodeIntelHex(bytes, 16));
            std::string line;
            while (std::getline(lines, line)) {
                // The end record of each chunk is dropped; a single one is appended after all
                // chunks so the file ends once.
                if (line.rfind(":00000001", 0) == 0) continue;
                // Characters 1-2 hold the byte count and 3-6 the address, both in hex; e.g. the
                // record at 0x0010 of a chunk placed at 0x0200 becomes 0x0210.
                const unsigned count = std::stoul(line.substr(1, 2), nullptr, 16);
                const unsigned at = std::stoul(line.substr(3, 4), nullptr, 16) + address;
                // Record header: count, address high byte, address low byte, and type 0 (data).
                std::vector<uint8_t> record = {static_cast<uint8_t>(count),
                                               static_cast<uint8_t>(at >> 8),
                                               static_cast<uint8_t>(at & 0xff), 0};
                // Data bytes start at character 9, two hex digits each.
                for (unsigned i = 0; i < count; ++i)
                    record.push_back(
                        static_cast<uint8_t>(std::stoul(line.substr(9 + 2 * i, 2), nullptr, 16)));
                // The checksum is the two's complement of the byte sum; e.g. 01 40 00 00 AA sums
                // to 0xEB, giving 0x15, as in ":01400000AA15".
                unsigned sum = 0;
                char out[8];
                text += ':';
                for (uint8_t b : record) {
                    std::snprintf(out, sizeof out, "%02X", b);
                    text += out;
                    sum += b;
                }
                // The outer & 0xff turns a sum whose low byte is 0 into 00 rather than 100.
                std::snprintf(out, sizeof out, "%02X\n", (0x100 - (sum & 0xff)) & 0xff);
                text += out;
            }
        }
        text += ":00000001FF\n";
        return Write("image.hex", text);
    }

    std::string Write(const std::string& name, const std::string& text) {
        const std::string path = (dir_ / name).string();
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before its path is returned; binary mode keeps "\n" as written.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // Each transport gets a new FakeUsb over the same bus_ state, so the test reads every transfer
    // and open from bus_ and every diagnostic from diag_.
    std::unique_ptr<usbfn::Transport> Board(const UsbBoardSettings& settings = {}) {
        return usbfn::MakeUsbTransport(settings, std::make_unique<FakeUsb>(bus_), diag_);
    }

    // The loader requests only (without the vendor requests that follow a load).
    std::vector<Sent> LoaderRequests() const {
        // Only request 0xA0 counts, which drops the vendor requests a load may send after the
        // board returns.
        std::vector<Sent> out;
        for (const Sent& s : bus_.sent)
            if (s.request == 0xA0) out.push_back(s);
        return out;
    }

    std::filesystem::path dir_;
    // Shared with every FakeUsb this fixture makes; cases reset it with bus_ = {}.
    FakeUsb::State bus_;
    std::ostringstream diag_;
};

// Records in any order go down in address order, cut into blocks of at most 64 bytes, between
// holding the CPU in reset and releasing it; then the board that came back is opened.
TEST_F(UsbBoardTest, DownloadSendsTheImageInAddressOrderIn64ByteBlocks) {
    // One loader on bus 1, port 1, address 5.
    bus_.devices = {Loader(1, {1}, 5)};
    const std::vector<uint8_t> high = Bytes(3, 0xa0);
    // 130 bytes split as 64 + 64 + 2, so the test sees full blocks and a short tail.
    const std::vector<uint8_t> low = Bytes(130, 0);
    // The high chunk comes first in the file, so passing needs the loader to sort by address.
    const std::string path = HexFile({{0x0200, high}, {0x0000, low}});
    auto board = Board();
    ASSERT_EQ(board->LoadFirmware(path.c_str()), 0) << diag_.str();

    // Hold the CPU with 1 at 0xE600, send the blocks in address order, then release it with 0.
    const std::vector<Sent> expected = {
        Poke(0xE600, {1}),
        Poke(0x0000, std::vector<uint8_t>(low.begin(), low.begin() + 64)),
        Poke(0x0040, std::vector<uint8_t>(low.begin() + 64, low.begin() + 128)),
        Poke(0x0080, std::vector<uint8_t>(low.begin() + 128, low.end())),
        Poke(0x0200, high),
        Poke(0xE600, {0}),
    };
    EXPECT_EQ(bus_.sent, expected);
    // Two opens: the loader, then the board that came back after the release.
    ASSERT_EQ(bus_.opened.size(), 2u);
    EXPECT_EQ(bus_.opened[1].vendorId, FwVid);
    EXPECT_EQ(bus_.opened[1].productId, FwPid);
    // Same place "1-1" but a new address, which the fake hands out from nextAddress.
    EXPECT_EQ(bus_.opened[1].Location(), "1-1");
    EXPECT_NE(bus_.opened[1].address, 5);
    EXPECT_EQ(diag_.str(), "");
}

// The board's own image: the RAM it leaves is the flattened file, every block at most 64 bytes.
TEST_F(UsbBoardTest, TheFirmwareFileLandsWholeInTheBoardsRam) {
    bus_.devices = {Loader(1, {1}, 5)};
    auto board = Board();
    ASSERT_EQ(board->LoadFirmware(RQ561_TEST_FIRMWARE), 0) << diag_.str();
    std::ifstream in(RQ561_TEST_FIRMWARE);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    std::vector<uint8_t> image;
    // Flattened under a 16384-byte limit into one contiguous image, the RAM the loads should
    // leave.
    ASSERT_TRUE(usbfn::FlattenHexImage(usbfn::ParseIntelHex(text).image, 16384, image));

    // The 0xee fill marks RAM that no block writes to.
    std::vector<uint8_t> ram(image.size(), 0xee);
    uint32_t next = 0;
    for (const Sent& s : LoaderRequests()) {
        // The reset and release writes at 0xE600 are not part of the image.
        if (s.value == 0xE600) continue;
        EXPECT_LE(s.length, 64);
        // next is the end of the previous block, so value >= next requires ascending blocks that
        // do not overlap.
        EXPECT_GE(s.value, next) << "blocks out of address order";
        next = s.value + s.length;
        // Stops the case before the copy could write past the end of ram.
        ASSERT_LE(next, ram.size());
        std::copy(s.data.begin(), s.data.end(), ram.begin() + s.value);
    }
    EXPECT_EQ(ram, image);
}

// A board already running the firmware takes it again; its old self, still listed for a moment
// after the release at the same place with the same ids, is not taken for the new one.
TEST_F(UsbBoardTest, ABoardRunningFirmwareIsLoadedAgainAndWaitedFor) {
    // Already running the firmware ids, on bus 2 behind ports 3.1, at address 7.
    bus_.devices = {Device(FwVid, FwPid, 2, {3, 1}, 7)};
    // The old listing stays 200 ms after the release and the new one appears at 400 ms; taking the
    // old one would finish before 400 ms of fake time and reopen address 7.
    bus_.goneAfterMs = 200;
    bus_.returnAfterMs = 400;
    auto board = Board();
    ASSERT_EQ(board->LoadFirmware(RQ561_TEST_FIRMWARE), 0) << diag_.str();
    EXPECT_EQ(LoaderRequests().front(), Poke(0xE600, {1}));
    EXPECT_EQ(LoaderRequests().back(), Poke(0xE600, {0}));
    ASSERT_EQ(bus_.opened.size(), 2u);
    EXPECT_NE(bus_.opened[1].address, 7);
    EXPECT_GE(bus_.now, 400);
}

struct FailCase {
    const char* name;
    std::function<void(FakeUsb::State&)> arrange;
    const char* file;  // "" the firmware; else a file of this text
    // Expected return of LoadFirmware.
    int16_t result;
    // Substrings that the single diagnostic line must contain.
    std::vector<std::string> reasonHas;
};

// Every way a load fails gives its own result and one line that says what to do about it.
TEST_F(UsbBoardTest, EachFailedLoadSaysWhy) {
    const FailCase cases[] = {
        {"no board",
         [](FakeUsb::State& s) { s.devices = {Device(0x1d6b, 0x0002, 1, {}, 1)}; },
         "",
         usbfn::UsbNoBoard,
         {"no evaluation board found", "04b4:8613", "1209:0001"}},
        {"no permission",
         [](FakeUsb::State& s) {
             s.devices = {Loader(1, {1}, 5)};
             // Every Open fails, so the very first open of the loader is refused.
             s.openError = usbfn::UsbErrAccess;
         },
         "",
         usbfn::UsbNoPermission,
         {"no permission", "USB 1-1", "udev rule 60-rq561-board.rules"}},
        {"missing file",
         [](FakeUsb::State& s) { s.devices = {Loader(1, {1}, 5)}; },
         nullptr,
         usbfn::UsbBadFile,
         {"firmware '", "No such file or directory"}},
        {"not Intel HEX",
         [](FakeUsb::State& s) { s.devices = {Loader(1, {1}, 5)}; },
         "hello\n",
         usbfn::UsbBadFile,
         {"not an Intel HEX file"}},
        {"beyond the code memory",
         [](FakeUsb::State& s) { s.devices = {Loader(1, {1}, 5)}; },
         ":01400000AA15\n:00000001FF\n",
         usbfn::UsbBadFile,
         {"0x4000", "16 KiB"}},
        {"block stalled",
         [](FakeUsb::State& s) {
             s.devices = {Loader(1, {1}, 5)};
             // Transfer 0 is the reset and 1 the block at 0x0000, so index 2 stalls the block at
             // 0x0040.
             s.fault = std::make_pair(std::size_t{2}, int{usbfn::UsbErrPipe});
         },
         "",
         usbfn::UsbDownloadFailed,
         {"download", "USB 1-1", "64 bytes at 0x0040", "LIBUSB_ERROR_PIPE"}},
        {"block short",
         [](FakeUsb::State& s) {
             s.devices = {Loader(1, {1}, 5)};
             // The first block moves only 10 of its 64 bytes.
             s.fault = std::make_pair(std::size_t{1}, 10);
         },
         "",
         usbfn::UsbDownloadFailed,
         {"64 bytes at 0x0000", "10 bytes moved"}},
        {"reset refused",
         [](FakeUsb::State& s) {
             s.devices = {Loader(1, {1}, 5)};
             // Index 0 is the reset write of 1 byte at 0xE600.
             s.fault = std::make_pair(std::size_t{0}, int{usbfn::UsbErrTimeout});
         },
         "",
         usbfn::UsbDownloadFailed,
         {"1 byte at 0xe600", "LIBUSB_ERROR_TIMEOUT"}},
        {"never back",
         [](FakeUsb::State& s) {
             s.devices = {Loader(1, {1}, 5)};
             // With no return ids the released board never comes back, so the wait must give up.
             s.returnIds.reset();
         },
         "",
         usbfn::UsbDidNotReturn,
         {"did not come back", "1209:0001", "within 5.0 s"}},
        {"back with the loader's ids",
         [](FakeUsb::State& s) {
             s.devices = {Loader(1, {1}, 5)};
             // A board that returns with the loader's ids is not accepted as the loaded one.
             s.returnIds = std::make_pair(usbfn::LoaderVendorId, usbfn::LoaderProductId);
         },
         "",
         usbfn::UsbDidNotReturn,
         {"did not come back"}},
        {"no permission after the return",
         [](FakeUsb::State& s) {
             s.devices = {Loader(1, {1}, 5)};
             // The first open succeeds; only the open after the release is refused.
             s.onRelease = [](FakeUsb::State& st) { st.openError = usbfn::UsbErrAccess; };
         },
         "",
         usbfn::UsbNoPermission,
         {"no permission", "(1209:0001)", "udev rule"}},
    };
    for (const FailCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Bus and diagnostics are reset per case so no earlier case's state leaks in.
        bus_ = {};
        diag_.str("");
        c.arrange(bus_);
        // nullptr names a file in dir_ that is never written; "" uses the firmware; any other text
        // is written to bad.hex.
        const std::string path = c.file == nullptr ? (dir_ / "missing.hex").string()
                                 : *c.file == '\0' ? std::string(RQ561_TEST_FIRMWARE)
                                                   : Write("bad.hex", c.file);
        auto board = Board();
        EXPECT_EQ(board->LoadFirmware(path.c_str()), c.result);
        const std::string reason = diag_.str();
        // The reason begins with the board prefix and, by the next check, is exactly one line.
        EXPECT_EQ(reason.rfind("RQ561 board: ", 0), 0u) << reason;
        EXPECT_EQ(std::count(reason.begin(), reason.end(), '\n'), 1) << reason;
        for (const std::string& part : c.reasonHas)
            EXPECT_NE(reason.find(part), std::string::npos) << part << " not in: " << reason;
        // Nothing goes to a board that failed to load.
        uint8_t b[2];
        // After a failed load a vendor request must fail instead of reaching the bus.
        EXPECT_NE(board->VendorIO(223, 72, 0, 1, 2, b), 0);
        // The wait is bounded: a few seconds of the board's clock, not forever.
        EXPECT_LE(bus_.now, 5100);
    }
}

// The release may be the last thing the old device does: a board that drops off the bus
// before acknowledging it is still waited for; any other failure of the release fails.
TEST_F(UsbBoardTest, TheReleaseMayBeLostToTheDisconnect) {
    std::ifstream in(RQ561_TEST_FIRMWARE);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    // Two requests for reset and release, plus one per 64-byte block of each chunk:
    // ceil(bytes/64), e.g. 130 bytes gives 3.
    std::size_t requests = 2;
    for (const auto& chunk : usbfn::ParseIntelHex(text).image.chunks)
        requests += (chunk.bytes.size() + 63) / 64;
    // NoDevice and Io on the release count as the board dropping off, so the load waits and
    // succeeds; a stall fails it.
    const std::pair<int, int16_t> outcomes[] = {
        {usbfn::UsbErrNoDevice, 0},
        {usbfn::UsbErrIo, 0},
        {usbfn::UsbErrPipe, usbfn::UsbDownloadFailed},
    };
    for (const auto& [error, result] : outcomes) {
        SCOPED_TRACE(error);
        bus_ = {};
        bus_.devices = {Loader(1, {1}, 5)};
        // The fault lands on the last transfer, the release.
        bus_.fault = std::make_pair(requests - 1, error);
        auto board = Board();
        EXPECT_EQ(board->LoadFirmware(RQ561_TEST_FIRMWARE), result) << diag_.str();
        // Every transfer was sent and none after the release, whatever the release returned.
        EXPECT_EQ(bus_.sent.size(), requests);
        EXPECT_EQ(bus_.sent.back(), Poke(0xE600, {0}));
    }
}

struct PickCase {
    const char* name;
    std::string text;
    std::vector<usbfn::UsbDeviceInfo> devices;
    // Expected place as BUS-PORT.PORT, as Location() prints it.
    std::string location;  // where the board loaded sits; "" none
};

// Several boards: the lowest place without a choice, else the one port= or serial= names.
TEST_F(UsbBoardTest, ThePortOrSerialPicksOneOfSeveralBoards) {
    // Listed B first, but A on bus 1 is the lower place, so "first by place" must pick it.
    const std::vector<usbfn::UsbDeviceInfo> two = {Loader(3, {2}, 9, "B"),
                                                   Loader(1, {4, 2}, 4, "A")};
    const PickCase cases[] = {
        {"first by place", "", two, "1-4.2"},
        {"port", ",port=3-2", two, "3-2"},
        {"serial", ",serial=B", two, "3-2"},
        {"port and serial agree", ",port=1-4.2,serial=A", two, "1-4.2"},
        {"port and serial disagree", ",port=1-4.2,serial=B", two, ""},
        {"no such port", ",port=1-4", two, ""},
        {"other firmware ids", ":abcd:0012", {Device(0xabcd, 0x0012, 2, {1}, 3)}, "2-1"},
        {"default ids not taken with others asked for",
         ":abcd:0012",
         {Device(FwVid, FwPid, 2, {1}, 3)},
         ""},
    };
    for (const PickCase& c : cases) {
        SCOPED_TRACE(c.name);
        bus_ = {};
        diag_.str("");
        bus_.devices = c.devices;
        UsbBoardSettings settings;
        std::string error;
        ASSERT_TRUE(usbfn::ParseUsbBoardText(c.text, settings, error)) << error;
        // Custom ids in the text make the fake come back with those ids, so the loaded board can
        // be found.
        if (c.text.rfind(":", 0) == 0)
            bus_.returnIds = std::make_pair(settings.firmwareVendorId, settings.firmwareProductId);
        auto board = Board(settings);
        const int16_t r = board->LoadFirmware(RQ561_TEST_FIRMWARE);
        // No matching board means UsbNoBoard and not one transfer sent.
        if (c.location.empty()) {
            EXPECT_EQ(r, usbfn::UsbNoBoard);
            EXPECT_TRUE(bus_.sent.empty());
        } else {
            ASSERT_EQ(r, 0) << diag_.str();
            ASSERT_FALSE(bus_.opened.empty());
            // First and last open at the same place: the loader and the board that came back from
            // it.
            EXPECT_EQ(bus_.opened.front().Location(), c.location);
            EXPECT_EQ(bus_.opened.back().Location(), c.location);
        }
    }
}

// A board that turns up elsewhere while the loaded one restarts, already running firmware and
// on a lower bus, is not mistaken for the loaded board.
TEST_F(UsbBoardTest, ABoardPluggedInDuringTheWaitIsNotTaken) {
    // The only loader is on bus 4.
    bus_.devices = {Loader(4, {1}, 5)};
    bus_.onRelease = [](FakeUsb::State& s) {
        // At the release a firmware board appears on bus 1, lower than bus 4, so choosing by
        // lowest place alone would open it.
        s.devices.push_back(Device(FwVid, FwPid, 1, {1}, 2));
    };
    auto board = Board();
    ASSERT_EQ(board->LoadFirmware(RQ561_TEST_FIRMWARE), 0) << diag_.str();
    ASSERT_EQ(bus_.opened.size(), 2u);
    // The second open must be where the loaded board was.
    EXPECT_EQ(bus_.opened[1].Location(), "4-1");
}

struct RequestCase {
    uint16_t request;
    // Wider than 16 bits so the cases can check that only the low 16 bits reach the transfer.
    int32_t value;
    int32_t index;
    uint16_t direction;
    uint16_t length;
    Sent expected;
};

// Each vendor request is exactly one control transfer: type vendor, recipient device, IN for
// direction 1, the low 16 bits of value and index, a one-second timeout.
TEST_F(UsbBoardTest, AVendorRequestIsOneControlTransfer) {
    // Worked truncations: 0x60*256+1 is 0x6001, 3*256+72 is 0x0348, -2560 is 0xF600, 0x12345 is
    // 0x2345, 0x7fff0001 is 0x0001.
    const RequestCase cases[] = {
        {221, 48, 51, 0, 0, {0x40, 221, 48, 51, 0, {}, 1000}},
        {223, 72, 0, 1, 2, {0xC0, 223, 72, 0, 2, {}, 1000}},
        {222, 73, 1, 1, 1, {0xC0, 222, 73, 1, 1, {}, 1000}},
        {222, 72, 0x60 * 256 + 1, 0, 0, {0x40, 222, 72, 0x6001, 0, {}, 1000}},
        {223, 3 * 256 + 72, -2560, 0, 0, {0x40, 223, 0x0348, 0xf600, 0, {}, 1000}},
        {223, 0x12345, 0x7fff0001, 0, 0, {0x40, 223, 0x2345, 0x0001, 0, {}, 1000}},
    };
    bus_.devices = {Loader(1, {1}, 5)};
    auto board = Board();
    ASSERT_EQ(board->LoadFirmware(RQ561_TEST_FIRMWARE), 0) << diag_.str();
    for (const RequestCase& c : cases) {
        SCOPED_TRACE(c.request);
        // Cleared after the load so only this request's transfer is counted.
        bus_.sent.clear();
        uint8_t buffer[2] = {0, 0};
        ASSERT_EQ(board->VendorIO(c.request, c.value, c.index, c.direction, c.length, buffer), 0)
            << diag_.str();
        ASSERT_EQ(bus_.sent.size(), 1u);
        EXPECT_EQ(bus_.sent[0], c.expected);
        if (c.direction == 1) {
            // The fake's answer begins with 0x19, so a read must copy it into the buffer.
            EXPECT_EQ(buffer[0], 0x19);
        }
    }
}

struct RequestFault {
    const char* name;
    // A UsbError or a byte count.
    int outcome;  // what the board does: a UsbError or a byte count
    const char* reasonHas;
};

// A timeout, a stall, a short answer or a board that is gone fail the request; the caller's
// buffer keeps what it held.
TEST_F(UsbBoardTest, AFailedRequestFailsWithItsReasonAndLeavesTheBuffer) {
    const RequestFault cases[] = {
        {"timeout", usbfn::UsbErrTimeout, "LIBUSB_ERROR_TIMEOUT"},
        {"stall", usbfn::UsbErrPipe, "LIBUSB_ERROR_PIPE"},
        {"short", 1, "1 of 2 bytes moved"},
        {"nothing", 0, "0 of 2 bytes moved"},
        {"unplugged", usbfn::UsbErrNoDevice, "unplugged"},
        {"too much", usbfn::UsbErrOverflow, "LIBUSB_ERROR_OVERFLOW"},
    };
    for (const RequestFault& c : cases) {
        SCOPED_TRACE(c.name);
        bus_ = {};
        diag_.str("");
        bus_.devices = {Loader(1, {1}, 5)};
        auto board = Board();
        ASSERT_EQ(board->LoadFirmware(RQ561_TEST_FIRMWARE), 0);
        // The fault index is the number of transfers so far, so it hits the vendor request that
        // comes next.
        bus_.fault = std::make_pair(bus_.sent.size(), c.outcome);
        // Sentinel values show whether a failed read touched the buffer.
        uint8_t buffer[2] = {0xaa, 0xbb};
        EXPECT_EQ(board->VendorIO(223, 72, 2, 1, 2, buffer), usbfn::UsbRequestFailed);
        EXPECT_EQ(buffer[0], 0xaa);
        EXPECT_EQ(buffer[1], 0xbb);
        const std::string reason = diag_.str();
        // The reason names the request, its value, index and the length it read.
        EXPECT_NE(reason.find("request 223 (value 72, index 2, read 2 bytes)"), std::string::npos)
            << reason;
        EXPECT_NE(reason.find(c.reasonHas), std::string::npos) << reason;
    }
}

TEST_F(UsbBoardTest, NoRequestReachesTheBusBeforeALoad) {
    bus_.devices = {Loader(1, {1}, 5)};
    auto board = Board();
    uint8_t b = 0;
    // Without a load the request fails with UsbNoFirmware and sends nothing.
    EXPECT_EQ(board->VendorIO(221, 48, 51, 0, 0, &b), usbfn::UsbNoFirmware);
    EXPECT_TRUE(bus_.sent.empty());
    EXPECT_NE(diag_.str().find("no firmware"), std::string::npos);
}

struct TextCase {
    const char* text;  // after "usb"
    bool ok;
    uint16_t vid;
    uint16_t pid;
    const char* location;
    const char* serial;
    const char* errorHas;
};

TEST(UsbBoardText, ParsesIdsPortAndSerial) {
    // Ids are hex of at most four digits; port is BUS-PORT with dotted ports; each setting may
    // appear once.
    const TextCase cases[] = {
        {"", true, FwVid, FwPid, "", "", ""},
        {":abcd:12", true, 0xabcd, 0x0012, "", "", ""},
        {":ABCD:0012,port=2-1.4", true, 0xabcd, 0x0012, "2-1.4", "", ""},
        {",serial=RQ-0042", true, FwVid, FwPid, "", "RQ-0042", ""},
        {",port=10-3,serial=x", true, FwVid, FwPid, "10-3", "x", ""},
        {":12345:1", false, 0, 0, "", "", "usb:VID:PID"},
        {":abcd", false, 0, 0, "", "", "usb:VID:PID"},
        {":abcd:", false, 0, 0, "", "", "usb:VID:PID"},
        {":ab,cd:12", false, 0, 0, "", "", "usb:VID:PID"},
        {":0x12:34", false, 0, 0, "", "", "usb:VID:PID"},
        {"x", false, 0, 0, "", "", "expected usb"},
        {",port=1", false, 0, 0, "", "", "BUS-PORT"},
        {",port=1-", false, 0, 0, "", "", "BUS-PORT"},
        {",port=1-2..3", false, 0, 0, "", "", "BUS-PORT"},
        {",port=-2", false, 0, 0, "", "", "BUS-PORT"},
        {",port=1-2,port=1-3", false, 0, 0, "", "", "port is given twice"},
        {",serial=", false, 0, 0, "", "", "serial number"},
        {",speed=high", false, 0, 0, "", "", "unknown setting \"speed=high\""},
        {",", false, 0, 0, "", "", "unknown setting"},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.text);
        UsbBoardSettings settings;
        std::string error;
        EXPECT_EQ(usbfn::ParseUsbBoardText(c.text, settings, error), c.ok) << error;
        if (c.ok) {
            EXPECT_EQ(settings.firmwareVendorId, c.vid);
            EXPECT_EQ(settings.firmwareProductId, c.pid);
            EXPECT_EQ(settings.location, c.location);
            EXPECT_EQ(settings.serial, c.serial);
        } else {
            EXPECT_NE(error.find(c.errorHas), std::string::npos) << error;
            // Every error begins with the full text as given, "usb" included.
            EXPECT_EQ(error.rfind(std::string("usb") + c.text, 0), 0u) << error;
        }
    }
}

// Through the library's front end: the board text is checked before any look at the bus.
TEST(UsbFrontEnd, AMalformedBoardTextFailsTheLoadWithItsReason) {
    ::setenv("RQ561_BOARD", "usb:xyz", 1);
    ::unsetenv("RQ561_TRACE");
    // Called before and after the load so this test starts and ends on a reset library.
    usbfn::ResetLibraryForTest();
    EXPECT_LT(LoadFirmWare(RQ561_TEST_FIRMWARE), 0);
    // The diagnostic names the variable and its value before the reason.
    EXPECT_EQ(std::string(LastDiagnostic()).rfind("RQ561_BOARD: usb:xyz: ", 0), 0u)
        << LastDiagnostic();
    usbfn::ResetLibraryForTest();
}

}  // namespace
}  // namespace usbtest
