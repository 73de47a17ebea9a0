#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "usbfunctions/intelhex.h"

namespace usbfn {

// The board's firmware image. The board's boot ROM runs a table interpreter: the image carries
// a signed header, a table of the vendor requests the board answers and, for each request and
// direction, a short bus script that turns the request's value and index into SMBus
// transactions. The image loads at address 0 of the board's 16 KiB code memory.
//
// Layout (little-endian):
//   0x00  8 bytes   signature "RQ561FW" and a 0 byte
//   0x08  1 byte    image format, 1
//   0x09  3 bytes   firmware version: major, minor, build
//   0x0C  2 bytes   image size in bytes, CRC included
//   0x0E  2 bytes   offset of the request table
//   0x10  1 byte    number of requests
//   0x11  1 byte    0
//   0x12  2 bytes   offset of the banner text (ASCII, 0-terminated)
//   0x14  12 bytes  0
//   ...             request table, bus scripts, banner
//   size-4          CRC-32 (IEEE 802.3) of every byte before it
// Request table entry, 8 bytes: request code (2), read length (1; 0: no read direction),
// 0 (1), offset of the write script (2; 0: no write direction), offset of the read script (2).
namespace fw {

constexpr char Signature[8] = {'R', 'Q', '5', '6', '1', 'F', 'W', '\0'};
constexpr uint8_t Format = 1;
constexpr std::size_t HeaderSize = 32;
constexpr std::size_t EntrySize = 8;
constexpr std::size_t CodeMemorySize = 16 * 1024;
// Firmware files are small; anything bigger is refused before it is read.
constexpr std::size_t MaxFileSize = 1024 * 1024;
constexpr std::size_t MaxScriptSize = 64;

// Bus script operations. Operands follow the operation byte.
enum Op : uint8_t {
    OpEnd = 0x00,           // the request succeeded
    OpRequireRange = 0x01,  // source, low (2), high (2): fail unless low <= source <= high
    OpRequireBus = 0x02,    // fail unless the bus is enabled
    OpBusOn = 0x03,         // enable the bus (this may fail)
    OpStart = 0x04,         // start condition (a repeated start inside a transaction)
    OpAddressWrite = 0x05,  // source: send the 7-bit address for writing
    OpAddressRead = 0x06,   // source: send the 7-bit address for reading
    OpSend = 0x07,          // source: send one byte
    OpReceive = 0x08,       // receive the request's length in bytes into the reply
    OpStop = 0x09,          // stop condition
};

// Operand sources: the request's arguments as passed, or one byte of their low 16 bits (the
// part that travels in a USB setup packet).
enum Source : uint8_t {
    SrcValue = 0,
    SrcIndex = 1,
    SrcValueLow = 2,
    SrcValueHigh = 3,
    SrcIndexLow = 4,
    SrcIndexHigh = 5,
};

}  // namespace fw

struct FirmwareRequest {
    uint16_t code = 0;
    uint8_t readLength = 0;            // 0: the request has no read direction
    std::vector<uint8_t> writeScript;  // empty: no write direction
    std::vector<uint8_t> readScript;   // empty: no read direction
};

struct FirmwareImage {
    uint8_t version[3] = {0, 0, 0};
    std::string banner;
    std::vector<FirmwareRequest> requests;
};

uint32_t Crc32(const uint8_t* data, std::size_t size);

// Checks bytes loaded from address 0: signature, format, size, CRC, and that every table entry
// and script lies inside the image, uses known operations and ends. On failure returns false
// with a one-line reason in `error`.
bool CheckFirmwareImage(const std::vector<uint8_t>& bytes, FirmwareImage& image,
                        std::string& error);

enum class FirmwareFileStatus {
    Ok,
    Unreadable,  // missing, not a regular file, too large, or a read error
    Malformed,   // not valid Intel HEX, or more than the code memory holds
    Foreign,     // valid Intel HEX, but not an intact image of this board's firmware
};

// Reads, parses and checks a firmware file. Refuses anything but a regular file of at most
// fw::MaxFileSize bytes without reading it. `error` is one line naming the reason.
FirmwareFileStatus ReadFirmwareFile(const char* path, FirmwareImage& image, std::string& error);

// Reads and parses a firmware file without looking at the image it describes: Ok, Unreadable
// or Malformed, with the same limits and reasons as ReadFirmwareFile.
FirmwareFileStatus ReadFirmwareHex(const char* path, HexImage& hex, std::string& error);

// Size in bytes of an operation with its operands, or 0 for an unknown operation.
std::size_t ScriptOpSize(uint8_t op);

}  // namespace usbfn
