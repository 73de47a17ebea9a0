// The firmware image: the committed file matches its listing, the board accepts only intact
// images of its own firmware, and LoadFirmWare refuses every kind of bad file.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "firmware/rq561fw.h"
#include "testsupport.h"
#include "usbfunctions/firmwareimage.h"
#include "usbfunctions/intelhex.h"

namespace {

using namespace testsupport;
using Bytes = std::vector<uint8_t>;

// The committed hex text must equal the listing's image as encoded by the library, and the build's
// copy must equal the committed text; either mismatch fails with its own message.
TEST(Firmware, CommittedImageIsWhatTheListingGenerates) {
    const std::string committed = ReadText(RQ561_FIRMWARE_SOURCE);
    ASSERT_FALSE(committed.empty());
    EXPECT_EQ(committed, usbfn::EncodeIntelHex(BuildRq561Firmware()))
        << "regenerate with: rq561fw_gen firmware/RQ561FW.hex";
    EXPECT_EQ(ReadText(FirmwarePath()), committed) << "the build's copy is stale";
}

// The built image parses into version fields, a banner and a table of three requests; the read
// lengths 0, 1 and 2 for requests 221, 222 and 223 match how the contract tests use them.
TEST(Firmware, ImageCarriesTheRequestTable) {
    usbfn::FirmwareImage image;
    std::string error;
    ASSERT_TRUE(usbfn::CheckFirmwareImage(BuildRq561Firmware(), image, error)) << error;
    EXPECT_EQ(image.version[0], 1);
    EXPECT_EQ(image.version[2], 1);
    EXPECT_NE(image.banner.find("simulated board"), std::string::npos);
    ASSERT_EQ(image.requests.size(), 3u);
    EXPECT_EQ(image.requests[0].code, 221);
    EXPECT_EQ(image.requests[0].readLength, 0);
    EXPECT_TRUE(image.requests[0].readScript.empty());
    EXPECT_EQ(image.requests[1].code, 222);
    EXPECT_EQ(image.requests[1].readLength, 1);
    EXPECT_EQ(image.requests[2].code, 223);
    EXPECT_EQ(image.requests[2].readLength, 2);
}

// Re-signs an edited image so that only the edit is wrong.
void Reseal(Bytes& image) {
    // The CRC covers every byte except the last four and is stored low byte first: a CRC of
    // 0x11223344 becomes 44 33 22 11 at the end of the image.
    const uint32_t crc = usbfn::Crc32(image.data(), image.size() - 4);
    for (int i = 0; i < 4; ++i) image[image.size() - 4 + i] = static_cast<uint8_t>(crc >> (8 * i));
}

// Each edit works on its own copy of a good image, and the refusal must name the damaged part.
// Edits that reseal leave the CRC correct, so the named field is the only failure; the body-bit
// and CRC-byte edits skip the reseal, so the CRC check must catch them.
TEST(Firmware, CheckRefusesDamagedOrForeignImages) {
    const Bytes good = BuildRq561Firmware();
    struct Edit {
        const char* name;
        void (*apply)(Bytes&);
        const char* error;
    };
    const Edit edits[] = {
        {"signature",
         [](Bytes& b) {
             b[0] = 'X';
             Reseal(b);
         },
         "no signature"},
        {"format",
         [](Bytes& b) {
             b[8] = 2;
             Reseal(b);
         },
         "format"},
        {"one bit of the body", [](Bytes& b) { b[0x40] ^= 0x01; }, "CRC"},
        {"crc itself", [](Bytes& b) { b.back() ^= 0x80; }, "CRC"},
        {"size field",
         [](Bytes& b) {
             b[0x0C] += 1;
             Reseal(b);
         },
         "size"},
        {"appended byte", [](Bytes& b) { b.push_back(0); }, "size"},
        {"table past the end",
         [](Bytes& b) {
             b[0x10] = 200;
             Reseal(b);
         },
         "table"},
        {"unknown operation",
         [](Bytes& b) {
             b[0x38] = 0x77;
             Reseal(b);
         },
         "bus script"},
        {"script offset into header",
         [](Bytes& b) {
             b[0x24] = 4;
             Reseal(b);
         },
         "bus script"},
        {"banner unterminated",
         [](Bytes& b) {
             // Four bytes from the end is the byte just before the CRC; replacing it with 'x'
             // leaves the banner with no terminator.
             b[b.size() - 5] = 'x';
             Reseal(b);
         },
         "banner"},
        {"truncated", [](Bytes& b) { b.resize(20); }, "signature"},
    };
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.name);
        Bytes image = good;
        e.apply(image);
        usbfn::FirmwareImage parsed;
        std::string error;
        EXPECT_FALSE(usbfn::CheckFirmwareImage(image, parsed, error));
        EXPECT_NE(error.find(e.error), std::string::npos) << error;
    }
}

