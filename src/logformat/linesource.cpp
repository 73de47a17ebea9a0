#include "logformat/linesource.h"

#include <cstring>
#include <memory>

#include "logformat/decimalscan.h"

namespace logformat {

LineFeed FeedLines(const ReadBytes& read, const TakeLines& take) {
    std::size_t capacity = std::size_t{1} << 17;
    // Zeroed, so that the padding and what lies past the bytes read are set.
    auto buffer = std::make_unique<char[]>(capacity + ScanPadding);
    std::size_t filled = 0;
    for (;;) {
        if (filled == capacity) {
            // A line longer than the buffer: make room for it, up to the longest line.
            if (capacity >= LongestLine) return LineFeed::LineTooLong;
            auto bigger = std::make_unique<char[]>(2 * capacity + ScanPadding);
            std::memcpy(bigger.get(), buffer.get(), filled);
            buffer = std::move(bigger);
            capacity *= 2;
        }
        const std::ptrdiff_t got = read(buffer.get() + filled, capacity - filled);
        if (got < 0) return LineFeed::ReadFailed;
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
        const auto* last = static_cast<const char*>(memrchr(buffer.get(), '\n', filled));
        if (last == nullptr) continue;
        const auto whole = static_cast<std::size_t>(last - buffer.get()) + 1;
        // The bytes after the whole lines are the next line's start: none is past the buffer.
        if (!take(std::string_view(buffer.get(), whole))) return LineFeed::Stopped;
        std::memmove(buffer.get(), buffer.get() + whole, filled - whole);
        filled -= whole;
    }
    std::memset(buffer.get() + filled, 0, ScanPadding);  // the last line ends at a zero byte
    take(std::string_view(buffer.get(), filled));
    return LineFeed::End;
}

}  // namespace logformat
