/*
 * Drives an evaluation board over USB behind the Transport interface. LoadFirmware finds a
 * matching board, downloads a hex image into its RAM through the loader request, then waits for
 * the board to come back with the firmware's ids and opens it. VendorIO then sends vendor control
 * requests to that open device. All bus access goes through the owned UsbLink, so the same code
 * runs on libusb or on a fake bus and clock. The board keeps the open device's location for
 * messages and a ready flag that only a complete load sets. Each failure writes one diagnostic
 * line and returns one of the header's negative codes.
 */
#include "usbfunctions/usb/usbboard.h"

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <tuple>
#include <vector>

#include "usbfunctions/diagnostic.h"
#include "usbfunctions/firmwareimage.h"

namespace usbfn {
namespace {

constexpr uint8_t VendorOut = 0x40;  // type vendor, recipient device, host to device
constexpr uint8_t VendorIn = 0xC0;   // the same, device to host
// Pause between bus listings while waiting for the reloaded board, so a 5000 ms returnWaitMs
// allows at most about a hundred looks.
constexpr unsigned ReturnPollMs = 50;

// Formats a vendor/product pair as lsusb shows it: 0x1209 and 0x0001 give "1209:0001".
std::string Ids(uint16_t vendor, uint16_t product) {
    char text[16];
    std::snprintf(text, sizeof text, "%04x:%04x", vendor, product);
    return text;
}

std::string Hex4(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04x", value);
    return text;
}

std::string Bytes(std::size_t n) { return std::to_string(n) + (n == 1 ? " byte" : " bytes"); }

// Milliseconds as seconds with one decimal for messages: 2500 gives "2.5".
std::string Seconds(unsigned ms) {
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", ms / 1000.0);
    return text;
}

class UsbBoard final : public Transport {
public:
    UsbBoard(UsbBoardSettings settings, std::unique_ptr<UsbLink> link, std::ostream& diagnostics)
        : settings_(std::move(settings)), link_(std::move(link)), diag_(diagnostics) {}

    // Closing on destruction releases whatever device a load left open.
    ~UsbBoard() override { link_->Close(); }

    // The file is checked before the bus is touched, then the steps run in a fixed order: find,
    // open, download, close, await. On any failure ready_ stays false, so later VendorIO calls
    // refuse until a load succeeds.
    int16_t LoadFirmware(const char* path) override {
        // Whatever ran before is gone once the board takes a new image.
        link_->Close();
        ready_ = false;

        HexImage hex;
        std::string error;
        if (ReadFirmwareHex(path, hex, error) != FirmwareFileStatus::Ok) {
            Diagnose("firmware '" + std::string(path) + "': " + error);
            return UsbBadFile;
        }
        for (const HexImage::Chunk& chunk : hex.chunks) {
            // The end is exclusive, so a chunk ending exactly at the limit passes. With a limit of
            // 0x4000, a 32-byte chunk at 0x3ff0 ends at 0x4010 and is refused before anything is
            // sent.
            if (chunk.address + chunk.bytes.size() > fw::CodeMemorySize) {
                Diagnose("firmware '" + std::string(path) + "': data at " + Hex4(chunk.address) +
                         " lies beyond the board's 16 KiB of code memory");
                return UsbBadFile;
            }
        }

        UsbDeviceInfo board;
        if (const int16_t r = FindBoard(board); r != 0) return r;
        if (const int16_t r = OpenBoard(board); r != 0) return r;
        const int16_t loaded = Download(hex);
        // The loader's device goes away when the CPU restarts, so the handle is closed whether or
        // not the download worked; AwaitFirmware opens the new device.
        link_->Close();
        if (loaded != 0) return loaded;
        return AwaitFirmware(board);
    }

    int16_t VendorIO(uint16_t request, int32_t value, int32_t index, uint16_t direction,
                     uint16_t length, uint8_t* buffer) override {
        if (!ready_) {
            Diagnose("no firmware has been loaded into the evaluation board");
            return UsbNoFirmware;
        }
        // Any direction other than 1 counts as a write.
        const bool in = direction == 1;
        // Put into words only when a request failed: requests run on every refresh.
        const auto what = [&] {
            return "request " + std::to_string(request) + " (value " + std::to_string(value) +
                   ", index " + std::to_string(index) + (in ? ", read " : ", write ") +
                   Bytes(length) + ") to the evaluation board at USB " + location_;
        };
        // Only the request code is range-checked; value and index are passed on as their low 16
        // bits.
        if (request > 0xff) {
            Diagnose(what() + " failed: a USB request code has 8 bits");
            return UsbRequestFailed;
        }
        if (length > 0 && buffer == nullptr) {
            Diagnose(what() + " failed: no buffer");
            return UsbRequestFailed;
        }
        // The caller's buffer changes only when the whole answer came.
        std::vector<uint8_t> data(length);
        // For a write the caller's bytes go into the scratch buffer; for a read the scratch starts
        // zero-filled.
        if (!in && length > 0) std::copy(buffer, buffer + length, data.begin());
        const int r = link_->Control(in ? VendorIn : VendorOut, static_cast<uint8_t>(request),
                                     static_cast<uint16_t>(value), static_cast<uint16_t>(index),
                                     data.data(), length, settings_.requestTimeoutMs);
        if (r < 0) {
            Diagnose(what() + " failed: " + UsbErrorText(r));
            return UsbRequestFailed;
        }
        // A short transfer is a failure: asking to read 8 bytes and getting 6 leaves the caller's
        // buffer untouched.
        if (r != length) {
            Diagnose(what() + " failed: " + std::to_string(r) + " of " + Bytes(length) + " moved");
            return UsbRequestFailed;
        }
        if (in && length > 0) std::copy(data.begin(), data.end(), buffer);
        return 0;
    }

private:
    // A board still on the loader's ids and one already running the firmware both count. An empty
    // location or serial filter matches any device.
    bool Wanted(const UsbDeviceInfo& d) const {
        const bool firmware =
            d.vendorId == settings_.firmwareVendorId && d.productId == settings_.firmwareProductId;
        const bool loader = d.vendorId == LoaderVendorId && d.productId == LoaderProductId;
        return (firmware || loader) &&
               (settings_.location.empty() || d.Location() == settings_.location) &&
               (settings_.serial.empty() || d.serial == settings_.serial);
    }