// LoadFirmWare through the library front end on the simulated board.
class LoadFirmWareTest : public ::testing::Test {
protected:
    // Every test begins on a freshly reset simulated board.
    void SetUp() override { FreshSimLibrary(); }
    void TearDown() override { usbfn::ResetLibraryForTest(); }

    // A VendorIORequest that must fail while no firmware is loaded.
    static bool BoardAnswers() {
        // Request 221 succeeds only while firmware is loaded, so this reports whether the last
        // load took effect.
        uint8_t scratch = 0;
        return VendorIORequest(221, 48, 51, 0, 0, &scratch) == 0;
    }
    // Holds the test's generated files; the path and size cases below depend on its path.
    TempDir dir_;
};

TEST_F(LoadFirmWareTest, AcceptsTheProjectImageAndRefusesBadFiles) {
    const std::string good = ReadText(FirmwarePath());
    std::string badChecksum = good;
    // Changes the last character before the first line break, which is part of the first record's
    // checksum digits.
    badChecksum[badChecksum.find('\n') - 1] ^= 1;
    Bytes foreign = BuildRq561Firmware();
    // Only the signature differs, and the reseal keeps the CRC valid, so the refusal has to come
    // from the signature check.
    foreign[1] = 'X';
    Reseal(foreign);

    struct Case {
        const char* name;
        std::string path;
        bool ok;
    };
    const Case cases[] = {
        {"the project's image", FirmwarePath(), true},
        {"CRLF copy",
         dir_.File("crlf.hex",
                   [&] {
                       std::string s;
                       // Every LF becomes CRLF; the loader must accept this copy exactly as it
                       // accepts the original.
                       for (char c : good) s += c == '\n' ? std::string("\r\n") : std::string(1, c);
                       return s;
                   }()),
         true},
        {"missing file", dir_.Path("missing.hex"), false},
        {"directory", dir_.Dir(), false},
        {"empty file", dir_.File("empty.hex", ""), false},
        {"bad record checksum", dir_.File("sum.hex", badChecksum), false},
        {"no end-of-file record", dir_.File("noeof.hex", good.substr(0, good.rfind(":0000"))),
         false},
        {"text file", dir_.File("text.hex", "hello\n"), false},
        {"Intel HEX of another image", dir_.File("other.hex", usbfn::EncodeIntelHex({1, 2, 3})),
         false},
        {"wrong signature", dir_.File("foreign.hex", usbfn::EncodeIntelHex(foreign)), false},
        {"image moved up by one byte",
         dir_.File("moved.hex",
                   [&] {
                       Bytes b = BuildRq561Firmware();
                       b.insert(b.begin(), 0xFF);
                       return usbfn::EncodeIntelHex(b);
                   }()),
         false},
    };
    // The library is reset before each case, so a refused file is judged on its own after a clean
    // start. A refusal must also leave the board not answering.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FreshSimLibrary();
        const int16_t r = LoadFirmWare(c.path.c_str());
        if (c.ok) {
            EXPECT_GE(r, 0);
            EXPECT_TRUE(BoardAnswers());
        } else {
            EXPECT_LT(r, 0);
            EXPECT_FALSE(BoardAnswers());
        }
    }
}

// Each kind of failure has its own code: a missing file is unreadable, ":00" is a malformed
// record, and valid Intel HEX of other bytes is a foreign image.
TEST_F(LoadFirmWareTest, ResultsTellTheKindOfFailure) {
    EXPECT_EQ(LoadFirmWare(dir_.Path("missing.hex").c_str()), usbfn::SimErrUnreadableFile);
    EXPECT_EQ(LoadFirmWare(dir_.File("x.hex", ":00\n").c_str()), usbfn::SimErrMalformedFile);
    EXPECT_EQ(LoadFirmWare(dir_.File("y.hex", usbfn::EncodeIntelHex({1})).c_str()),
              usbfn::SimErrForeignImage);
}

