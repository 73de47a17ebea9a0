/*
 * Simulates the board behind the Transport interface. LoadFirmware reads a firmware file whose
 * requests carry byte scripts, and VendorIO picks a request's read or write script and runs it in
 * RunScript, a start/address/send/receive/stop bus state machine that talks to SimSensor objects.
 * Sensors sit at 72 (RQ561), 73 (LM75) and in optional extra slots indexed from 72, all sharing
 * one Ambient temperature. Board time comes from a swappable global clock, counted from the
 * reading at construction and never stepping back. Settings can inject faults: lost devices,
 * failed bus enables and a transfer count after which the board acts unplugged.
 */
#include "usbfunctions/sim/simboard.h"

#include <chrono>
#include <cstdio>
#include <cstring>

#include "usbfunctions/diagnostic.h"

namespace usbfn {

namespace {

constexpr uint8_t RQ561Address = 72;
constexpr uint8_t LM75Address = 73;

// Plain globals: trivially constructed, nothing to run at exit.
SimClock g_clock = nullptr;
// Read only while g_clock points at ManualMicros; AdvanceSimClockForTest moves it forward.
int64_t g_manualMicros = 0;

int64_t SteadyMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int64_t ManualMicros() { return g_manualMicros; }

// A null g_clock means the real steady clock.
SimClock CurrentClock() { return g_clock != nullptr ? g_clock : &SteadyMicros; }

SimSensor::PowerOn PowerOnFor(SensorKind kind, const SimSettings& s) {
    SimSensor::PowerOn p;
    // Setpoints are quantised for each sensor kind, so the same settings may power up with
    // different values on an RQ561 and an LM75.
    p.thyst = SimSensor::QuantiseSetpoint(kind, s.thyst);
    p.tos = SimSensor::QuantiseSetpoint(kind, s.tos);
    p.config = s.config;
    p.fixedTemperature = s.tempWord;
    return p;
}

}  // namespace

void SetSimClockForTest(SimClock clock) { g_clock = clock; }

void UseManualSimClockForTest() {
    g_manualMicros = SteadyMicros();
    g_clock = &ManualMicros;
}

void AdvanceSimClockForTest(int64_t micros) {
    // Zero or negative steps are ignored, so manual time never goes back.
    if (micros > 0) g_manualMicros += micros;
}

SimBoard::SimBoard(const SimSettings& settings)
    : settings_(settings),
      ambient_(settings.seed),
      clock_(CurrentClock()),
      epoch_(clock_()),
      enableFailuresLeft_(settings.enableFailures) {
    // A set settings.temp holds the ambient from power-up; nullopt lets it drift.
    ambient_.Hold(settings.temp);
    if (settings.rq561) {
        rq561_.emplace(SensorKind::RQ561, ambient_, PowerOnFor(SensorKind::RQ561, settings), 0);
    }
    if (settings.lm75) {
        lm75_.emplace(SensorKind::LM75, ambient_, PowerOnFor(SensorKind::LM75, settings), 0);
    }
    for (const SimExtraSensor& extra : settings.extra) {
        // Extras live at address minus 72; DeviceAt checks rq561_ and lm75_ first, so an extra at
        // 72 or 73 is reached only when that sensor is absent.
        extra_[extra.address - RQ561Address].emplace(extra.kind, ambient_,
                                                     PowerOnFor(extra.kind, settings), 0);
    }
}

int64_t SimBoard::Now() {
    const SimClock clock = CurrentClock();
    if (clock != clock_) {
        // A new clock: keep the board's time running on from where it stands.
        clock_ = clock;
        // Example: board time is 5 s and the new clock reads 100 s; epoch_ becomes 95 s, so Now
        // goes on from 5 s instead of jumping to 100.
        epoch_ = clock_() - last_;
    }
    const int64_t now = clock_() - epoch_;
    // last_ keeps the highest reading, so board time never goes back even if a clock does.
    if (now > last_) last_ = now;
    return last_;
}

SimSensor* SimBoard::DeviceAt(uint8_t address) {
    // The device vanishes once transfers_, which counts only successful requests that used the
    // bus, reaches `after`.
    if (settings_.lose && settings_.lose->address == address &&
        transfers_ >= settings_.lose->after) {
        return nullptr;
    }
    if (address == RQ561Address && rq561_) return &*rq561_;
    if (address == LM75Address && lm75_) return &*lm75_;
    if (address >= RQ561Address && address < RQ561Address + extra_.size()) {
        std::optional<SimSensor>& extra = extra_[address - RQ561Address];
        if (extra) return &*extra;
    }
    return nullptr;
}

void SimBoard::AdvanceSensors(int64_t now) {
    if (rq561_) rq561_->AdvanceTo(now);
    if (lm75_) lm75_->AdvanceTo(now);
    for (std::optional<SimSensor>& extra : extra_) {
        if (extra) extra->AdvanceTo(now);
    }
}

std::optional<SimSensorState> SimBoard::Sensor(int address) {
    // Anything outside 7-bit addresses has no sensor.
    if (address < 0 || address > 127) return std::nullopt;
    SimSensor* sensor = DeviceAt(static_cast<uint8_t>(address));
    if (sensor == nullptr) return std::nullopt;
    // Brings the sensor up to the present before its state is read.
    sensor->AdvanceTo(Now());
    return sensor->State();
}

void SimBoard::HoldTemperature(std::optional<double> celsius) {
    // Conversions up to now used the old temperature.
    AdvanceSensors(Now());
    ambient_.Hold(celsius);
}

int16_t SimBoard::LoadFirmware(const char* path) {
    // Dropped before reading, so a failed load leaves no firmware, VendorIO answers
    // SimErrNoFirmware, and the bus must be enabled again after any load.
    firmware_.reset();
    busEnabled_ = false;
    FirmwareImage image;
    std::string error;
    const FirmwareFileStatus status = ReadFirmwareFile(path, image, error);
    if (status != FirmwareFileStatus::Ok) {
        Report("RQ561 board: firmware '" + OneLine(path) + "': " + OneLine(error));
        switch (status) {
            case FirmwareFileStatus::Unreadable:
                return SimErrUnreadableFile;
            case FirmwareFileStatus::Malformed:
                return SimErrMalformedFile;
            // Every other non-Ok status maps to SimErrForeignImage.
            default:
                return SimErrForeignImage;
        }
    }
    firmware_ = std::move(image);
    return SimOk;
}

int16_t SimBoard::VendorIO(uint16_t request, int32_t value, int32_t index, uint16_t direction,
                           uint16_t length, uint8_t* buffer) {
    if (!firmware_) return SimErrNoFirmware;
    // Once failAfter bus-using transfers have succeeded, every later request fails as unplugged.
    if (settings_.failAfter && transfers_ >= *settings_.failAfter) return SimErrUnplugged;

    const FirmwareRequest* entry = nullptr;
    for (const auto& r : firmware_->requests) {
        if (r.code == request) {
            entry = &r;
            break;
        }
    }
    if (entry == nullptr) return SimErrUnknownRequest;
    const std::vector<uint8_t>* script = nullptr;
    // A write needs direction 0, no data and a write script; a read needs direction 1, exactly the
    // firmware's non-zero readLength, a buffer and a read script; anything else counts as unknown.
    if (direction == 0 && length == 0 && !entry->writeScript.empty()) {
        script = &entry->writeScript;
    } else if (direction == 1 && length == entry->readLength && length > 0 && buffer != nullptr &&
               !entry->readScript.empty()) {
        script = &entry->readScript;
    }
    if (script == nullptr) return SimErrUnknownRequest;

    // The caller's buffer is written only on success.
    uint8_t reply[255] = {};
    bool usedBus = false;
    const int16_t result = RunScript(*script, value, index, length, reply, usedBus);
    // A failed script neither touches the buffer nor counts as a transfer.
    if (result != SimOk) return result;
    if (direction == 1) std::memcpy(buffer, reply, length);
    if (usedBus) ++transfers_;
    return SimOk;
}

int16_t SimBoard::RunScript(const std::vector<uint8_t>& script, int32_t value, int32_t index,
                            uint16_t length, uint8_t* reply, bool& usedBus) {
    enum class Phase { Idle, Started, Writing, Reading };
    Phase phase = Phase::Idle;
    SimSensor* target = nullptr;
    uint8_t written[fw::MaxScriptSize];
    std::size_t writtenCount = 0;
    bool received = false;
    // One reading for the whole script, so every write and sensor update in it happens at the same
    // board time.
    const int64_t now = Now();

    auto source = [&](uint8_t src) -> int64_t {
        switch (src) {
            case fw::SrcValue:
                return value;
            case fw::SrcIndex:
                return index;
            case fw::SrcValueLow:
                return value & 0xFF;
            case fw::SrcValueHigh:
                return (value >> 8) & 0xFF;
            case fw::SrcIndexLow:
                return index & 0xFF;
            default:
                // Any other source code reads the index's high byte.
                return (index >> 8) & 0xFF;
        }
    };
    // A write transaction reaches the device when the bus leaves it (repeated start or stop).
    auto finishWrite = [&] {
        if (phase == Phase::Writing && target != nullptr) target->Write(written, writtenCount, now);
        writtenCount = 0;
    };

    // Scripts were checked at load: every operation is known and complete, and one ends them.
    for (std::size_t at = 0; at < script.size(); at += ScriptOpSize(script[at])) {
        const uint8_t* op = script.data() + at;
        switch (op[0]) {
            case fw::OpEnd:
                // Ending with a transaction still open, without a stop, is a script error.
                if (phase != Phase::Idle) return SimErrScript;
                return SimOk;
            case fw::OpRequireRange: {
                const int64_t v = source(op[1]);
                // Bounds are little-endian 16-bit values: bytes 0x10 0x00 and 0xFF 0x00 allow 16
                // to 255.
                const int64_t low = op[2] | op[3] << 8;
                const int64_t high = op[4] | op[5] << 8;
                if (v < low || v > high) return SimErrArgument;
                break;
            }
            case fw::OpRequireBus:
                if (!busEnabled_) return SimErrBusDisabled;
                break;
            case fw::OpBusOn:
                // Each of the first enableFailures bus-on operations fails; after that the bus
                // stays on until the next LoadFirmware.
                if (enableFailuresLeft_ > 0) {
                    --enableFailuresLeft_;
                    return SimErrBusEnableFailed;
                }
                busEnabled_ = true;
                break;
            case fw::OpStart:
                if (!busEnabled_) return SimErrScript;
                // A repeated start delivers the pending write, such as a register pointer, before
                // the read that follows.
                finishWrite();
                phase = Phase::Started;
                usedBus = true;
                // Sensors catch up to now before the transaction sees them.
                AdvanceSensors(now);
                break;
            case fw::OpAddressWrite:
            case fw::OpAddressRead:
                if (phase != Phase::Started) return SimErrScript;
                // No device acknowledges: the board goes on regardless, so reads see the
                // bus's pull-ups (255) and writes vanish.
                target = DeviceAt(static_cast<uint8_t>(source(op[1]) & 0x7F));
                phase = op[0] == fw::OpAddressWrite ? Phase::Writing : Phase::Reading;
                break;
            case fw::OpSend:
                // More than fw::MaxScriptSize bytes in one write transaction is a script error.
                if (phase != Phase::Writing || writtenCount == sizeof written) return SimErrScript;
                written[writtenCount++] = static_cast<uint8_t>(source(op[1]));
                break;
            case fw::OpReceive:
                // One receive per script; it fills `length` bytes of reply from the target, or
                // 0xFF when nothing answered.
                if (phase != Phase::Reading || received) return SimErrScript;
                if (target != nullptr) {
                    target->Read(reply, length);
                } else {
                    std::memset(reply, 0xFF, length);
                }
                received = true;
                break;
            case fw::OpStop:
                // A stop delivers the pending write and leaves no target, so the next transaction
                // must address one again.
                finishWrite();
                phase = Phase::Idle;
                target = nullptr;
                break;
            default:
                return SimErrScript;
        }
    }
    // Reaching the end without an end operation is a script error.
    return SimErrScript;
}

std::unique_ptr<Transport> MakeSimBoard(const std::string& settings, std::string& error) {
    SimSettings parsed;
    // On a parse failure `error` holds ParseSimSettings's message and no board is made.
    if (!ParseSimSettings(settings, parsed, error)) return nullptr;
    return std::make_unique<SimBoard>(parsed);
}

}  // namespace usbfn
