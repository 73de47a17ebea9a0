#include "usbfunctions/i2cdev/i2cdev.h"

#include <linux/i2c.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "usbfunctions/diagnostic.h"

namespace usbfn {
namespace {

constexpr int16_t Failed = -1;
constexpr int ProgramRq561Address = 72;
constexpr int ProgramLm75Address = 73;
constexpr int64_t NeededFuncs = I2C_FUNC_SMBUS_BYTE_DATA | I2C_FUNC_SMBUS_WORD_DATA;

// Arbitration lost and a bus timeout are passing troubles: the transfer is tried again, up to
// this many times, before the request fails.
constexpr int MaxRetries = 3;

// "ENODEV (No such device)": the symbol lets a user search for it, the text explains it.
std::string ErrnoText(int error) {
    const char* name = strerrorname_np(error);
    return std::string(name != nullptr ? name : "errno " + std::to_string(error)) + " (" +
           std::strerror(error) + ")";
}

// Addresses reserved by the I2C bus itself; nothing is sent there and no device answers.
bool IsReserved(int address) { return address < 0x08 || address > 0x77; }

std::string Hex(int value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02x", value);
    return text;
}

class I2cDevTransport final : public Transport {
public:
    I2cDevTransport(I2cDevSettings settings, std::unique_ptr<SmbusAdapter> adapter,
                    std::ostream& diagnostics)
        : settings_(std::move(settings)), adapter_(std::move(adapter)), diag_(diagnostics) {}

    // There is no board processor to load: "firmware" means the adapter is there and can do
    // what the sensors need.
    int16_t LoadFirmware(const char*) override {
        open_ = false;
        busEnabled_ = false;
        slave_ = -1;
        const std::string& path = settings_.adapterPath;
        if (const int r = adapter_->Open(path); r < 0) {
            std::string hint;
            if (r == -ENOENT) hint = " (is i2c-dev loaded? modprobe i2c-dev)";
            if (r == -EACCES || r == -EPERM) {
                hint =
                    " (the package's udev rule 60-rq561.rules opens USB I2C adapters to the "
                    "logged-in user; for another adapter, is your user in the i2c group?)";
            }
            Diagnose("cannot open " + path + ": " + std::strerror(-r) + hint);
            return Failed;
        }
        const int64_t funcs = adapter_->Funcs();
        if (funcs < 0) {
            Diagnose("cannot query the functions of " + path + ": " +
                     std::strerror(static_cast<int>(-funcs)));
            return Failed;
        }
        if ((funcs & NeededFuncs) != NeededFuncs) {
            Diagnose(path + " cannot do SMBus byte data and word data transfers");
            return Failed;
        }
        open_ = true;
        return 0;
    }

    int16_t VendorIO(uint16_t request, int32_t value, int32_t index, uint16_t direction,
                     uint16_t length, uint8_t* buffer) override {
        if (!open_) return Failed;
        if (request == ReqBusEnable) {
            if (direction != 0 || length != 0 || value != BusEnableValue || index != BusEnableIndex)
                return Failed;
            busEnabled_ = true;
            return 0;
        }
        if ((request != ReqByteTransfer && request != ReqWordTransfer) || !busEnabled_)
            return Failed;
        const bool word = request == ReqWordTransfer;
        if (direction == 1) return Read(word, value, index, length, buffer);
        if (direction == 0 && length == 0)
            return word ? WriteWord(value, index) : WriteByte(value, index);
        return Failed;
    }

private:
    // Reads keep the address in value and the register pointer in index.
    int16_t Read(bool word, int32_t value, int32_t index, uint16_t length, uint8_t* buffer) {
        const uint16_t width = word ? 2 : 1;
        if (length != width || buffer == nullptr || value < 0 || value > 0x7f || index < 0 ||
            index > 0xff)
            return Failed;
        const int address = BusAddress(value);
        const uint8_t pointer = static_cast<uint8_t>(index);
        int r = -ENXIO;
        if (!IsReserved(address)) {
            if (!Select(address)) return Failed;
            r = Transfer(word ? "read word" : "read byte", address, pointer, [&] {
                return word ? adapter_->ReadWordData(pointer) : adapter_->ReadByteData(pointer);
            });
            if (r == Failed) return Failed;
        }
        // Nobody acknowledged: the board answers such a read with 255s.
        if (r < 0) r = word ? 0xffff : 0xff;
        // The sensors send the most significant byte first; SMBus puts the first byte low.
        buffer[0] = static_cast<uint8_t>(r & 0xff);
        if (word) buffer[1] = static_cast<uint8_t>((r >> 8) & 0xff);
        return 0;
    }

    // Byte write: address in value, data * 256 + pointer in index.
    int16_t WriteByte(int32_t value, int32_t index) {
        if (value < 0 || value > 0x7f || index < 0 || index > 0xffff) return Failed;
        const uint8_t pointer = static_cast<uint8_t>(index & 0xff);
        const uint8_t data = static_cast<uint8_t>(index >> 8);
        const int address = BusAddress(value);
        if (IsReserved(address)) return 0;
        if (!Select(address)) return Failed;
        return Written("write byte", address, pointer,
                       [&] { return adapter_->WriteByteData(pointer, data); });
    }

