/*
 * Turns the board text "PATH[,rq561=ADDR][,lm75=ADDR]" into I2cDevSettings. ParseI2cDevBoardText
 * splits the text on commas, takes the first field as the adapter path and each later field as a
 * key=value pair, and ParseAddress reads the value as decimal or 0x-hex. A std::set catches a key
 * given twice. Results go into a local copy that reaches the caller only after every check passes,
 * so a failure leaves `settings` untouched.
 */
#include <set>

#include "usbfunctions/i2cdev/i2cdev.h"

namespace usbfn {
namespace {

// Both ends of this range are inclusive in the check below.
constexpr int LowestSensorAddress = 0x48;
constexpr int HighestSensorAddress = 0x4f;

// "0x4a" (any case) or "74"; nothing else, no blanks.
bool ParseAddress(const std::string& text, int& address) {
    int base = 10;
    size_t start = 0;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        start = 2;
    }
    // Rejects an empty digit string and anything over four digits, which keeps v at most 0xffff or
    // 9999, far from int overflow; "0x" alone is too short for the hex branch and then fails on
    // 'x'.
    if (start == text.size() || text.size() - start > 4) return false;
    int v = 0;
    for (size_t i = start; i < text.size(); ++i) {
        const char c = text[i];
        int digit;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (base == 16 && c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (base == 16 && c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            return false;
        }
        // Example: "0x4a" gives 4*16+10 = 74, and "74" gives 7*10+4 = 74.
        v = v * base + digit;
    }
    address = v;
    return true;
}

}  // namespace

bool ParseI2cDevBoardText(const std::string& text, I2cDevSettings& settings, std::string& error) {
    I2cDevSettings parsed;
    std::set<std::string> seen;
    size_t pos = 0;
    bool first = true;
    for (;;) {
        // Each pass takes the text up to the next comma or the end; a trailing comma leaves an
        // empty last field, which fails as an unknown setting.
        const size_t comma = text.find(',', pos);
        const std::string field =
            text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        if (first) {
            // Empty text and text that opens with a setting both fail here.
            if (field.empty() || field.find('=') != std::string::npos) {
                error = "i2c:" + text + ": the adapter comes first, e.g. i2c:/dev/i2c-1";
                return false;
            }
            parsed.adapterPath = field;
            first = false;
        } else {
            const size_t eq = field.find('=');
            const std::string key = field.substr(0, eq);
            // With no '=' the key is the whole field, so a bare word fails as unknown.
            if (eq == std::string::npos || (key != "rq561" && key != "lm75")) {
                error = "i2c:" + text + ": unknown setting \"" + field +
                        "\" (known: rq561=ADDR, lm75=ADDR)";
                return false;
            }
            if (!seen.insert(key).second) {
                error = "i2c:" + text + ": " + key + " is given twice";
                return false;
            }
            int address = 0;
            // An empty or out-of-range value fails, e.g. rq561=0x50 (80) is above 0x4f.
            if (!ParseAddress(field.substr(eq + 1), address) || address < LowestSensorAddress ||
                address > HighestSensorAddress) {
                error = "i2c:" + text + ": " + key + " address \"" + field.substr(eq + 1) +
                        "\" is not one of 0x48 to 0x4f";
                return false;
            }
            (key == "rq561" ? parsed.rq561Address : parsed.lm75Address) = address;
        }
        if (comma == std::string::npos) break;
        pos = comma + 1;
    }
    // Runs after all fields so the defaults count too: lm75=0x48 alone clashes with rq561's
    // default of 0x48.
    if (parsed.rq561Address == parsed.lm75Address) {
        error = "i2c:" + text + ": rq561 and lm75 cannot share one address";
        return false;
    }
    settings = parsed;
    return true;
}

}  // namespace usbfn
