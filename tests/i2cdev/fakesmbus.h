#pragma once

#include <linux/i2c.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "usbfunctions/i2cdev/smbusadapter.h"

namespace i2cdevtest {

enum class Kind { ReadByte, ReadWord, WriteByte, WriteWord };

// One SMBus transfer as it went to the bus. data: the byte or SMBus word written, -1 for reads.
struct SmbusCall {
    Kind kind;
    int address;
    int command;
    int data;
    bool operator==(const SmbusCall& o) const {
        return std::tie(kind, address, command, data) ==
               std::tie(o.kind, o.address, o.command, o.data);
    }
};

// Everything a test sets up or inspects; shared with the fake the transport owns.
struct FakeBus {
    int openError = 0;
    int64_t funcs = I2C_FUNC_I2C | I2C_FUNC_SMBUS_BYTE_DATA | I2C_FUNC_SMBUS_WORD_DATA;
    // Devices like the kernel's i2c-stub: one SMBus word per command; a byte transfer
    // reaches the word's low byte (the first byte on the wire).
    std::map<int, std::array<uint16_t, 256>> devices;
    int absentError = ENODEV;
    std::map<int, int> slaveErrors;
    int transferError = 0;
    // Errors for the next transfers, one each, before transferError applies again.
    std::deque<int> nextErrors;
    bool nodeGone = false;
    std::map<int, std::string> drivers;
    int busNumber = 1;

    std::vector<std::string> opened;
    int setSlaveCalls = 0;
    std::vector<SmbusCall> calls;
};

class FakeSmbus final : public usbfn::SmbusAdapter {
public:
    explicit FakeSmbus(std::shared_ptr<FakeBus> bus) : bus_(std::move(bus)) {}

    int Open(const std::string& path) override {
        bus_->opened.push_back(path);
        return -bus_->openError;
    }
    int64_t Funcs() override { return bus_->funcs; }
    bool NodePresent() override { return !bus_->nodeGone; }
    int SetSlave(int address) override {
        ++bus_->setSlaveCalls;
        if (auto e = bus_->slaveErrors.find(address); e != bus_->slaveErrors.end())
            return -e->second;
        slave_ = address;
        return 0;
    }
    int ReadByteData(uint8_t command) override {
        uint16_t* word = Transfer(Kind::ReadByte, command, -1);
        return word ? (*word & 0xff) : Error();
    }
    int ReadWordData(uint8_t command) override {
        uint16_t* word = Transfer(Kind::ReadWord, command, -1);
        return word ? *word : Error();
    }
    int WriteByteData(uint8_t command, uint8_t value) override {
        uint16_t* word = Transfer(Kind::WriteByte, command, value);
        if (!word) return Error();
        *word = static_cast<uint16_t>((*word & 0xff00) | value);
        return 0;
    }
    int WriteWordData(uint8_t command, uint16_t value) override {
        uint16_t* word = Transfer(Kind::WriteWord, command, value);
        if (!word) return Error();
        *word = value;
        return 0;
    }
    std::string DriverAt(int address) override {
        auto d = bus_->drivers.find(address);
        return d == bus_->drivers.end() ? std::string() : d->second;
    }
    int BusNumber() override { return bus_->busNumber; }

private:
    // Records the transfer; the register it reaches, or nullptr when it fails.
    uint16_t* Transfer(Kind kind, uint8_t command, int data) {
        bus_->calls.push_back({kind, slave_, command, data});
        error_ = bus_->transferError;
        if (!bus_->nextErrors.empty()) {
            error_ = bus_->nextErrors.front();
            bus_->nextErrors.pop_front();
        }
        if (error_ != 0) return nullptr;
        auto device = bus_->devices.find(slave_);
        if (device == bus_->devices.end()) {
            error_ = bus_->absentError;
            return nullptr;
        }
        return &device->second[command];
    }
    int Error() const { return -error_; }

    std::shared_ptr<FakeBus> bus_;
    int slave_ = -1;
    int error_ = 0;
};

}  // namespace i2cdevtest
