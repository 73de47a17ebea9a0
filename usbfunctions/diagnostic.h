#pragma once

#include <cstdio>
#include <iosfwd>
#include <string>
#include <string_view>

namespace usbfn {

// Diagnostics quote what the user set (paths, RQ561_SIM, RQ561_BOARD); control characters in
// it are written as escapes so that a diagnostic stays one line and sends nothing raw to the
// terminal.
inline std::string OneLine(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (byte < 0x20 || byte == 0x7F) {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out;
}

// Writes one diagnostic line (no line end in `line`) to standard error and keeps it as the
// answer of LastDiagnostic() until the next LoadFirmWare or VendorIORequest call starts.
void Report(const std::string& line);

// A stream whose every line goes through Report, for transports that write to a stream.
std::ostream& ReportStream();

}  // namespace usbfn
