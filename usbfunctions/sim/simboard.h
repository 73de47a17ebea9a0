#pragma once

#include <memory>
#include <string>

#include "usbfunctions/transport.h"

namespace usbfn {

// Builds the simulated evaluation board from the RQ561_SIM settings text (comma-separated
// key=value). Returns nullptr and sets `error` (one line naming the bad key or value) when a
// setting is not understood.
std::unique_ptr<Transport> MakeSimBoard(const std::string& settings, std::string& error);

}  // namespace usbfn
