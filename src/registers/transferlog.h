#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The transfer monitor's memory: the last board-library calls, oldest first, and how each is
// shown. Qt Core only.

struct TransferEntry {
    float timeOfDay = 0;  // seconds since midnight when the call returned
    bool firmwareLoad = false;
    std::string path;  // firmware load only
    uint16_t request = 0;
    int32_t value = 0;
    int32_t index = 0;
    uint16_t direction = 0;
    uint16_t length = 0;
    uint8_t bytes[2] = {0, 0};  // after a successful read
    int16_t result = 0;
};

// A byte or word transfer of a sensor register, taken apart. A read carries the answer (a byte
// read its one byte), a write the data it wrote.
struct RegisterAccess {
    bool read = false;
    bool word = false;
    int32_t address = 0;
    int32_t pointer = 0;
    uint16_t value = 0;
};

// Empty for a firmware load, the bus enable and any other request.
std::optional<RegisterAccess> AccessOf(const TransferEntry& entry);

class TransferLog {
public:
    static constexpr std::size_t Capacity = 500;

    void Add(const TransferEntry& entry);
    void Clear();
    std::size_t Size() const { return size_; }
    const TransferEntry& At(std::size_t i) const;  // 0 is the oldest kept
    uint64_t Total() const { return total_; }      // every call since the start, for paging

private:
    std::vector<TransferEntry> ring_ = std::vector<TransferEntry>(Capacity);
    std::size_t head_ = 0;  // where the next entry goes
    std::size_t size_ = 0;
    uint64_t total_ = 0;
};

// "05:01:02.345"
QString TimeText(float timeOfDay);
// The call as the trace writes it: "VendorIORequest 223 72 0 1 2 -> 0 19 10".
QString RequestText(const TransferEntry& entry);
// What it meant: "read word Temperature @0x48 -> 0x1910 = 25.0625 °C",
// "write byte Configuration @0x48 <- 0x02", "bus enable -> failed (-15)".
QString MeaningText(const TransferEntry& entry);
// One monitor line: time, request and meaning.
QString MonitorLine(const TransferEntry& entry);
