// The firmware of the RQ561 evaluation board, as a readable listing.
//
// The board's microcontroller bridges USB vendor requests to the SMBus. Its boot ROM holds a
// table interpreter, so the firmware is data: a request table and, for each request and
// direction, a bus script. This image is made for the project's simulated board, which runs
// exactly these tables; it is no binary for any real chip.
//
// Requests (value and index as the host passes them; USB carries their low 16 bits):
//
//   221 bus enable      write  value 48, index 51 (the enable key); switches the bus on
//   222 byte transfer   read   value address, index register; one byte back
//                       write  value address, index data*256 + register
//   223 word transfer   read   value address, index register; two bytes back, MSB first
//                       write  value register*256 + address, index the word (low 16 bits)
//
// A device that does not acknowledge its address is not an error: the bridge completes the
// transfer, so reads deliver the bus's idle level (255 in every byte) and writes vanish.

#include "firmware/rq561fw.h"

#include <cstring>
#include <initializer_list>
#include <string>

#include "usbfunctions/firmwareimage.h"

namespace {

using namespace usbfn::fw;

struct Step {
    Op op;
    Source src = SrcValue;
    uint16_t low = 0;
    uint16_t high = 0;
};

using Script = std::initializer_list<Step>;

constexpr Step Require(Source src, uint16_t low, uint16_t high) {
    return {OpRequireRange, src, low, high};
}

// --- bus scripts ----------------------------------------------------------------------------

const Script BusEnable = {
    Require(SrcValue, 48, 48),  // the enable key guards against stray requests
    Require(SrcIndex, 51, 51),
    {OpBusOn},
    {OpEnd},
};

// Register read of either width: set the pointer, repeated start, read the bytes.
const Script RegisterRead = {
    {OpRequireBus},
    Require(SrcValue, 0, 127),  // 7-bit address
    Require(SrcIndex, 0, 255),  // register pointer
    {OpStart},
    {OpAddressWrite, SrcValueLow},
    {OpSend, SrcIndexLow},
    {OpStart},
    {OpAddressRead, SrcValueLow},
    {OpReceive},
    {OpStop},
    {OpEnd},
};

// Byte write: pointer in the index's low byte, data in its high byte.
const Script ByteWrite = {
    {OpRequireBus},
    Require(SrcValue, 0, 127),
    Require(SrcIndex, 0, 65535),
    {OpStart},
    {OpAddressWrite, SrcValueLow},
    {OpSend, SrcIndexLow},
    {OpSend, SrcIndexHigh},
    {OpStop},
    {OpEnd},
};

// Word write: address in the value's low byte, pointer in its high byte; the index is the
// word, sent MSB first. The index is signed on the host side, so it is not range-checked.
const Script WordWrite = {
    {OpRequireBus},
    Require(SrcValue, 0, 65535),
    Require(SrcValueLow, 0, 127),
    {OpStart},
    {OpAddressWrite, SrcValueLow},
    {OpSend, SrcValueHigh},
    {OpSend, SrcIndexHigh},
    {OpSend, SrcIndexLow},
    {OpStop},
    {OpEnd},
};

// --- request table --------------------------------------------------------------------------

struct Request {
    uint16_t code;
    uint8_t readLength;  // 0: no read direction
    const Script* write;
    const Script* read;
};

const Request Requests[] = {
    {221, 0, &BusEnable, nullptr},
    {222, 1, &ByteWrite, &RegisterRead},
    {223, 2, &WordWrite, &RegisterRead},
};

constexpr uint8_t Version[3] = {1, 0, 1};
constexpr char Banner[] =
    "RQ561 evaluation board firmware 1.00.0001 - request tables for the simulated board";

// --- image layout ---------------------------------------------------------------------------

void Put16(std::vector<uint8_t>& image, std::size_t at, std::size_t value) {
    image[at] = static_cast<uint8_t>(value & 0xFF);
    image[at + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

std::size_t Emit(std::vector<uint8_t>& image, const Script& script) {
    const std::size_t at = image.size();
    for (const Step& step : script) {
        image.push_back(step.op);
        if (step.op == OpAddressWrite || step.op == OpAddressRead || step.op == OpSend) {
            image.push_back(step.src);
        } else if (step.op == OpRequireRange) {
            image.push_back(step.src);
            for (uint16_t v : {step.low, step.high}) {
                image.push_back(static_cast<uint8_t>(v & 0xFF));
                image.push_back(static_cast<uint8_t>(v >> 8));
            }
        }
    }
    return at;
}

}  // namespace

std::vector<uint8_t> BuildRq561Firmware() {
    constexpr std::size_t count = sizeof Requests / sizeof Requests[0];
    std::vector<uint8_t> image(HeaderSize + count * EntrySize, 0);
    std::memcpy(image.data(), Signature, sizeof Signature);
    image[0x08] = Format;
    std::memcpy(image.data() + 0x09, Version, sizeof Version);
    Put16(image, 0x0E, HeaderSize);
    image[0x10] = static_cast<uint8_t>(count);

    // Scripts shared by several requests are emitted once.
    std::vector<std::pair<const Script*, std::size_t>> emitted;
    auto offsetOf = [&](const Script* script) -> std::size_t {
        if (script == nullptr) return 0;
        for (const auto& [s, at] : emitted) {
            if (s == script) return at;
        }
        emitted.emplace_back(script, Emit(image, *script));
        return emitted.back().second;
    };
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t entry = HeaderSize + i * EntrySize;
        Put16(image, entry, Requests[i].code);
        image[entry + 2] = Requests[i].readLength;
        Put16(image, entry + 4, offsetOf(Requests[i].write));
        Put16(image, entry + 6, offsetOf(Requests[i].read));
    }

    Put16(image, 0x12, image.size());
    image.insert(image.end(), Banner, Banner + sizeof Banner);

    Put16(image, 0x0C, image.size() + 4);
    const uint32_t crc = usbfn::Crc32(image.data(), image.size());
    for (int shift = 0; shift < 32; shift += 8) image.push_back(static_cast<uint8_t>(crc >> shift));
    return image;
}