    // The first board in the order of bus and ports, so that the same one wins every time.
    int16_t FindBoard(UsbDeviceInfo& board) {
        std::vector<UsbDeviceInfo> devices;
        // Serial numbers are read only when a serial filter is set, since reading them opens every
        // device.
        if (const int r = link_->List(!settings_.serial.empty(), devices); r < 0) {
            Diagnose("cannot list the USB devices: " + UsbErrorText(r));
            return UsbNoBoard;
        }
        std::vector<UsbDeviceInfo> found;
        for (const UsbDeviceInfo& d : devices) {
            if (Wanted(d)) found.push_back(d);
        }
        if (found.empty()) {
            Diagnose("no evaluation board found on the USB (looked for " +
                     Ids(LoaderVendorId, LoaderProductId) + ", the board without firmware, and " +
                     Ids(settings_.firmwareVendorId, settings_.firmwareProductId) +
                     ", the board's firmware" +
                     (settings_.location.empty() ? "" : ", at port " + settings_.location) +
                     (settings_.serial.empty() ? "" : ", with serial " + settings_.serial) + ")");
            return UsbNoBoard;
        }
        // ports compare lexicographically, so on bus 1 a board at 1-2 wins over 1-2.3, and 1-2.3
        // wins over 1-3.
        board = *std::min_element(found.begin(), found.end(), [](const auto& a, const auto& b) {
            return std::tie(a.bus, a.ports) < std::tie(b.bus, b.ports);
        });
        return 0;
    }

    int16_t OpenBoard(const UsbDeviceInfo& board) {
        // Set before opening, so later messages name this board even when the open fails.
        location_ = board.Location();
        const int r = link_->Open(board);
        if (r == 0) return 0;
        const std::string which = "the evaluation board at USB " + location_ + " (" +
                                  Ids(board.vendorId, board.productId) + ")";
        // Access denial gets its own code and a hint, distinct from other open failures.
        if (r == UsbErrAccess) {
            Diagnose("no permission to open " + which +
                     "; install the udev rule 60-rq561-board.rules (it comes with the package) "
                     "and plug the board in again");
            return UsbNoPermission;
        }
        Diagnose("cannot open " + which + ": " + UsbErrorText(r));
        return UsbCannotOpen;
    }

    // Writes one block through the loader: true when every byte went.
    bool Poke(uint16_t address, const uint8_t* bytes, std::size_t count, bool lastWord) {
        // Copied because Control takes a non-const pointer.
        std::vector<uint8_t> data(bytes, bytes + count);
        const int r = link_->Control(VendorOut, LoaderRequest, address, 0, data.data(),
                                     static_cast<uint16_t>(count), settings_.requestTimeoutMs);
        if (r == static_cast<int>(count)) return true;
        // The board may leave the bus as soon as its CPU runs: the wait below tells.
        if (lastWord && (r == UsbErrNoDevice || r == UsbErrIo)) return true;
        Diagnose("firmware download to the evaluation board at USB " + location_ +
                 " failed: writing " + Bytes(count) + " at " + Hex4(address) + ": " +
                 (r < 0 ? UsbErrorText(r) : std::to_string(r) + " bytes moved"));
        return false;
    }

    // The CPU held in reset, the image in address order in blocks the loader takes, the CPU
    // released.
    int16_t Download(const HexImage& hex) {
        // Writing 1 to the CPU control register holds the CPU in reset and 0 releases it; only the
        // release is sent with lastWord, since only then may the board drop off the bus.
        const uint8_t hold = 1;
        const uint8_t run = 0;
        if (!Poke(CpuControlAddress, &hold, 1, false)) return UsbDownloadFailed;
        for (const HexImage::Chunk& chunk : hex.chunks) {
            // Example: a 150-byte chunk at 0x0100 goes as 64 bytes at 0x0100, 64 at 0x0140 and 22
            // at 0x0180.
            for (std::size_t at = 0; at < chunk.bytes.size(); at += LoaderBlockSize) {
                const std::size_t n = std::min(LoaderBlockSize, chunk.bytes.size() - at);
                if (!Poke(static_cast<uint16_t>(chunk.address + at), chunk.bytes.data() + at, n,
                          false))
                    return UsbDownloadFailed;
            }
        }
        return Poke(CpuControlAddress, &run, 1, true) ? 0 : UsbDownloadFailed;
    }

