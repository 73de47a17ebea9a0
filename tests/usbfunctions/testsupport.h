#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "usbfunctions/sim/simboard.h"
#include "usbfunctions/transport.h"
#include "usbfunctions/usbfunctions.h"

namespace testsupport {

// The image the build puts beside the program.
inline const char* FirmwarePath() { return RQ561_TEST_FIRMWARE; }

inline void SetEnv(const char* name, const std::string& value) { ::setenv(name, value.c_str(), 1); }
inline void UnsetEnv(const char* name) { ::unsetenv(name); }

// A fresh library on the simulated board built with `settings`, firmware not yet loaded.
inline void FreshSimLibrary(const std::string& settings = "") {
    SetEnv("RQ561_BOARD", "sim");
    SetEnv("RQ561_SIM", settings);
    UnsetEnv("RQ561_TRACE");
    usbfn::ResetLibraryForTest();
}

// A fresh simulated board with firmware loaded; the result of LoadFirmWare.
inline int16_t LoadSim(const std::string& settings = "") {
    FreshSimLibrary(settings);
    return LoadFirmWare(FirmwarePath());
}

// LoadSim, then the bus enable; fails the test if either fails.
inline void BringUpSim(const std::string& settings = "") {
    ASSERT_EQ(LoadSim(settings), 0);
    uint8_t scratch = 0;
    ASSERT_EQ(VendorIORequest(221, 48, 51, 0, 0, &scratch), 0);
}

inline usbfn::SimBoard& Board() {
    usbfn::SimBoard* board = usbfn::ActiveSimBoardForTest();
    if (board == nullptr) throw std::runtime_error("no simulated board is active");
    return *board;
}

// The program's register operations, with the request layouts the board expects.
inline int16_t ReadByte(int32_t address, int32_t reg, uint8_t& out) {
    return VendorIORequest(222, address, reg, 1, 1, &out);
}
inline int16_t ReadWord(int32_t address, int32_t reg, uint16_t& out) {
    uint8_t b[2] = {0, 0};
    const int16_t r = VendorIORequest(223, address, reg, 1, 2, b);
    out = static_cast<uint16_t>(b[0] << 8 | b[1]);
    return r;
}
inline int16_t WriteByte(int32_t address, int32_t reg, int32_t data) {
    uint8_t scratch = 0;
    return VendorIORequest(222, address, data * 256 + reg, 0, 0, &scratch);
}
inline int16_t WriteWord(int32_t address, int32_t reg, int32_t word) {
    uint8_t scratch = 0;
    return VendorIORequest(223, reg * 256 + address, word, 0, 0, &scratch);
}

// A directory that is removed with everything in it when the test ends.
class TempDir {
public:
    TempDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "rq561-usbfn-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string File(const std::string& name, const std::string& contents) const {
        const std::string p = (path_ / name).string();
        std::ofstream(p, std::ios::binary) << contents;
        return p;
    }
    std::string Path(const std::string& name) const { return (path_ / name).string(); }
    std::string Dir() const { return path_.string(); }

private:
    std::filesystem::path path_;
};

inline std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace testsupport
