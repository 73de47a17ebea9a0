#pragma once

#include <memory>
#include <string>

#include "usbfunctions/transport.h"

namespace usbfn {

// Builds the Linux i2c-dev transport from the text after "i2c:" in RQ561_BOARD, for example
// "/dev/i2c-1,rq561=0x4a,lm75=0x4b". Returns nullptr and sets `error` (one line) when the
// text is malformed; opening the adapter happens in LoadFirmware.
std::unique_ptr<Transport> MakeI2cDevTransport(const std::string& spec, std::string& error);

}  // namespace usbfn
