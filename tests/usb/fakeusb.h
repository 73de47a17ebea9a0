#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "usbfunctions/usb/usbboard.h"
#include "usbfunctions/usb/usblink.h"

namespace usbtest {

// One control transfer as the fake bus saw it.
struct Sent {
    uint8_t requestType = 0;
    uint8_t request = 0;
    uint16_t value = 0;
    uint16_t index = 0;
    uint16_t length = 0;
    std::vector<uint8_t> data;  // OUT: the data stage
    unsigned timeoutMs = 0;
    bool operator==(const Sent&) const = default;
};

// A bus of boards that behaves like the FX2-class loader: after the CPU release the loaded
// board drops off and, `returnAfterMs` later, comes back at the same place with a new address
// and the ids in `returnIds` (never, when they are empty).
class FakeUsb final : public usbfn::UsbLink {
public:
    struct State {
        std::vector<usbfn::UsbDeviceInfo> devices;
        std::vector<Sent> sent;
        std::vector<usbfn::UsbDeviceInfo> opened;  // every Open, in order
        int64_t now = 0;
        int openError = 0;
        // Control transfers: index (0-based, counted over all) -> what the board does instead
        // of moving every byte: a UsbError or a short count.
        std::optional<std::pair<std::size_t, int>> fault;
        std::optional<std::pair<uint16_t, uint16_t>> returnIds =
            std::make_pair(usbfn::FirmwareVendorId, usbfn::FirmwareProductId);
        int64_t returnAfterMs = 300;
        int64_t goneAfterMs = 0;  // how long the old device stays listed after the release
        // What an IN transfer delivers.
        std::vector<uint8_t> answer = {0x19, 0x10};
        // Runs at the release, for a test that plugs in more boards then.
        std::function<void(State&)> onRelease;
        // The release: which board, and when.
        std::optional<usbfn::UsbDeviceInfo> released;
        int64_t releasedAt = 0;
        uint8_t nextAddress = 20;
    };

    explicit FakeUsb(State& state) : s_(state) {}

    int List(bool withSerials, std::vector<usbfn::UsbDeviceInfo>& devices) override {
        Settle();
        devices = s_.devices;
        if (!withSerials) {
            for (auto& d : devices) d.serial.clear();
        }
        return 0;
    }

    int Open(const usbfn::UsbDeviceInfo& device) override {
        s_.opened.push_back(device);
        open_ = s_.openError == 0;
        return s_.openError;
    }

    void Close() override { open_ = false; }

    int Control(uint8_t requestType, uint8_t request, uint16_t value, uint16_t index, uint8_t* data,
                uint16_t length, unsigned timeoutMs) override {
        if (!open_) return usbfn::UsbErrNoDevice;
        Sent sent{requestType, request, value, index, length, {}, timeoutMs};
        if (!(requestType & 0x80)) sent.data.assign(data, data + length);
        const std::size_t number = s_.sent.size();
        s_.sent.push_back(sent);
        // A released CPU starts even when the acknowledgement is lost.
        if (requestType == 0x40 && request == usbfn::LoaderRequest &&
            value == usbfn::CpuControlAddress && length == 1 && data[0] == 0) {
            s_.released = s_.opened.back();
            s_.releasedAt = s_.now;
            if (s_.onRelease) s_.onRelease(s_);
        }
        if (s_.fault && s_.fault->first == number) return s_.fault->second;
        if (requestType & 0x80) {
            for (uint16_t i = 0; i < length; ++i) data[i] = s_.answer[i % s_.answer.size()];
        }
        return length;
    }

    int64_t NowMs() override { return s_.now; }
    void SleepMs(unsigned ms) override { s_.now += ms; }

private:
    // The released board leaves the bus and comes back as its time comes.
    void Settle() {
        if (!s_.released) return;
        const usbfn::UsbDeviceInfo old = *s_.released;
        auto same = [&](const usbfn::UsbDeviceInfo& d) {
            return d.bus == old.bus && d.address == old.address;
        };
        if (s_.now - s_.releasedAt >= s_.goneAfterMs) std::erase_if(s_.devices, same);
        if (s_.returnIds && s_.now - s_.releasedAt >= s_.returnAfterMs) {
            usbfn::UsbDeviceInfo back = old;
            back.vendorId = s_.returnIds->first;
            back.productId = s_.returnIds->second;
            back.address = s_.nextAddress++;
            s_.devices.push_back(back);
            s_.released.reset();
        }
    }

    State& s_;
    bool open_ = false;
};

inline usbfn::UsbDeviceInfo Device(uint16_t vendor, uint16_t product, uint8_t bus,
                                   std::vector<uint8_t> ports, uint8_t address,
                                   std::string serial = "") {
    usbfn::UsbDeviceInfo d;
    d.vendorId = vendor;
    d.productId = product;
    d.bus = bus;
    d.ports = std::move(ports);
    d.address = address;
    d.serial = std::move(serial);
    return d;
}

inline usbfn::UsbDeviceInfo Loader(uint8_t bus, std::vector<uint8_t> ports, uint8_t address,
                                   std::string serial = "") {
    return Device(usbfn::LoaderVendorId, usbfn::LoaderProductId, bus, std::move(ports), address,
                  std::move(serial));
}

}  // namespace usbtest
