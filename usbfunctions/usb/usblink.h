#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace usbfn {

// One device on the USB, as a look at the bus found it.
struct UsbDeviceInfo {
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    uint8_t bus = 0;
    uint8_t address = 0;         // changes whenever the device enumerates again
    std::vector<uint8_t> ports;  // port numbers from the root hub down
    std::string serial;          // "" when the device has none or it was not read

    // The kernel's name for the place: bus, then the ports ("1-2.3"); stays when the device
    // re-enumerates in the same socket.
    std::string Location() const;
};

// Errors, negative, with the values of libusb's libusb_error.
enum UsbError : int {
    UsbErrIo = -1,
    UsbErrInvalidParam = -2,
    UsbErrAccess = -3,
    UsbErrNoDevice = -4,
    UsbErrNotFound = -5,
    UsbErrBusy = -6,
    UsbErrTimeout = -7,
    UsbErrOverflow = -8,
    UsbErrPipe = -9,
    UsbErrInterrupted = -10,
    UsbErrNoMem = -11,
    UsbErrNotSupported = -12,
    UsbErrOther = -99,
};

// "LIBUSB_ERROR_PIPE (the device stalled the request)": the symbol a user can search for, and
// what it means here.
std::string UsbErrorText(int error);

// The calls the USB transport makes, behind one seam so that tests can stand in a fake bus
// and clock. Every call returns 0 or more on success and a UsbError otherwise.
class UsbLink {
public:
    virtual ~UsbLink() = default;
    // The devices on the bus now: a fresh look at every call. Serial numbers are read only
    // with `withSerials` (that opens each device; one that cannot be opened keeps "").
    virtual int List(bool withSerials, std::vector<UsbDeviceInfo>& devices) = 0;
    // Opens the device (closing any earlier one).
    virtual int Open(const UsbDeviceInfo& device) = 0;
    virtual void Close() = 0;
    // One control transfer on the open device: the bytes moved, or a UsbError.
    virtual int Control(uint8_t requestType, uint8_t request, uint16_t value, uint16_t index,
                        uint8_t* data, uint16_t length, unsigned timeoutMs) = 0;
    // Monotonic milliseconds, and a pause.
    virtual int64_t NowMs() = 0;
    virtual void SleepMs(unsigned ms) = 0;
};

// The real bus through libusb-1.0. nullptr and `error` set when libusb cannot start.
std::unique_ptr<UsbLink> MakeLibusbLink(std::string& error);

}  // namespace usbfn
