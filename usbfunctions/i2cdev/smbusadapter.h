#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace usbfn {

// The SMBus calls the i2c-dev transport makes, behind one seam so that tests can stand in a
// fake adapter. Every call returns its value (0 or more) or -errno; none prints anything.
class SmbusAdapter {
public:
    virtual ~SmbusAdapter() = default;
    // Opens the adapter's character device (closing any earlier one): 0 or -errno.
    virtual int Open(const std::string& path) = 0;
    // The adapter's I2C_FUNC_* bits, or -errno.
    virtual int64_t Funcs() = 0;
    // Whether the opened character device is still in the file system (an unplugged USB
    // adapter takes its node with it).
    virtual bool NodePresent() = 0;
    // Directs the following transfers to a 7-bit address: 0 or -errno (-EBUSY when a kernel
    // driver owns the address).
    virtual int SetSlave(int address) = 0;
    // SMBus transfers to the current address. Words are SMBus words: the first byte on the
    // wire is the low byte.
    virtual int ReadByteData(uint8_t command) = 0;
    virtual int ReadWordData(uint8_t command) = 0;
    virtual int WriteByteData(uint8_t command, uint8_t value) = 0;
    virtual int WriteWordData(uint8_t command, uint16_t value) = 0;
    // The kernel driver bound to `address` on the open adapter, or "" when none or unknown.
    virtual std::string DriverAt(int address) = 0;
    // The adapter's bus number (N of /dev/i2c-N), or -1 when unknown.
    virtual int BusNumber() = 0;
};

// The real adapter: open(2), ioctl(I2C_FUNCS), ioctl(I2C_SLAVE) and libi2c's SMBus calls.
std::unique_ptr<SmbusAdapter> MakeLinuxSmbusAdapter();

}  // namespace usbfn
