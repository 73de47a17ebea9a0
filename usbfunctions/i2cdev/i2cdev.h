#pragma once

#include <iosfwd>
#include <memory>
#include <string>

#include "usbfunctions/i2cdev/smbusadapter.h"
#include "usbfunctions/transport.h"

namespace usbfn {

// Builds the Linux i2c-dev transport from the text after "i2c:" in RQ561_BOARD, for example
// "/dev/i2c-1,rq561=0x4a,lm75=0x4b". Returns nullptr and sets `error` (one line) when the
// text is malformed; opening the adapter happens in LoadFirmware.
std::unique_ptr<Transport> MakeI2cDevTransport(const std::string& text, std::string& error);

// Where the program's two sensor addresses go on the real bus. The program always talks to
// 72 (RQ561) and 73 (LM75); boards whose sensors sit elsewhere move them with rq561= and lm75=.
struct I2cDevSettings {
    std::string adapterPath;
    int rq561Address = 0x48;
    int lm75Address = 0x49;
};

// Parses "PATH[,rq561=ADDR][,lm75=ADDR]" with ADDR from 0x48 to 0x4f (hex with 0x, or
// decimal). False and a one-line `error` when the text is malformed.
bool ParseI2cDevBoardText(const std::string& text, I2cDevSettings& settings, std::string& error);

// The transport over any SMBus adapter; one-line diagnostics go to `diagnostics`.
std::unique_ptr<Transport> MakeI2cDevTransport(const I2cDevSettings& settings,
                                               std::unique_ptr<SmbusAdapter> adapter,
                                               std::ostream& diagnostics);

}  // namespace usbfn
