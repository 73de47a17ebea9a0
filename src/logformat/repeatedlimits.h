#pragma once

#include <array>
#include <cstddef>
#include <cstring>

#include "logformat/datacsv.h"

namespace logformat {

// The limits seldom change: a line whose rest (from the limits to the line end, line end
// included) is the last one's, byte for byte, has its limits, read without parsing them again.
class RepeatedLimits {
public:
    // The line's end past the rest at p when it repeats the remembered one (row then has its
    // limits), else nullptr.
    [[gnu::always_inline]] const char* Reuse(const char* p, const char* end, LogRow& row) const {
        if (size_ == 0 || end - p < static_cast<std::ptrdiff_t>(size_) ||
            std::memcmp(p, bytes_.data(), size_) != 0) {
            return nullptr;
        }
        row.thyst = thyst_;
        row.tos = tos_;
        return p + size_;
    }
    // Remembers the rest [rest, lineEnd) and the limits it gave; a rest too long is not kept.
    void Remember(const char* rest, const char* lineEnd, const LogRow& row) {
        const auto size = static_cast<std::size_t>(lineEnd - rest);
        size_ = size <= bytes_.size() ? size : 0;
        std::memcpy(bytes_.data(), rest, size_);
        thyst_ = row.thyst;
        tos_ = row.tos;
    }

private:
    std::array<char, 32> bytes_{};
    std::size_t size_ = 0;
    float thyst_ = 0;
    float tos_ = 0;
};

}  // namespace logformat
