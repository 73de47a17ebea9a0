#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

// Whole lines of a file for the log reader, through one buffer of a fixed size, so that a day's
// log is never all in memory and what is parsed is still in the cache.
namespace logformat {

// A read(2)-like call: bytes read into `to` (at most `room`), 0 at the end, -1 on an error.
using ReadBytes = std::function<std::ptrdiff_t(char* to, std::size_t room)>;

// Takes the next piece of whole lines; the last piece is what is left, its last line maybe
// without a line end (it then ends at a zero byte). ScanPadding bytes after each piece are
// readable. False stops the feed.
using TakeLines = std::function<bool(std::string_view lines)>;

enum class LineFeed { End, Stopped, ReadFailed, LineTooLong };

// No log line comes near this: a large file without line ends is not read whole into memory.
constexpr std::size_t LongestLine = std::size_t{16} << 20;

LineFeed FeedLines(const ReadBytes& read, const TakeLines& take);

}  // namespace logformat