    // Word write: pointer * 256 + address in value; the register word in index, signed on the
    // caller's side, so only its low 16 bits count.
    int16_t WriteWord(int32_t value, int32_t index) {
        if (value < 0 || value > 0xffff || (value & 0xff) > 0x7f) return Failed;
        const uint8_t pointer = static_cast<uint8_t>(value >> 8);
        const uint16_t registerWord = static_cast<uint16_t>(index & 0xffff);
        const uint16_t wire = static_cast<uint16_t>((registerWord >> 8) | (registerWord << 8));
        const int address = BusAddress(value & 0xff);
        if (IsReserved(address)) return 0;
        if (!Select(address)) return Failed;
        return Written("write word", address, pointer,
                       [&] { return adapter_->WriteWordData(pointer, wire); });
    }

    // A write nobody acknowledged is lost on the bus, as on the board; it is no failure.
    template <typename Call>
    int16_t Written(const char* what, int address, uint8_t pointer, Call call) {
        return Transfer(what, address, pointer, call) == Failed ? Failed : 0;
    }

    // Runs one SMBus transfer. Returns its value (0 or more), -ENXIO when nobody acknowledged,
    // or Failed after a one-line diagnostic. Adapters say "no acknowledge" in several ways
    // (ENXIO, EREMOTEIO; i2c-stub ENODEV; some EIO); ENODEV and EIO also come from an adapter
    // that is gone, which the functions query then tells.
    template <typename Call>
    int Transfer(const char* what, int address, uint8_t pointer, Call call) {
        int r = call();
        for (int retry = 0; retry < MaxRetries && (r == -EAGAIN || r == -ETIMEDOUT); ++retry)
            r = call();
        if (r >= 0) return r;
        switch (-r) {
            case ENXIO:
            case EREMOTEIO:
                return -ENXIO;
            case ENODEV:
            case EIO:
                if (AdapterAnswers()) return -ENXIO;
                TransferFailed(what, address, pointer, r,
                               "; " + settings_.adapterPath + " no longer answers (unplugged?)");
                return Failed;
            case EBUSY:
                // A kernel driver took the address while the program ran.
                TransferFailed(what, address, pointer, r, "; " + OwnedHint(address));
                slave_ = -1;
                return Failed;
            default:
                TransferFailed(what, address, pointer, r, "");
                return Failed;
        }
    }

    bool AdapterAnswers() { return adapter_->NodePresent() && adapter_->Funcs() >= 0; }

    int BusAddress(int programAddress) const {
        if (programAddress == ProgramRq561Address) return settings_.rq561Address;
        if (programAddress == ProgramLm75Address) return settings_.lm75Address;
        return programAddress;
    }

    // I2C_SLAVE only when the address changes. A driver-owned address is never forced.
    bool Select(int address) {
        if (slave_ == address) return true;
        slave_ = -1;
        const int r = adapter_->SetSlave(address);
        if (r == -EBUSY) {
            Diagnose(OwnedHint(address));
            return false;
        }
        if (r < 0) {
            Diagnose("cannot select address " + Hex(address) + " on " + settings_.adapterPath +
                     ": " + ErrnoText(-r));
            return false;
        }
        slave_ = address;
        return true;
    }

    // Who owns a driver-claimed address and the command that releases it; never forced.
    std::string OwnedHint(int address) {
        // The kernel names the client "BUS-00AA" in sysfs.
        const int bus = adapter_->BusNumber();
        char client[8];
        std::snprintf(client, sizeof client, "-%04x", address);
        const std::string device = (bus < 0 ? "N" : std::to_string(bus)) + client;
        const std::string driver = adapter_->DriverAt(address);
        return "address " + Hex(address) + " on " + settings_.adapterPath +
               " is owned by the kernel driver" + (driver.empty() ? "" : " " + driver) +
               "; unbind it with: echo " + device + " > /sys/bus/i2c/drivers/" +
               (driver.empty() ? "DRIVER" : driver) + "/unbind";
    }

    void TransferFailed(const char* what, int address, uint8_t pointer, int r,
                        const std::string& why) {
        Diagnose(std::string(what) + " at " + Hex(address) + " pointer " + std::to_string(pointer) +
                 " on " + settings_.adapterPath + " failed: " + ErrnoText(-r) + why);
    }

    void Diagnose(const std::string& line) {
        diag_ << "RQ561 board: " << OneLine(line) << std::endl;
    }

    const I2cDevSettings settings_;
    const std::unique_ptr<SmbusAdapter> adapter_;
    std::ostream& diag_;
    bool open_ = false;
    bool busEnabled_ = false;
    int slave_ = -1;
};

}  // namespace

std::unique_ptr<Transport> MakeI2cDevTransport(const I2cDevSettings& settings,
                                               std::unique_ptr<SmbusAdapter> adapter,
                                               std::ostream& diagnostics) {
    return std::make_unique<I2cDevTransport>(settings, std::move(adapter), diagnostics);
}

std::unique_ptr<Transport> MakeI2cDevTransport(const std::string& text, std::string& error) {
    I2cDevSettings settings;
    if (!ParseI2cDevBoardText(text, settings, error)) return nullptr;
    return MakeI2cDevTransport(settings, MakeLinuxSmbusAdapter(), std::cerr);
}

}  // namespace usbfn