    // The same socket, the firmware's ids and a new address: the board that was loaded, and
    // not one that was plugged in meanwhile or the old device not yet gone.
    int16_t AwaitFirmware(const UsbDeviceInfo& loaded) {
        // Polls by listing the bus until a match or until returnWaitMs has passed on the link's
        // clock. One listing always happens, even with a zero wait.
        const int64_t start = link_->NowMs();
        int lastError = 0;
        for (;;) {
            std::vector<UsbDeviceInfo> devices;
            // Only the last listing's error is kept for the message, so an earlier failure that a
            // later listing clears is not reported.
            lastError = link_->List(false, devices);
            for (const UsbDeviceInfo& d : devices) {
                // Example: loaded at 1-2.3 with address 7. A device at 1-2.3 with address 8 and
                // the firmware's ids matches, while address 7 is taken as the old device not yet
                // gone.
                if (d.bus == loaded.bus && d.ports == loaded.ports && d.address != loaded.address &&
                    d.vendorId == settings_.firmwareVendorId &&
                    d.productId == settings_.firmwareProductId) {
                    // An open failure here is returned as is and leaves ready_ false.
                    if (const int16_t r = OpenBoard(d); r != 0) return r;
                    ready_ = true;
                    return 0;
                }
            }
            if (link_->NowMs() - start >= settings_.returnWaitMs) break;
            link_->SleepMs(ReturnPollMs);
        }
        Diagnose(
            "the evaluation board at USB " + loaded.Location() +
            " did not come back with its firmware's ids " +
            Ids(settings_.firmwareVendorId, settings_.firmwareProductId) + " within " +
            Seconds(settings_.returnWaitMs) + " s of the download" +
            (lastError < 0 ? " (listing the USB devices: " + UsbErrorText(lastError) + ")" : ""));
        return UsbDidNotReturn;
    }

    void Diagnose(const std::string& line) {
        // Each message goes out as one prefixed line, passed through OneLine first.
        diag_ << "RQ561 board: " << OneLine(line) << std::endl;
    }

    const UsbBoardSettings settings_;
    const std::unique_ptr<UsbLink> link_;
    std::ostream& diag_;
    std::string location_;
    bool ready_ = false;
};

}  // namespace

// Example: bus 1 with ports {2, 3} gives "1-2.3"; a device with no ports gives just "1".
std::string UsbDeviceInfo::Location() const {
    std::string text = std::to_string(bus);
    for (std::size_t i = 0; i < ports.size(); ++i) {
        text += i == 0 ? '-' : '.';
        text += std::to_string(ports[i]);
    }
    return text;
}

// Unlisted values, UsbErrOther among them, fall to the default: -99 gives "LIBUSB_ERROR_OTHER
// (error -99)".
std::string UsbErrorText(int error) {
    switch (error) {
        case UsbErrIo:
            return "LIBUSB_ERROR_IO (input/output error)";
        case UsbErrInvalidParam:
            return "LIBUSB_ERROR_INVALID_PARAM (invalid parameter)";
        case UsbErrAccess:
            return "LIBUSB_ERROR_ACCESS (permission denied)";
        case UsbErrNoDevice:
            return "LIBUSB_ERROR_NO_DEVICE (the board is gone: unplugged?)";
        case UsbErrNotFound:
            return "LIBUSB_ERROR_NOT_FOUND (not found)";
        case UsbErrBusy:
            return "LIBUSB_ERROR_BUSY (busy)";
        case UsbErrTimeout:
            return "LIBUSB_ERROR_TIMEOUT (no answer in time)";
        case UsbErrOverflow:
            return "LIBUSB_ERROR_OVERFLOW (the board sent more than asked for)";
        case UsbErrPipe:
            return "LIBUSB_ERROR_PIPE (the board refused the request: stall)";
        case UsbErrInterrupted:
            return "LIBUSB_ERROR_INTERRUPTED (interrupted)";
        case UsbErrNoMem:
            return "LIBUSB_ERROR_NO_MEM (out of memory)";
        case UsbErrNotSupported:
            return "LIBUSB_ERROR_NOT_SUPPORTED (not supported on this system)";
        default:
            return "LIBUSB_ERROR_OTHER (error " + std::to_string(error) + ")";
    }
}

std::unique_ptr<Transport> MakeUsbTransport(const UsbBoardSettings& settings,
                                            std::unique_ptr<UsbLink> link,
                                            std::ostream& diagnostics) {
    // The settings are copied and the link is moved into the board. diagnostics is held by
    // reference and must outlive the returned transport.
    return std::make_unique<UsbBoard>(settings, std::move(link), diagnostics);
}

}  // namespace usbfn
