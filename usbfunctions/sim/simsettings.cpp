/*
 * Turns the RQ561_SIM text into SimSettings. ParseSimSettings splits the text on commas and each
 * item at its first '='. It trims both parts and dispatches on the key to ParseOnOff,
 * ParseCelsius, ParseInteger or ParseExtraSensors. Every change goes to a copy of the incoming
 * settings, written back only once the whole text has parsed, so a failing item leaves the
 * caller's settings as they were.
 */
#include "usbfunctions/sim/simsettings.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace usbfn {

namespace {

// Only spaces and tabs count as blanks; a newline stays in the item and then fails its parse.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Plain decimal only: optional sign, digits, optional fraction. No exponent, inf or nan.
bool ParseCelsius(std::string_view s, double& out) {
    // The shape is checked by hand first, because from_chars would also accept exponents, inf and
    // nan. A lone sign or a lone point has no digit and fails, while ".5" and "5." pass.
    std::string_view body = s;
    if (!body.empty() && (body.front() == '-' || body.front() == '+')) body.remove_prefix(1);
    bool digit = false;
    bool point = false;
    for (char c : body) {
        if (c >= '0' && c <= '9') {
            digit = true;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    if (!digit) return false;
    // from_chars refuses a leading '+', so it is dropped here; a '-' stays for from_chars to read.
    if (s.front() == '+') s.remove_prefix(1);
    double value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || end != s.data() + s.size()) return false;
    // The upper bound is 127.99609375, so "127.999" fails.
    if (!(value >= SimMinCelsius && value <= SimMaxCelsius)) return false;
    out = value;
    return true;
}

// Decimal, or hex with a 0x prefix, within low..high (low may be negative).
bool ParseInteger(std::string_view s, int64_t low, uint64_t high, int64_t& out) {
    // The minus is taken off before the 0x prefix, so "-0x10" is -16. A further sign after either
    // is refused.
    bool negative = false;
    if (!s.empty() && s.front() == '-') {
        negative = true;
        s.remove_prefix(1);
    }
    int base = 10;
    // A bare "0x" is too short to count as a prefix; parsed as decimal it stops at 'x' and fails.
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    }
    if (s.empty() || s.front() == '+' || s.front() == '-') return false;
    uint64_t magnitude = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), magnitude, base);
    if (ec != std::errc() || end != s.data() + s.size()) return false;
    // A negative value is allowed only when low is below zero, and its magnitude may reach -low:
    // with low -32768, "-32768" passes and "-32769" fails. low is not applied to non-negative
    // input.
    if (negative) {
        if (low >= 0 || magnitude > static_cast<uint64_t>(-low)) return false;
        out = -static_cast<int64_t>(magnitude);
        return true;
    }
    if (magnitude > high) return false;
    out = static_cast<int64_t>(magnitude);
    return true;
}

// Exact lowercase match, so "ON" or "1" fail.
bool ParseOnOff(std::string_view s, bool& out) {
    if (s == "on") {
        out = true;
        return true;
    }
    if (s == "off") {
        out = false;
        return true;
    }
    return false;
}

// "0x4c:lm75+0x4d:rq561"; an empty value places no extra sensor.
bool ParseExtraSensors(std::string_view s, std::vector<SimExtraSensor>& out) {
    // Items collect in a local list that replaces `out` only if all are valid, so a bad item keeps
    // any earlier extra= list. An empty value clears it. A trailing '+' leaves an empty item
    // without a colon, which fails.
    std::vector<SimExtraSensor> parsed;
    bool more = !s.empty();
    while (more) {
        const std::size_t plus = s.find('+');
        const std::string_view item = Trim(s.substr(0, plus));
        more = plus != std::string_view::npos;
        s = more ? s.substr(plus + 1) : std::string_view();
        const std::size_t colon = item.find(':');
        if (colon == std::string_view::npos) return false;
        int64_t address = 0;
        // Because ParseInteger applies low only to negative input, a small positive address such
        // as 0x10 must be refused here. Excluding 72 and 73 leaves 0x4A to 0x4F.
        if (!ParseInteger(Trim(item.substr(0, colon)), 0x48, 0x4F, address) || address < 0x48 ||
            address == 72 || address == 73) {
            return false;
        }
        SimExtraSensor sensor;
        sensor.address = static_cast<uint8_t>(address);
        const std::string_view kind = Trim(item.substr(colon + 1));
        if (kind == "rq561") {
            sensor.kind = SensorKind::RQ561;
        } else if (kind == "lm75") {
            sensor.kind = SensorKind::LM75;
        } else {
            return false;
        }
        // A repeated address fails the whole value.
        for (const SimExtraSensor& other : parsed) {
            if (other.address == sensor.address) return false;
        }
        parsed.push_back(sensor);
    }
    out = std::move(parsed);
    return true;
}

}  // namespace

