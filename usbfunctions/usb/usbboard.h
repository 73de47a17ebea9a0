#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

#include "usbfunctions/transport.h"
#include "usbfunctions/usb/usblink.h"

namespace usbfn {

// The board's USB ids. Without firmware its FX2LP-class chip enumerates with the chip's own
// ids and takes RAM downloads; the firmware enumerates again with ids of its own.
constexpr uint16_t LoaderVendorId = 0x04b4;
constexpr uint16_t LoaderProductId = 0x8613;
constexpr uint16_t FirmwareVendorId = 0x1209;
constexpr uint16_t FirmwareProductId = 0x0001;

// The RAM loader: vendor request 0xA0 writes the data stage at the address in wValue; the CPU
// control register holds the CPU in reset while it is 1.
constexpr uint8_t LoaderRequest = 0xA0;
constexpr uint16_t CpuControlAddress = 0xE600;
constexpr std::size_t LoaderBlockSize = 64;

// Failures of the USB transport, each after a one-line diagnostic.
constexpr int16_t UsbNoBoard = -20;         // no board with the ids looked for
constexpr int16_t UsbNoPermission = -21;    // found, but this user may not open it
constexpr int16_t UsbCannotOpen = -22;      // found, but opening failed otherwise
constexpr int16_t UsbBadFile = -23;         // the firmware file is missing or not usable
constexpr int16_t UsbDownloadFailed = -24;  // a loader request failed
constexpr int16_t UsbDidNotReturn = -25;    // the board did not come back with the firmware
constexpr int16_t UsbRequestFailed = -26;   // a vendor request failed
constexpr int16_t UsbNoFirmware = -27;      // a vendor request before a successful load

// Which board RQ561_BOARD=usb... means.
struct UsbBoardSettings {
    uint16_t firmwareVendorId = FirmwareVendorId;
    uint16_t firmwareProductId = FirmwareProductId;
    std::string location;          // "" any; else bus and ports as the kernel names them, "1-2.3"
    std::string serial;            // "" any; else the board's serial number
    unsigned returnWaitMs = 5000;  // how long the board may take to come back after a load
    unsigned requestTimeoutMs = 1000;
};

// Parses the text after "usb" in RQ561_BOARD: "" or ":VID:PID" (hex, as lsusb shows them),
// then any of ",port=BUS-PORT[.PORT...]" and ",serial=TEXT". False and a one-line `error`
// when the text is malformed.
bool ParseUsbBoardText(const std::string& text, UsbBoardSettings& settings, std::string& error);

// The transport over any UsbLink; one-line diagnostics go to `diagnostics`.
std::unique_ptr<Transport> MakeUsbTransport(const UsbBoardSettings& settings,
                                            std::unique_ptr<UsbLink> link,
                                            std::ostream& diagnostics);

}  // namespace usbfn
