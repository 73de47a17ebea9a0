#include "usbfunctions/i2cdev/i2cdev.h"

namespace usbfn {

std::unique_ptr<Transport> MakeI2cDevTransport(const std::string&, std::string& error) {
    error = "the i2c-dev transport is not part of this build";
    return nullptr;
}

}  // namespace usbfn