bool ParseSimSettings(std::string_view text, SimSettings& settings, std::string& error) {
    SimSettings parsed = settings;
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        std::string_view item = Trim(text.substr(0, comma));
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
        // Empty items, as from ",," or a trailing comma, are skipped.
        if (item.empty()) continue;
        // Only the first '=' splits, so "a=b=c" has the value "b=c".
        const std::size_t eq = item.find('=');
        if (eq == std::string_view::npos) {
            error = "RQ561_SIM: '" + std::string(item) + "' is not key=value";
            return false;
        }
        const std::string key(Trim(item.substr(0, eq)));
        const std::string_view value = Trim(item.substr(eq + 1));
        // Builds the one-line error naming value and key, and returns false so each branch can
        // return it directly.
        auto bad = [&](const char* expected) {
            error = "RQ561_SIM: bad value '" + std::string(value) + "' for " + key + " (" +
                    expected + ")";
            return false;
        };
        int64_t n = 0;
        double c = 0;
        if (key == "rq561") {
            if (!ParseOnOff(value, parsed.rq561)) return bad("on or off");
        } else if (key == "lm75") {
            if (!ParseOnOff(value, parsed.lm75)) return bad("on or off");
        } else if (key == "temp") {
            if (!ParseCelsius(value, c)) return bad("degrees C, decimal, -128 to 127.99");
            parsed.temp = c;
        } else if (key == "temp_word") {
            // Accepts -32768 to 65535; a negative value keeps its two's-complement word, so -1
            // becomes 0xFFFF and -32768 becomes 0x8000.
            if (!ParseInteger(value, -32768, 0xFFFF, n)) {
                return bad("16-bit word, decimal or 0x hex");
            }
            parsed.tempWord = static_cast<uint16_t>(n & 0xFFFF);
        } else if (key == "thyst") {
            if (!ParseCelsius(value, c)) return bad("degrees C, decimal, -128 to 127.99");
            parsed.thyst = c;
        } else if (key == "tos") {
            if (!ParseCelsius(value, c)) return bad("degrees C, decimal, -128 to 127.99");
            parsed.tos = c;
        } else if (key == "config") {
            if (!ParseInteger(value, 0, 0xFF, n)) return bad("byte, decimal or 0x hex");
            parsed.config = static_cast<uint8_t>(n);
        } else if (key == "enable_failures") {
            if (!ParseInteger(value, 0, std::numeric_limits<uint32_t>::max(), n)) {
                return bad("count, 0 or more");
            }
            parsed.enableFailures = static_cast<uint32_t>(n);
        } else if (key == "fail_after") {
            // The count is limited to the 32-bit range, although the field holds 64 bits.
            if (!ParseInteger(value, 0, std::numeric_limits<uint32_t>::max(), n)) {
                return bad("count, 0 or more");
            }
            parsed.failAfter = static_cast<uint64_t>(n);
        } else if (key == "seed") {
            // The bound is int64_t's maximum, since the parsed value passes through a signed
            // integer.
            if (!ParseInteger(value, 0, std::numeric_limits<int64_t>::max(), n)) {
                return bad("number, 0 or more");
            }
            parsed.seed = static_cast<uint64_t>(n);
        } else if (key == "lose") {
            // Splits at the first colon. The address has the same small-value check as in extra=,
            // but 72 and 73 are allowed. Example: "0x4c:40" stores address 76 with after 40.
            const std::size_t colon = value.find(':');
            int64_t address = 0;
            if (colon == std::string_view::npos ||
                !ParseInteger(Trim(value.substr(0, colon)), 0x48, 0x4F, address) ||
                address < 0x48 ||
                !ParseInteger(Trim(value.substr(colon + 1)), 0,
                              std::numeric_limits<uint32_t>::max(), n)) {
                return bad("address:count, address 0x48 to 0x4f, e.g. 0x4c:40");
            }
            parsed.lose =
                SimSettings::Loss{static_cast<uint8_t>(address), static_cast<uint64_t>(n)};
        } else if (key == "extra") {
            if (!ParseExtraSensors(value, parsed.extra)) {
                return bad(
                    "address:kind items joined by +, address 0x4a to 0x4f, kind rq561 "
                    "or lm75, e.g. 0x4c:lm75+0x4d:rq561");
            }
        } else {
            // Returns before the write-back, so the unknown key changes nothing.
            error = "RQ561_SIM: unknown key '" + key + "'";
            return false;
        }
    }
    // Reached only when every item parsed; later items have already overwritten earlier ones in
    // the copy.
    settings = parsed;
    return true;
}

}  // namespace usbfn
