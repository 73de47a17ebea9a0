/*
 * Parses the part of a board text after "usb" into UsbBoardSettings: an optional ":VID:PID" pair,
 * then comma-separated port= and serial= fields, each at most once. ParseUsbBoardText walks the
 * text by position, using ParseId for the ids and ValidLocation for the port. It fills a fresh
 * settings value and copies it to the caller only when everything parsed, so a failure leaves the
 * caller's settings untouched and sets a one-line error quoting the whole text.
 */
#include <cctype>
#include <set>

#include "usbfunctions/usb/usbboard.h"

namespace usbfn {
namespace {

// One to four hex digits, as lsusb prints ids; nothing else.
bool ParseId(const std::string& text, uint16_t& id) {
    // Example: "1209" gives 0x1209 and "4B4" gives 0x04b4, while "", "12345" and "12g4" are
    // refused. At most four digits keeps v within 16 bits.
    if (text.empty() || text.size() > 4) return false;
    unsigned v = 0;
    for (const char c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
        v = v * 16 +
            static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(c))
                                      ? c - '0'
                                      : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10);
    }
    id = static_cast<uint16_t>(v);
    return true;
}

// "BUS-PORT[.PORT...]", numbers without leading signs: the kernel's name of a USB socket.
bool ValidLocation(const std::string& text) {
    // Only the first dash is the separator, so a second dash or a dot before it fails. digitBefore
    // requires a digit ahead of each separator and at the end: "1-2.3" passes, while "1-", "-2",
    // "1-2..3" and "1.2-3" fail.
    const std::size_t dash = text.find('-');
    if (dash == 0 || dash == std::string::npos) return false;
    bool digitBefore = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (std::isdigit(static_cast<unsigned char>(c))) {
            digitBefore = true;
        } else if ((c == '-' && i == dash) || (c == '.' && i > dash)) {
            if (!digitBefore) return false;
            digitBefore = false;
        } else {
            return false;
        }
    }
    return digitBefore;
}

}  // namespace

bool ParseUsbBoardText(const std::string& text, UsbBoardSettings& settings, std::string& error) {
    UsbBoardSettings parsed;
    const std::string quoted = "usb" + text;
    std::size_t pos = 0;
    // Example: ":1209:0001,port=1-2" finds the second colon at 5 and the comma at 10. That gives
    // vendor "1209" and product "0001" and leaves pos at the comma.
    if (!text.empty() && text[0] == ':') {
        const std::size_t colon = text.find(':', 1);
        const std::size_t end = text.find(',');
        const std::string vendor = text.substr(1, colon == std::string::npos ? 0 : colon - 1);
        const std::string product =
            colon == std::string::npos
                ? ""
                : text.substr(colon + 1,
                              end == std::string::npos ? std::string::npos : end - colon - 1);
        // A second colon past the first comma, as in ":1209,x:1", means the pair did not end
        // before the fields.
        if (colon == std::string::npos || (end != std::string::npos && colon > end) ||
            !ParseId(vendor, parsed.firmwareVendorId) ||
            !ParseId(product, parsed.firmwareProductId)) {
            error = quoted + ": the firmware's ids go as usb:VID:PID in hex, e.g. usb:1209:0001";
            return false;
        }
        pos = end == std::string::npos ? text.size() : end;
    } else if (!text.empty() && text[0] != ',') {
        error = quoted + ": expected usb, usb:VID:PID, then ,port=BUS-PORT or ,serial=TEXT";
        return false;
    }
    std::set<std::string> seen;
    while (pos < text.size()) {
        // text[pos] is a comma here.
        const std::size_t comma = text.find(',', pos + 1);
        const std::string field =
            text.substr(pos + 1, comma == std::string::npos ? std::string::npos : comma - pos - 1);
        const std::size_t eq = field.find('=');
        const std::string key = field.substr(0, eq);
        const std::string value = eq == std::string::npos ? "" : field.substr(eq + 1);
        // An empty field from a doubled or trailing comma has no '=' and is reported as unknown.
        if (eq == std::string::npos || (key != "port" && key != "serial")) {
            error = quoted + ": unknown setting \"" + field +
                    "\" (known: port=BUS-PORT[.PORT...], serial=TEXT)";
            return false;
        }
        if (!seen.insert(key).second) {
            error = quoted + ": " + key + " is given twice";
            return false;
        }
        if (key == "port") {
            if (!ValidLocation(value)) {
                error = quoted + ": port \"" + value +
                        "\" is not BUS-PORT[.PORT...] as the kernel names it, e.g. 1-2.3";
                return false;
            }
            parsed.location = value;
        } else {
            if (value.empty()) {
                error = quoted + ": serial= needs the board's serial number";
                return false;
            }
            parsed.serial = value;
        }
        pos = comma == std::string::npos ? text.size() : comma;
    }
    settings = parsed;
    return true;
}

}  // namespace usbfn