// The 513 bytes of 'a' have no terminator inside the buffer, so the load must refuse them.
TEST_F(LoadFirmWareTest, PathMustEndWithinTheBuffer) {
    // The caller's buffer has 513 bytes: a path of 512 characters and its 0 fit.
    char buffer[513];
    std::memset(buffer, 'a', sizeof buffer);
    EXPECT_LT(LoadFirmWare(buffer), 0);
    EXPECT_FALSE(BoardAnswers());

    // A copy of the image reached through "./" steps, so that its path is 512 characters.
    const std::string prefix = dir_.Dir() + "/";
    const std::size_t room = 512 - prefix.size();
    // The path grows by two characters for each "./", so the name's length must have the same
    // parity as what is left to 512. For a 20-character prefix, room is 492 and even, so the
    // 8-character name is used: 28 characters, then 242 steps, gives 512.
    const std::string name = room % 2 == 0 ? "fw.hex.x" : "fw1.hex.x";
    dir_.File(name, ReadText(FirmwarePath()));
    std::string path = prefix;
    while (path.size() + name.size() < 512) path += "./";
    path += name;
    ASSERT_EQ(path.size(), 512u);
    std::memcpy(buffer, path.data(), 512);
    buffer[512] = '\0';
    FreshSimLibrary();
    EXPECT_EQ(LoadFirmWare(buffer), 0);
    EXPECT_TRUE(BoardAnswers());
    // A null path is refused rather than treated as a file name.
    EXPECT_LT(LoadFirmWare(nullptr), 0);
}

// ftruncate makes a 1 GiB file that holds no data; it must be refused as unreadable on its size
// alone, so the test stays quick.
TEST_F(LoadFirmWareTest, HugeFileIsRefusedWithoutReadingIt) {
    // A sparse file of 1 GiB: refused from its size, so this returns at once.
    const std::string path = dir_.Path("huge.hex");
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, 1ll << 30), 0);
    ::close(fd);
    EXPECT_EQ(LoadFirmWare(path.c_str()), usbfn::SimErrUnreadableFile);
}

// A FIFO with no writer would block a plain open for reading; the load must return the
// unreadable-file code instead of hanging the test.
TEST_F(LoadFirmWareTest, FifoDoesNotBlock) {
    const std::string path = dir_.Path("fifo.hex");
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    EXPECT_EQ(LoadFirmWare(path.c_str()), usbfn::SimErrUnreadableFile);
}

// A failed load does not keep the earlier firmware: the board stops answering until a good load
// succeeds.
TEST_F(LoadFirmWareTest, FailedReloadTakesTheBoardDownAndAGoodOneBringsItBack) {
    ASSERT_EQ(LoadFirmWare(FirmwarePath()), 0);
    ASSERT_TRUE(BoardAnswers());
    EXPECT_LT(LoadFirmWare(dir_.Path("missing.hex").c_str()), 0);
    EXPECT_FALSE(BoardAnswers());
    ASSERT_EQ(LoadFirmWare(FirmwarePath()), 0);
    EXPECT_TRUE(BoardAnswers());
}

// Transport names are matched exactly, so "SIM" and "usb2" are both rejected. The diagnostic must
// be exactly one line on stderr, and the board must stay silent.
TEST_F(LoadFirmWareTest, UnknownBoardValueFailsWithOneLineDiagnostic) {
    struct Case {
        const char* board;
        const char* message;
    };
    const Case cases[] = {
        {"xyz", "RQ561_BOARD: unknown transport 'xyz' (use sim, usb or i2c:/dev/i2c-N)\n"},
        {"SIM", "RQ561_BOARD: unknown transport 'SIM' (use sim, usb or i2c:/dev/i2c-N)\n"},
        {"usb2", "RQ561_BOARD: unknown transport 'usb2' (use sim, usb or i2c:/dev/i2c-N)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.board);
        SetEnv("RQ561_BOARD", c.board);
        // The reset makes the next load read RQ561_BOARD again.
        usbfn::ResetLibraryForTest();
        ::testing::internal::CaptureStderr();
        EXPECT_LT(LoadFirmWare(FirmwarePath()), 0);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.message);
        EXPECT_FALSE(BoardAnswers());
    }
}

// An unset, empty or "sim" RQ561_BOARD all select the simulated board.
TEST_F(LoadFirmWareTest, UnsetOrEmptyBoardIsTheSimulatedBoard) {
    for (const char* value : {static_cast<const char*>(nullptr), "", "sim"}) {
        SCOPED_TRACE(value == nullptr ? "unset" : value);
        if (value == nullptr) {
            UnsetEnv("RQ561_BOARD");
        } else {
            SetEnv("RQ561_BOARD", value);
        }
        usbfn::ResetLibraryForTest();
        EXPECT_EQ(LoadFirmWare(FirmwarePath()), 0);
        EXPECT_NE(usbfn::ActiveSimBoardForTest(), nullptr);
    }
}

// Without a reset, a changed RQ561_BOARD is ignored: the second load stays on the board chosen by
// the first.
TEST_F(LoadFirmWareTest, BoardIsChosenAtTheFirstLoadOnly) {
    ASSERT_EQ(LoadFirmWare(FirmwarePath()), 0);
    SetEnv("RQ561_BOARD", "xyz");
    EXPECT_EQ(LoadFirmWare(FirmwarePath()), 0);
    EXPECT_NE(usbfn::ActiveSimBoardForTest(), nullptr);
}

}  // namespace
