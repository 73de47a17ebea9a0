/*
 * Reads and checks the board's firmware. ReadFirmwareFile hands the path to ReadFirmwareHex, which
 * opens, size-checks and reads the file and parses it as Intel HEX. The result is flattened into
 * code-memory bytes and passed to CheckFirmwareImage. That check reads the header fields, verifies
 * the CRC trailer, then walks each request entry and copies its bus scripts through TakeScript,
 * which uses ScriptOpSize to step over operands. The returned status tells which stage refused the
 * file, and the output arguments are written only on success.
 */
#include "usbfunctions/firmwareimage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "usbfunctions/intelhex.h"

namespace usbfn {

namespace {

// Reads two bytes low first, so 0x34 then 0x12 give 0x1234; callers keep at + 1 inside the vector.
uint16_t Le16(const std::vector<uint8_t>& b, std::size_t at) {
    return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

// Each byte is widened before shifting, so the top byte never shifts into a signed int.
uint32_t Le32(const std::vector<uint8_t>& b, std::size_t at) {
    return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
           static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// Copies the script at `offset` (which must end inside `end`), checking each operation.
bool TakeScript(const std::vector<uint8_t>& b, std::size_t offset, std::size_t end,
                std::vector<uint8_t>& script) {
    // Offsets below the header are refused, which also keeps 0 free to mean no script.
    if (offset < fw::HeaderSize || offset >= end) return false;
    std::size_t at = offset;
    // Only operations starting within 64 bytes of the offset are read, so a script whose OpEnd
    // lies further on fails; the copy includes the OpEnd byte.
    while (at < end && at - offset < fw::MaxScriptSize) {
        const std::size_t size = ScriptOpSize(b[at]);
        // Unknown operations and operands that would run into the CRC trailer both reject the
        // script.
        if (size == 0 || at + size > end) return false;
        if (b[at] == fw::OpRequireRange || b[at] == fw::OpAddressWrite ||
            b[at] == fw::OpAddressRead || b[at] == fw::OpSend) {
            if (b[at + 1] > fw::SrcIndexHigh) return false;
        }
        if (b[at] == fw::OpEnd) {
            script.assign(b.begin() + static_cast<std::ptrdiff_t>(offset),
                          b.begin() + static_cast<std::ptrdiff_t>(at + 1));
            return true;
        }
        at += size;
    }
    return false;
}

}  // namespace

std::size_t ScriptOpSize(uint8_t op) {
    switch (op) {
        case fw::OpEnd:
        case fw::OpRequireBus:
        case fw::OpBusOn:
        case fw::OpStart:
        case fw::OpReceive:
        case fw::OpStop:
            return 1;
        case fw::OpAddressWrite:
        case fw::OpAddressRead:
        case fw::OpSend:
            return 2;
        case fw::OpRequireRange:
            return 6;
        default:
            return 0;
    }
}

// Bitwise reflected CRC-32 starting from all ones with a final inversion, so "123456789" gives
// 0xCBF43926; 0u - (crc & 1u) is all ones only when the low bit is set, which applies the
// polynomial without a branch.
uint32_t Crc32(const uint8_t* data, std::size_t size) {
    uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

bool CheckFirmwareImage(const std::vector<uint8_t>& b, FirmwareImage& image, std::string& error) {
    // A header plus the CRC trailer must be present before any header field or the trailer can be
    // read.
    if (b.size() < fw::HeaderSize + 4 || std::memcmp(b.data(), fw::Signature, 8) != 0) {
        error = "not an RQ561 firmware image (no signature)";
        return false;
    }
    if (b[8] != fw::Format) {
        error = "unsupported firmware image format " + std::to_string(b[8]);
        return false;
    }
    const std::size_t size = Le16(b, 0x0C);
    if (size != b.size()) {
        error = "firmware image size " + std::to_string(b.size()) + " does not match its header (" +
                std::to_string(size) + ")";
        return false;
    }
    // Table, scripts and banner must all lie before the trailer; an image of 200 bytes gives end
    // 196.
    const std::size_t end = size - 4;
    if (Crc32(b.data(), end) != Le32(b, end)) {
        error = "firmware image damaged (CRC mismatch)";
        return false;
    }
    const std::size_t table = Le16(b, 0x0E);
    const std::size_t count = b[0x10];
    const std::size_t banner = Le16(b, 0x12);
    // A table at 32 with 3 entries ends at 56, inside end; both terms come from 16-bit and 8-bit
    // fields, so the sum cannot overflow.
    if (count == 0 || table < fw::HeaderSize || table + count * fw::EntrySize > end) {
        error = "firmware request table out of bounds";
        return false;
    }
    if (banner < fw::HeaderSize || banner >= end) {
        error = "firmware banner out of bounds";
        return false;
    }
    FirmwareImage parsed;
    std::copy(b.begin() + 9, b.begin() + 12, parsed.version);
    // The banner's 0 byte must come before the trailer; the stored string stops short of it.
    const void* nul = std::memchr(b.data() + banner, 0, end - banner);
    if (nul == nullptr) {
        error = "firmware banner not terminated";
        return false;
    }
    parsed.banner.assign(reinterpret_cast<const char*>(b.data() + banner),
                         static_cast<const char*>(nul));
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = table + i * fw::EntrySize;
        FirmwareRequest request;
        request.code = Le16(b, at);
        request.readLength = b[at + 2];
        const std::size_t writeAt = Le16(b, at + 4);
        const std::size_t readAt = Le16(b, at + 6);
        const bool writeOk = writeAt == 0 || TakeScript(b, writeAt, end, request.writeScript);
        // A read length and a read script must come together: length 2 with offset 0, or length 0
        // with a script, is refused.
        const bool readOk = (readAt == 0) == (request.readLength == 0) &&
                            (readAt == 0 || TakeScript(b, readAt, end, request.readScript));
        if (!writeOk || !readOk) {
            error = "firmware request " + std::to_string(request.code) + " has a bad bus script";
            return false;
        }
        parsed.requests.push_back(std::move(request));
    }
    // The caller's image changes only after every entry has passed.
    image = std::move(parsed);
    return true;
}

FirmwareFileStatus ReadFirmwareHex(const char* path, HexImage& hex, std::string& error) {
    // Non-blocking, so that a FIFO cannot hold the caller; only regular files pass fstat below.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return FirmwareFileStatus::Unreadable;
    }
    struct stat st {};
    std::string text;
    // fstat on the opened descriptor examines the file actually opened, not whatever the path
    // names by then.
    bool ok = ::fstat(fd, &st) == 0;
    if (!ok) {
        error = std::strerror(errno);
    } else if (!S_ISREG(st.st_mode)) {
        ok = false;
        error = S_ISDIR(st.st_mode) ? "is a directory" : "not a regular file";
    } else if (static_cast<uint64_t>(st.st_size) > fw::MaxFileSize) {
        ok = false;
        error = "file too large for a firmware image (" + std::to_string(st.st_size) + " bytes)";
    } else {
        // One byte of room beyond the limit notices a file that grew since fstat.
        text.resize(fw::MaxFileSize + 1);
        std::size_t got = 0;
        while (got < text.size()) {
            const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                ok = false;
                error = std::strerror(errno);
                break;
            }
            if (n == 0) break;
            got += static_cast<std::size_t>(n);
        }
        text.resize(got);
        // More than the limit was read, so the file grew after fstat.
        if (ok && got > fw::MaxFileSize) {
            ok = false;
            error = "file too large for a firmware image";
        }
    }
    ::close(fd);
    // The descriptor is closed on every path before this return.
    if (!ok) return FirmwareFileStatus::Unreadable;

    HexParseResult parsed = ParseIntelHex(text);
    if (!parsed.ok) {
        error = "not an Intel HEX file: " + parsed.error;
        return FirmwareFileStatus::Malformed;
    }
    hex = std::move(parsed.image);
    return FirmwareFileStatus::Ok;
}

FirmwareFileStatus ReadFirmwareFile(const char* path, FirmwareImage& image, std::string& error) {
    HexImage hex;
    const FirmwareFileStatus status = ReadFirmwareHex(path, hex, error);
    if (status != FirmwareFileStatus::Ok) return status;
    std::vector<uint8_t> bytes;
    // A HEX file that cannot fit the 16 KiB code memory is Malformed, while one that fits but
    // fails the image check is Foreign.
    if (!FlattenHexImage(hex, fw::CodeMemorySize, bytes)) {
        error = "image does not fit the board's code memory";
        return FirmwareFileStatus::Malformed;
    }
    return CheckFirmwareImage(bytes, image, error) ? FirmwareFileStatus::Ok
                                                   : FirmwareFileStatus::Foreign;
}

}  // namespace usbfn
