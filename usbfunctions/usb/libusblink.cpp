/*
 * Implements UsbLink on libusb. List uses a fresh context and tears it down before returning. Open
 * also starts a fresh context but keeps it, with the device handle, until Close, which the
 * destructor and every Open call first. Control transfers go straight to libusb and return its
 * result. The static_assert pins the UsbError values to libusb's codes, so a libusb return value
 * reads directly as a UsbError.
 */
#include <libusb.h>

#include <chrono>
#include <thread>

#include "usbfunctions/usb/usblink.h"

namespace usbfn {
namespace {

constexpr bool SameCode(UsbError ours, libusb_error theirs) {
    return static_cast<int>(ours) == static_cast<int>(theirs);
}
static_assert(SameCode(UsbErrIo, LIBUSB_ERROR_IO) && SameCode(UsbErrAccess, LIBUSB_ERROR_ACCESS) &&
              SameCode(UsbErrNoDevice, LIBUSB_ERROR_NO_DEVICE) &&
              SameCode(UsbErrTimeout, LIBUSB_ERROR_TIMEOUT) &&
              SameCode(UsbErrPipe, LIBUSB_ERROR_PIPE) &&
              SameCode(UsbErrOverflow, LIBUSB_ERROR_OVERFLOW) &&
              SameCode(UsbErrNotSupported, LIBUSB_ERROR_NOT_SUPPORTED) &&
              SameCode(UsbErrOther, LIBUSB_ERROR_OTHER));

// If the descriptor cannot be read, vendor and product keep their defaults, while bus and address
// are still filled. Port numbers fill at most 8 entries; an error result leaves ports empty.
UsbDeviceInfo Describe(libusb_device* device) {
    UsbDeviceInfo info;
    libusb_device_descriptor descriptor{};
    if (libusb_get_device_descriptor(device, &descriptor) == 0) {
        info.vendorId = descriptor.idVendor;
        info.productId = descriptor.idProduct;
    }
    info.bus = libusb_get_bus_number(device);
    info.address = libusb_get_device_address(device);
    uint8_t ports[8];
    const int n = libusb_get_port_numbers(device, ports, sizeof ports);
    if (n > 0) info.ports.assign(ports, ports + n);
    return info;
}

// The device has to be opened to read the string. A device with no serial index, or one that
// cannot be opened, yields an empty string rather than an error. At most 128 bytes are read.
std::string SerialOf(libusb_device* device) {
    libusb_device_descriptor descriptor{};
    if (libusb_get_device_descriptor(device, &descriptor) != 0 || descriptor.iSerialNumber == 0)
        return {};
    libusb_device_handle* handle = nullptr;
    if (libusb_open(device, &handle) != 0) return {};
    unsigned char text[128];
    const int n =
        libusb_get_string_descriptor_ascii(handle, descriptor.iSerialNumber, text, sizeof text);
    libusb_close(handle);
    return n > 0 ? std::string(reinterpret_cast<char*>(text), static_cast<size_t>(n)) : "";
}

// A context of its own for every look at the bus: a context's device list follows the bus
// only through udev's events, and without a udev daemon (a minimal system, a test guest) a
// board that re-enumerated would never show up in it.
class LibusbLink final : public UsbLink {
public:
    ~LibusbLink() override { Close(); }

    // devices is cleared first, so on failure the caller gets an empty list with libusb's negative
    // code. With serials, every device on the bus is opened in turn.
    int List(bool withSerials, std::vector<UsbDeviceInfo>& devices) override {
        devices.clear();
        libusb_context* context = nullptr;
        if (const int r = libusb_init(&context); r != 0) return r;
        libusb_device** list = nullptr;
        const ssize_t count = libusb_get_device_list(context, &list);
        if (count < 0) {
            libusb_exit(context);
            return static_cast<int>(count);
        }
        for (ssize_t i = 0; i < count; ++i) {
            devices.push_back(Describe(list[i]));
            if (withSerials) devices.back().serial = SerialOf(list[i]);
        }
        // Passing 1 drops the list's references; everything needed was copied out before.
        libusb_free_device_list(list, 1);
        libusb_exit(context);
        return 0;
    }

    // Matches by bus and address only, so a board that re-enumerated under a new address is not
    // found. Any failure closes the new context, leaving the link closed.
    int Open(const UsbDeviceInfo& wanted) override {
        Close();
        if (const int r = libusb_init(&context_); r != 0) {
            context_ = nullptr;
            return r;
        }
        libusb_device** list = nullptr;
        const ssize_t count = libusb_get_device_list(context_, &list);
        // Starts as the list error, or UsbErrNoDevice for the case where no device matches.
        int result = count < 0 ? static_cast<int>(count) : UsbErrNoDevice;
        for (ssize_t i = 0; i < count; ++i) {
            if (libusb_get_bus_number(list[i]) == wanted.bus &&
                libusb_get_device_address(list[i]) == wanted.address) {
                result = libusb_open(list[i], &handle_);
                break;
            }
        }
        // Freed with unreference even after a successful open, since libusb_open holds its own
        // reference to the device.
        if (count >= 0) libusb_free_device_list(list, 1);
        if (result != 0) Close();
        return result;
    }

    void Close() override {
        if (handle_ != nullptr) libusb_close(handle_);
        handle_ = nullptr;
        if (context_ != nullptr) libusb_exit(context_);
        context_ = nullptr;
    }

    // Without an open handle it returns UsbErrNoDevice and makes no transfer. Otherwise it returns
    // libusb's byte count or negative error.
    int Control(uint8_t requestType, uint8_t request, uint16_t value, uint16_t index, uint8_t* data,
                uint16_t length, unsigned timeoutMs) override {
        if (handle_ == nullptr) return UsbErrNoDevice;
        return libusb_control_transfer(handle_, requestType, request, value, index, data, length,
                                       timeoutMs);
    }

    // steady_clock is monotonic, so differences of these values are never negative.
    int64_t NowMs() override {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    void SleepMs(unsigned ms) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }

private:
    libusb_context* context_ = nullptr;
    libusb_device_handle* handle_ = nullptr;
};

}  // namespace

// The trial context is released at once; the link starts closed and makes its own context on each
// List or Open.
std::unique_ptr<UsbLink> MakeLibusbLink(std::string& error) {
    // One trial start, so that a system without USB support says so at the first load.
    libusb_context* context = nullptr;
    if (const int r = libusb_init(&context); r != 0) {
        error = "cannot start libusb: " + UsbErrorText(r);
        return nullptr;
    }
    libusb_exit(context);
    return std::make_unique<LibusbLink>();
}

}  // namespace usbfn
