/*
 * Implements SmbusAdapter over Linux i2c-dev. The descriptor from Open serves the ioctls and
 * libi2c's SMBus calls, and Checked turns each failure into -errno. Until Open succeeds fd_ is -1,
 * so those calls fail. DriverAt and BusNumber use sysfs and the device's minor number to find the
 * kernel driver bound to an address.
 */
#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

// libi2c's header declares C functions without saying so.
extern "C" {
#include <i2c/smbus.h>
}

#include <cerrno>
#include <cstdio>

#include "usbfunctions/i2cdev/smbusadapter.h"

namespace usbfn {
namespace {

// libi2c's SMBus helpers return -1 and leave the cause in errno; take it before anything
// else can overwrite it.
int Checked(int result) {
    if (result >= 0) return result;
    const int e = errno;
    // A failure with errno unset still reports an error, -EIO, instead of a value callers would
    // take as success.
    return e > 0 ? -e : -EIO;
}

class LinuxSmbusAdapter final : public SmbusAdapter {
public:
    ~LinuxSmbusAdapter() override { Close(); }

    int Open(const std::string& path) override {
        // Closing first keeps a repeated Open from leaking the earlier descriptor.
        Close();
        fd_ = open(path.c_str(), O_RDWR | O_CLOEXEC);
        // On failure path_ keeps the earlier path and fd_ stays negative.
        if (fd_ < 0) return Checked(-1);
        path_ = path;
        return 0;
    }

    bool NodePresent() override {
        struct stat st;
        // A path lookup, not fstat: the open descriptor stays valid after the node is removed, so
        // only stat by path shows it gone.
        return fd_ >= 0 && stat(path_.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
    }

    int64_t Funcs() override {
        unsigned long funcs = 0;
        if (ioctl(fd_, I2C_FUNCS, &funcs) < 0) return Checked(-1);
        return static_cast<int64_t>(funcs);
    }

    int SetSlave(int address) override {
        return ioctl(fd_, I2C_SLAVE, static_cast<long>(address)) < 0 ? Checked(-1) : 0;
    }

    int ReadByteData(uint8_t command) override {
        return Checked(i2c_smbus_read_byte_data(fd_, command));
    }

    int ReadWordData(uint8_t command) override {
        return Checked(i2c_smbus_read_word_data(fd_, command));
    }

    int WriteByteData(uint8_t command, uint8_t value) override {
        return Checked(i2c_smbus_write_byte_data(fd_, command, value));
    }

    int WriteWordData(uint8_t command, uint16_t value) override {
        return Checked(i2c_smbus_write_word_data(fd_, command, value));
    }

    std::string DriverAt(int address) override {
        const int bus = BusNumber();
        if (bus < 0) return {};
        char link[96];
        // Example: bus 1 and address 0x4a give /sys/bus/i2c/devices/1-004a/driver.
        std::snprintf(link, sizeof link, "/sys/bus/i2c/devices/%d-%04x/driver", bus, address);
        char target[512];
        // readlink writes no terminator, so n is used as the length; a missing link (no driver
        // bound) gives -1 and so "".
        const ssize_t n = readlink(link, target, sizeof target - 1);
        if (n <= 0) return {};
        const std::string path(target, static_cast<size_t>(n));
        // The driver's name is the target's last path component; with no '/', npos + 1 wraps to 0
        // and the whole target is returned.
        return path.substr(path.find_last_of('/') + 1);
    }

    // The i2c-dev character device's minor number is the adapter's number.
    int BusNumber() override {
        struct stat st;
        if (fd_ < 0 || fstat(fd_, &st) != 0 || !S_ISCHR(st.st_mode)) return -1;
        return static_cast<int>(minor(st.st_rdev));
    }

private:
    void Close() {
        // Setting -1 makes a second Close, from the destructor after Open, a no-op.
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }

    int fd_ = -1;
    std::string path_;
};

}  // namespace

std::unique_ptr<SmbusAdapter> MakeLinuxSmbusAdapter() {
    return std::make_unique<LinuxSmbusAdapter>();
}

}  // namespace usbfn
