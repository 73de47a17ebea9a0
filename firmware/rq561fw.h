#pragma once

#include <cstdint>
#include <vector>

// The evaluation board's firmware, version 1.00.0001, as the bytes of its image (format in
// usbfunctions/firmwareimage.h). RQ561FW.hex is EncodeIntelHex of these bytes; a test keeps
// the two in step, and rq561fw_gen writes the file anew.
std::vector<uint8_t> BuildRq561Firmware();
